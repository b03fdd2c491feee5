// TEditIni: an edit box whose text is kept in the settings (Ini.PropName "Text").
#pragma once

#include "settings/inisave.h"
#include "toolkit/edit.h"

class TEditIni : public TEdit
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)

public:
    explicit TEditIni(QObject *owner = nullptr);
    ~TEditIni() override;

    TIniSave *Ini() const { return ini_; }
    void Loaded() override;

protected:
    void Changed() override;

private:
    TIniSave *ini_;
};
