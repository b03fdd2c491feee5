// Every component class of the library, registered by name for the layout-text reader.
#include "toolkit/classregistry.h"

void RegisterQcompClasses(TClassRegistry &registry)
{
    RegisterToolkitClasses(registry);
}
