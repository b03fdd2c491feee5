// TCheckBoxIni: a check box whose state is kept in the settings as "0" (unchecked),
// "1" (checked) or "2" (greyed). Every toggle by the operator goes to the change trace.
#pragma once

#include "settings/inisave.h"
#include "toolkit/checkbox.h"

class TCheckBoxIni : public TCheckBox
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    explicit TCheckBoxIni(QObject *owner = nullptr);
    ~TCheckBoxIni() override;

    TIniSave *Ini() const { return ini_; }
    QString AsString() const;
    // Any text is read as a whole number (0 when it is none), held to 0..2.
    void SetAsString(const QString &value);
    void Loaded() override;

private:
    TIniSave *ini_;
};
