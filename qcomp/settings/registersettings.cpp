/*
 * Registers the ini-bound component classes in a class registry so they can be created by name.
 */
#include "settings/registersettings.h"

#include "settings/checkboxini.h"
#include "settings/comboboxini.h"
#include "settings/dbgridini.h"
#include "settings/editini.h"
#include "settings/editpanel.h"
#include "settings/optionbutton.h"
#include "settings/savepanel.h"
#include "settings/savepos.h"
#include "settings/stringgridini.h"
#include "toolkit/classregistry.h"

// Puts every settings class of this library into the given registry.
void RegisterSettingsClasses(TClassRegistry &registry)
{
    registry.Register<TEditIni>();
    registry.Register<TCheckBoxIni>();
    registry.Register<TComboBoxIni>();
    registry.Register<TDBGridIni>();
    registry.Register<TStringGridIni>();
    registry.Register<TSavePanel>();
    registry.Register<TSavePos>();
    registry.Register<TCtrlPanel>();
    registry.Register<TEditPanel>();
    registry.Register<TOptionButton>();
}

// Uses the process-wide registry instance.
void RegisterSettingsClasses()
{
    RegisterSettingsClasses(TClassRegistry::Instance());
}
