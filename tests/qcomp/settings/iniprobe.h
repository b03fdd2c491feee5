// A minimal ini-bound component for tests of TIniSave and the window walk: its value is a
// plain text, a change saves if changed, as the ini-bound controls do.
#pragma once

#include "settings/inisave.h"
#include "toolkit/control.h"

class TProbeIni : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString)
    Q_PROPERTY(int Number READ Number WRITE SetNumber)
    Q_PROPERTY(TIniSave *Ini READ Ini)

public:
    explicit TProbeIni(QObject *owner = nullptr, const QString &name = QString())
        : TNonVisual(owner), ini_(new TIniSave(this))
    {
        ini_->SetAutoSave(true);
        if (!name.isEmpty())
            SetName(name);
    }
    ~TProbeIni() override { ini_->SaveIfChanged(); }

    QString AsString() const { return value_; }
    void SetAsString(const QString &value)
    {
        value_ = value;
        ++sets;
        ini_->SaveIfChanged();
    }
    int Number() const { return number_; }
    void SetNumber(int n) { number_ = n; }
    TIniSave *Ini() const { return ini_; }

    void Loaded() override
    {
        TNonVisual::Loaded();
        ini_->Load();
    }

    int sets = 0;

private:
    TIniSave *ini_;
    QString value_;
    int number_ = 0;
};

// A component that holds others, as a frame does; it has no Ini of its own.
class TProbeFrame : public TNonVisual
{
    Q_OBJECT
public:
    explicit TProbeFrame(QObject *owner, const QString &name) : TNonVisual(owner) { SetName(name); }
};
