#include "orders/registerorders.h"

#include "orders/formcolor.h"
#include "orders/formmaterial.h"
#include "orders/materialcolor.h"
#include "orders/selectroll.h"
#include "toolkit/classregistry.h"

void RegisterOrdersClasses(TClassRegistry &registry)
{
    registry.Register<TMatLabel>();
    registry.Register<TFormColor>();
    registry.Register<TFormMaterial>();
    registry.Register<TFormSelectRoll>();
}
