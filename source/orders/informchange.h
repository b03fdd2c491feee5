// TInformChangeList: the windows to tell when the order data changed outside them (the
// external database link changed the current order: code 3; a coil is about to go: code 2).
// Inform posts TableChanged (0x784) with the code and the datum to every listed window.
#pragma once

#include "toolkit/handles.h"

#include <QList>

class QObject;

class TInformChangeList
{
public:
    void Add(THandle handle);
    void Add(QObject *window);
    void Remove(THandle handle);
    void Remove(QObject *window);
    int Count() const { return handles_.size(); }
    void Inform(int code, qintptr datum) const;

private:
    QList<THandle> handles_;
};

// The list of the program (the shell adds the order window and the main window).
TInformChangeList &InformChangeList();
