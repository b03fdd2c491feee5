// The window and control classes of the order, material and coil windows, for the layout reader.
#pragma once

class TClassRegistry;

void RegisterOrdersClasses(TClassRegistry &registry);
