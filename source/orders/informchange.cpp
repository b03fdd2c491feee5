/*
 * Keeps a list of window handles, without zeros or duplicates, and posts TableChanged with the
 * code and datum to each handle in the order they were added.
 */
#include "orders/informchange.h"

#include "toolkit/form.h"
#include "toolkit/messages.h"

namespace {

THandle HandleOfWindow(QObject *window)
{
    auto *form = qobject_cast<TForm *>(window);
    return form ? form->Handle() : 0;
}

} // namespace

void TInformChangeList::Add(THandle handle)
{
    // A null or non-TForm window gives handle 0, which is never stored.
    if (handle && !handles_.contains(handle))
        handles_ << handle;
}

void TInformChangeList::Add(QObject *window)
{
    Add(HandleOfWindow(window));
}

void TInformChangeList::Remove(THandle handle)
{
    handles_.removeAll(handle);
}

void TInformChangeList::Remove(QObject *window)
{
    Remove(HandleOfWindow(window));
}

void TInformChangeList::Inform(int code, qintptr datum) const
{
    for (THandle h : handles_)
        PostMessage(h, Msg::TableChanged, code, datum);
}

TInformChangeList &InformChangeList()
{
    static TInformChangeList list;
    return list;
}
