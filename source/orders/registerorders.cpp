/*
 * Registers the order, material and coil window classes with the layout reader's registry. It also
 * installs a progress factory that wraps the dialogs' progress window, so long order-file runs
 * show their progress and can be cancelled.
 */
#include "orders/registerorders.h"

#include "dialogs/progresswindow.h"
#include "orders/communicate.h"
#include "orders/formcolor.h"
#include "orders/formmaterial.h"
#include "orders/formordertext.h"
#include "orders/formreadorder.h"
#include "orders/materialcolor.h"
#include "orders/orderfiles.h"
#include "orders/selectroll.h"
#include "toolkit/classregistry.h"

namespace {

class TOrderProgressWindow : public TOrderProgress
{
public:
    TOrderProgressWindow(const QString &caption, int total) : window_(caption, total) {}
    // The progress window's answer passes straight through, so a cancel in the window ends the
    // run.
    bool Step(int done) override { return window_.Step(done); }

private:
    TProgressWindow window_;
};

} // namespace

void RegisterOrdersClasses(TClassRegistry &registry)
{
    registry.Register<TMatLabel>();
    registry.Register<TFormColor>();
    registry.Register<TFormMaterial>();
    registry.Register<TFormSelectRoll>();
    registry.Register<TFormReadOrder>();
    registry.Register<TFormCommunicate>();
    registry.Register<TFormOrderText>();
}

void InstallOrderProgressWindow()
{
    // Each run gets its own window, built from its caption and total, which lives as long as the
    // pointer returned here.
    SetOrderProgressFactory([](const QString &caption, int total) -> std::unique_ptr<TOrderProgress> {
        return std::make_unique<TOrderProgressWindow>(caption, total);
    });
}
