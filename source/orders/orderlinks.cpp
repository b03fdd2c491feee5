/*
 * Connects the order window's print, delete and next-order hooks and the data module's
 * order-changed hook to the link window, installs the link's log writer, and tells the link the
 * order the line currently has. Each hook holds the windows through QPointer, so once the link
 * window is gone a hook answers true or does nothing.
 */
#include "orders/orderlinks.h"

#include "orders/communicate.h"
#include "orders/datam.h"
#include "orders/formordertext.h"
#include "tables/memtable.h"

#include <QPointer>

void LinkOrdersToDatabase(TFormOrderText *orders, TDataM *data, TFormCommunicate *link)
{
    if (!link)
        return;
    // A guarded pointer is used rather than the raw one because the lambdas outlive this call and
    // may run after the link window is destroyed.
    QPointer<TFormCommunicate> l(link);
    if (orders) {
        QPointer<TFormOrderText> o(orders);
        TOrderWindowHooks &h = orders->Hooks();
        h.Print = [l](const QString &order, const QString &what) { return !l || l->CommPrintOrder(order, what); };
        h.Delete = [l](const QString &order) { return !l || l->CommCancelOrder(order); };
        // The order the module hands over is read into the tables; the list then shows it.
        h.NextOrder = [l, o] {
            if (!l)
                return true;
            const bool ok = l->CommGetNextOrder();
            const QString order = l->CurrentOrder();
            // The list is moved only for a real order: an empty number or "0" means the module
            // handed none over.
            if (ok && o && o->Orders() && !order.isEmpty() && order != QLatin1String("0"))
                o->Orders()->Locate(QStringLiteral("OrderNr"), {order});
            return ok;
        };
    }
    InstallCommLogWriter(link);
    if (data) {
        data->Hooks().OrderChanged = [l](const QString &order) {
            if (l)
                l->CommInformOrderIn(order);
        };
        // The module hears the order the line starts with.
        link->CommInformOrderIn(data->GetOrderNr());
    }
}
