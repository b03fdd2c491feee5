// Small windows with handlers for the layout-reader tests.
#pragma once

#include <QStringList>

#include "toolkit/form.h"

// Form whose slots append "click:", "change:" or "closequery" entries to calls, so layout-reader
// tests can see which handlers were connected and fired.
class TFormProbe : public TForm
{
    Q_OBJECT
public:
    explicit TFormProbe(QObject *owner = nullptr) : TForm(owner) {}
    QStringList calls;

public slots:
    void ButtonOKClick(QObject *Sender) { calls << QStringLiteral("click:") + Sender->objectName(); }
    void EditChange(QObject *Sender) { calls << QStringLiteral("change:") + Sender->objectName(); }
    // The close query answers with allowClose, which a test sets before closing.
    void FormCloseQuery(QObject *, bool &CanClose) { CanClose = allowClose; calls << QStringLiteral("closequery"); }

public:
    bool allowClose = true;
};
