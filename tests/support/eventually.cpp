/*
 * Checks done before each event pass, so a condition already true returns true without running any
 * events.
 */
#include "support/eventually.h"

#include <QCoreApplication>
#include <QElapsedTimer>

bool Eventually(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
