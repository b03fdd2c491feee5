// TScale: the panel the simulator picture is drawn on. It maps millimetre coordinates to
// pixels (x × Fac.x + Origo.x, −y × Fac.y + Origo.y; a negative x factor mirrors the picture)
// and makes every simulation object on it lay itself out again when the mapping changes.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include "sim/dbox.h"
#include "toolkit/panel.h"

class TaSimuObject;
class TIniSave;

class TScale : public TPanel
{
    Q_OBJECT
    Q_PROPERTY(double Factor READ Factor WRITE SetFactor)
    Q_PROPERTY(int Changes READ Changes)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString)
    Q_PROPERTY(TIniSave *Ini READ Ini)

public:
    explicit TScale(QObject *owner = nullptr);
    ~TScale() override; // the mapping is written to the settings

    // The mapping in the settings: read when the form is loaded, written when the panel goes.
    TIniSave *Ini() const { return ini_; }
    void Loaded() override;

    double Factor() const { return factor_; }
    void SetFactor(double f);
    const TDPoint &Fac() const { return fac_; }
    void SetFac(double fx, double fy);
    const TDPoint &Origo() const { return origo_; }
    void SetOrigo(double x, double y);
    int Changes() const { return changes_; }

    // "Origo.x,Origo.y,Fac.x,Fac.y" with 1 and 5 decimals.
    QString AsString() const;
    void SetAsString(const QString &text);

    QPoint MapPoint(double x, double y) const;
    QSize MapSize(double w, double h) const;
    // Pixels back to millimetres (a factor of 0 takes the pixel distance itself).
    double UnmapX(int px) const;
    double UnmapY(int py) const;
    double UnmapW(int w) const;
    double UnmapH(int h) const;
    // The pixel rectangle of a box (at least 1 × 1).
    QRect BoxRect(const TDBox &box) const;

    // Opens the zoom dialog (one per panel).
    void Zoom();

    // Simulation objects drawn through this panel.
    void Attach(TaSimuObject *object);
    void Detach(TaSimuObject *object);

private:
    void MappingChanged();

    double factor_ = 0.04;
    TDPoint fac_{0.04, 0.04};
    TDPoint origo_;
    int changes_ = 0;
    QList<TaSimuObject *> objects_;
    QPointer<QWidget> zoom_;
    TIniSave *ini_;
};
