// Registration of the ini-bound classes in the class registry.
#pragma once

class TClassRegistry;

// Called by the component library's registration (RegisterQcompClasses).
void RegisterSettingsClasses(TClassRegistry &registry);
// The same on the process-wide registry, for callers outside that registration.
void RegisterSettingsClasses();
