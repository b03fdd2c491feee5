// Every component class of the library, registered by name for the layout-text reader.
#include "toolkit/classregistry.h"
#include "dialogs/formnumerot.h"
#include "errors/registererrors.h"
#include "fields/counter.h"
#include "io/formio.h"
#include "logic/progcontrols.h"
#include "params/param.h"
#include "settings/registersettings.h"
#include "security/securitycontrol.h"
#include "sim/simuobject.h"
#include "tables/dbnavigator.h"
#include "tables/memtable.h"

// Calls the group registration functions in turn on one registry, toolkit classes first, then adds
// TDBNavigator by its class alone.
void RegisterQcompClasses(TClassRegistry &registry)
{
    RegisterToolkitClasses(registry);
    RegisterSettingsClasses(registry);
    RegisterFieldsClasses(registry);
    RegisterDialogsClasses(registry);
    RegisterParamsClasses(registry);
    RegisterErrorsClasses(registry);
    RegisterIoClasses(registry);
    RegisterSimClasses(registry);
    RegisterProgControls(registry);
    RegisterSecurityClasses(registry);
    // The one class registered here by type rather than through a group function.
    registry.Register<TDBNavigator>();
}
