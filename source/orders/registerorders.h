// The window and control classes of the order, material and coil windows, for the layout reader.
#pragma once

class TClassRegistry;

void RegisterOrdersClasses(TClassRegistry &registry);
// Long order-file runs ("Reading files!", "Importing files!", "Exporting orders!", "Checking
// order states!") show the progress window with Cancel. The program installs it at start-up;
// without it (tests) the runs show nothing.
void InstallOrderProgressWindow();
