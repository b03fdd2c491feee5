/*
 * Registers the four placeholder window classes with the given class registry.
 */
#include "pendingwindows.h"

#include "toolkit/classregistry.h"

void RegisterPendingWindows(TClassRegistry &r)
{
    r.Register<TFormVisible>();
    r.Register<TTM>();
    r.Register<TFormGreasing>();
    r.Register<TFormAbout>();
}
