/*
 * Two borderless screen-frame windows that size themselves to the primary screen each time they
 * are shown. The back window covers the whole screen and lowers itself below the others; the
 * status window takes a strip at the bottom.
 */
#include "frames.h"

#include <QGuiApplication>
#include <QScreen>

#include "toolkit/statusbar.h"

namespace {
QRect Screen()
{
    QScreen *s = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280 by 1024 area is assumed.
    return s ? s->geometry() : QRect(0, 0, 1280, 1024);
}
} // namespace

TFormBack::TFormBack(QObject *owner) : TForm(owner)
{
    SetScreenFrame(true);
    SetBorderStyle(bsNone);
    setWindowFlag(Qt::WindowStaysOnBottomHint, true);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    SetColor(clBtnFace);
    TControl::SetEnabled(false);
}

void TFormBack::SetVisible(bool v)
{
    if (v) {
        const QRect s = Screen();
        SetBounds(s.x(), s.y(), s.width(), s.height());
    }
    TForm::SetVisible(v);
    if (v)
        lower();
}

TFormStatus::TFormStatus(QObject *owner) : TForm(owner)
{
    SetScreenFrame(true);
    SetBorderStyle(bsNone);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
}

void TFormStatus::Host(TStatusBar *bar)
{
    if (!bar)
        return;
    bar->SetParentControl(this);
    bar->SetAlign(alClient);
}

void TFormStatus::SetVisible(bool v)
{
    if (v) {
        const QRect s = Screen();
        const int h = 26;
        // On a 1024-high screen at y 0, bottom() is 1023, so the strip spans y 998 to 1023.
        SetBounds(s.x(), s.bottom() + 1 - h, s.width(), h);
    }
    TForm::SetVisible(v);
}
