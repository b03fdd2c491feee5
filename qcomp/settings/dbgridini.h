// TDBGridIni: a grid whose column widths and order are kept in the settings, as
// "Field=width" pairs in display order joined by ",". Loaded when its data link becomes
// active; saved when the operator resizes or moves a column, and when it goes away.
#pragma once

#include "settings/fieldgrid.h"
#include "settings/inisave.h"

class TDBGridIni : public TFieldGrid
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    explicit TDBGridIni(QObject *owner = nullptr);
    ~TDBGridIni() override;

    TIniSave *Ini() const { return ini_; }
    QString AsString() const;
    // Each pair sets the width of the column of that field (10 when the width is no number)
    // and moves it to the next display position; pairs with an empty width or an unknown
    // field are skipped.
    void SetAsString(const QString &value);
    void Loaded() override;

private:
    void LinkActivated();

    TIniSave *ini_;
};
