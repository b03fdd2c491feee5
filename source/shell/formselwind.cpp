/*
 * Lists the program's windows by caption in the selector's list box and acts on the chosen one: it
 * brings the window up, brings it up while keeping the selector in front, or closes it. FillList
 * rebuilds both the caption list and windows_, the guarded pointers that BringUp and
 * ButtonCloseClick search by caption, so every action matches against the last fill. Showing the
 * selector, ticking "All" and closing a window each refill it.
 */
#include "formselwind.h"

#include <QApplication>

#include "shell/windowregistry.h"
#include "toolkit/prompt.h"
#include "toolkit/checkbox.h"
#include "toolkit/listbox.h"

TFormSelWind::TFormSelWind(QObject *owner) : TForm(owner) {}

void TFormSelWind::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    FillList();
}

void TFormSelWind::FillList()
{
    auto *list = qobject_cast<TListBox *>(FindComponent(this, QStringLiteral("ListWindows")));
    auto *all = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("CheckAll")));
    if (!list)
        return;
    // windows_ and captions grow together, so list row i and windows_[i] name the same window. The
    // contains check drops a window met both as an owned component and as a top-level widget.
    windows_.clear();
    QStringList captions;
    auto take = [&](TForm *w) {
        // The screen's frame (title strip, backdrop, status strip) is nothing to pick.
        if (!w || w == this || !w->isEnabled() || w->ScreenFrame() || w->Caption().trimmed().isEmpty()
            || windows_.contains(w))
            return;
        // With "All" unticked, or with no such box, hidden windows are left out.
        if (!(all && all->Checked()) && !w->isVisible())
            return;
        windows_.append(w);
        captions << w->Caption();
    };
    // The registry's windows in their order, then the windows other windows made (the
    // inverter windows, the error log, the port and option windows).
    if (TApplicationObject *app = TApplicationObject::Instance())
        for (QObject *o : app->OwnedComponents())
            take(qobject_cast<TForm *>(o));
    for (QWidget *w : QApplication::topLevelWidgets())
        take(qobject_cast<TForm *>(w));
    const int keep = list->ItemIndex();
    list->SetItems(captions);
    // Keeps the earlier selection where it still fits: index 5 with three captions becomes 2. An
    // empty list gives -1, and a former -1 stays -1.
    list->SetItemIndex(std::min(keep, list->Count() - 1));
}

QStringList TFormSelWind::Captions() const
{
    auto *list = qobject_cast<TListBox *>(FindComponent(this, QStringLiteral("ListWindows")));
    return list ? list->Items() : QStringList();
}

bool TFormSelWind::BringUp(const QString &caption)
{
    // Matching is by caption, so when two windows share a caption the first in fill order wins. A
    // window deleted since the fill is null in its QPointer and is skipped.
    for (const auto &w : windows_) {
        if (w && w->Caption() == caption) {
            w->SetWindowState(wsNormal);
            w->Show();
            w->raise();
            w->activateWindow();
            return true;
        }
    }
    return false;
}

void TFormSelWind::ListWindowsClick(QObject *)
{
    auto *show = qobject_cast<TCheckBox *>(FindComponent(this, QStringLiteral("CheckShow")));
    if (show && show->Checked())
        ButtonShowClick(this);
}

void TFormSelWind::ListWindowsDblClick(QObject *Sender) { ButtonOKClick(Sender); }

void TFormSelWind::ButtonOKClick(QObject *)
{
    auto *list = qobject_cast<TListBox *>(FindComponent(this, QStringLiteral("ListWindows")));
    if (list && BringUp(list->SelectedText()))
        SetModalResult(mrOk);
}

void TFormSelWind::ButtonShowClick(QObject *)
{
    auto *list = qobject_cast<TListBox *>(FindComponent(this, QStringLiteral("ListWindows")));
    // The selector raises itself again after the chosen window, so it stays in front for the next
    // pick.
    if (list && BringUp(list->SelectedText())) {
        raise();
        activateWindow();
    }
}

void TFormSelWind::ButtonCloseClick(QObject *)
{
    auto *list = qobject_cast<TListBox *>(FindComponent(this, QStringLiteral("ListWindows")));
    if (!list)
        return;
    const QString caption = list->SelectedText();
    for (const auto &w : windows_) {
        // The program's main window (the background strip) is never closed from here.
        if (w && w->Caption() == caption && w->Name() != QLatin1String("FormQ7100Tausta")) {
            w->Close();
            break;
        }
    }
    // Refilling drops the closed window from the list when it is now hidden and "All" is unticked.
    FillList();
}

void TFormSelWind::CheckAllClick(QObject *) { FillList(); }
