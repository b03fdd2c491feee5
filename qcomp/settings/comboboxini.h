// TComboBoxIni: a combo box whose text is kept in the settings. A drop-down box keeps its
// text; a list box keeps the selected item's text and, on load, selects the item of that text
// (its selection stays when the list has no such item).
#pragma once

#include "settings/inisave.h"
#include "toolkit/combobox.h"

class TComboBoxIni : public TComboBox
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    explicit TComboBoxIni(QObject *owner = nullptr);
    ~TComboBoxIni() override;

    TIniSave *Ini() const { return ini_; }
    QString AsString() const { return Text(); }
    void SetAsString(const QString &value) { SetText(value); }
    void Loaded() override;

protected:
    void Changed() override;

private:
    TIniSave *ini_;
};
