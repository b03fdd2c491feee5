// TSavePanel: a light yellow, deeply bevelled panel whose caption is kept in the settings.
// With Ini.AutoSave every caption set is saved; it is always saved when the panel goes away.
#pragma once

#include "settings/inisave.h"
#include "toolkit/panel.h"

class TSavePanel : public TPanel
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    explicit TSavePanel(QObject *owner = nullptr);
    ~TSavePanel() override;

    TIniSave *Ini() const { return ini_; }
    // The caption, trimmed.
    QString AsString() const { return Caption().trimmed(); }
    void SetAsString(const QString &value) { SetCaption(value); }
    void SetCaption(const QString &caption) override;
    void Loaded() override;

signals:
    void AfterChange(QObject *Sender);

private:
    TIniSave *ini_ = nullptr;
};
