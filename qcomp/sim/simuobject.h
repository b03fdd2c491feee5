// TaSimuObject: a drawn object of the simulator picture. It lives in millimetre coordinates
// (its TDBox) on a scaling panel (TScale) that gives its pixel bounds; it can be dragged (the
// bounds go back into the box), can place a follower through its link, and has a text form
// ("$" brush colour ";" box "|", each subclass adding its part ending in "|").
#pragma once

#include <QPointer>

#include "sim/dbox.h"
#include "toolkit/control.h"

class QPainter;
class TIniSave;
class TFormSimuEdit;
#include "sim/scale.h"
class TaSimuObject;
class TLinkComp;

// Places a follower relative to the owner: follower p = owner p + LinkP + LinkOrg × owner
// dp / 2 − LinkDir × follower dp / 2. Any other control follows in pixels, its size kept.
class TLink
{
public:
    explicit TLink(TaSimuObject *owner) : owner_(owner) {}
    QWidget *Link() const { return link_; }
    void SetLink(QWidget *follower) { link_ = follower; Place(); }
    TLink *Link2() const { return link2_; }
    void SetLink2(TLink *next) { link2_ = next; if (next) next->owner_ = owner_; Place(); }
    void SetLink2(TLinkComp *next);
    TDPoint LinkP;
    TLinkDirX LinkDirX = ldLeft, LinkOrgX = ldLeft;
    TLinkDirY LinkDirY = ldBottom, LinkOrgY = ldBottom;
    void SetDirections(TLinkDirX dirX, TLinkDirY dirY, TLinkDirX orgX, TLinkDirY orgY);
    // Copies the follower, LinkP and the four directions.
    void Assign(const TLink &other);
    void Place();

private:
    TaSimuObject *owner_;
    QPointer<QWidget> link_;
    TLink *link2_ = nullptr;
};

// A link of its own, to chain after another object's link (Link2): its follower is placed
// relative to that object too.
class TLinkComp : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(QWidget *Link READ Link WRITE SetLink)

public:
    explicit TLinkComp(QObject *owner = nullptr) : TNonVisual(owner), link_(nullptr) {}
    TLink &GetLink() { return link_; }
    QWidget *Link() const { return link_.Link(); }
    void SetLink(QWidget *follower) { link_.SetLink(follower); }

private:
    TLink link_;
};

class TaSimuObject : public TControl
{
    Q_OBJECT
    Q_PROPERTY(double X READ GetX WRITE SetX)
    Q_PROPERTY(double Len READ GetLen WRITE SetLen)
    Q_PROPERTY(bool SimulationOn READ SimulationOn WRITE SetSimulationOn)
    Q_PROPERTY(int BrushColor READ BrushColor WRITE SetBrushColor)
    Q_PROPERTY(QString AsString READ GetAsString WRITE SetAsString STORED false)
    Q_PROPERTY(TIniSave *Ini READ Ini)

public:
    explicit TaSimuObject(QObject *owner = nullptr);
    ~TaSimuObject() override;

    TScale *Scale() const { return scale_; }
    virtual void SetScale(TScale *scale);
    // Puts the object on a panel and takes it as its scale.
    void PlaceOn(TScale *panel);
    // The scale goes away before the object (called by the scale).
    void ForgetScale(const TScale *scale)
    {
        if (scale_ == scale)
            scale_ = nullptr;
    }
    TDBox &Box() { return box_; }
    const TDBox &Box() const { return box_; }
    TLink &Link() { return link_; }

    bool SimulationOn() const { return simulationOn_; }
    void SetSimulationOn(bool on) { simulationOn_ = on; }
    int BrushColor() const { return brush_; }
    void SetBrushColor(int c) { brush_ = c; update(); }

    virtual void UpdateBounds(bool force);
    virtual void NoScale() {}
    virtual void AfterChange() {}
    virtual bool Move(double dx);
    void SetBoundsRaw(int left, int top, int width, int height);
    virtual void BoxChanged() { UpdateBounds(true); }
    virtual void UpdateLink() { link_.Place(); }
    virtual double GetX() const { return box_.p.x(); }
    virtual void SetX(double x) { box_.p.SetX(x); }
    virtual double GetLen() const { return box_.dp.x(); }
    virtual void SetLen(double len) { box_.dp.SetX(len); }
    void SetVisible(bool v) override;
    void SetShapeVisible(bool v) { TControl::SetVisible(v); }

    TIniSave *Ini() const { return ini_; }
    // Opens the edit dialog: again when it is open; without blocking when "Auto apply" is
    // checked, else modal.
    virtual void Edit();
    // The dialog class for Edit.
    virtual TFormSimuEdit *CreateEditor();
    TFormSimuEdit *OpenEditor() const;

    QString GetAsString() const;
    void SetAsString(const QString &text);
    // Reads this class's part of a text form and removes it from `text`.
    virtual void ReadText(QString &text);

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;

signals:
    void OnAfterChange(QObject *object);
    void OnAfterEdit(QObject *object);

protected:
    // This class's part of the text form (subclasses append theirs after the base's).
    virtual QString TextPart() const;
    virtual void Paint(QPainter &painter);
    void paintEvent(QPaintEvent *event) override;
    QColor Brush() const;

private:
    QPointer<TScale> scale_;
    TDBox box_;
    TLink link_;
    bool simulationOn_ = false;
    int brush_ = 0xFFFFFF;
    bool settingBounds_ = false;
    TIniSave *ini_;
    QPointer<QWidget> editor_; // the open TFormSimuEdit
};

// Registers the simulation classes with the class registry.
class TClassRegistry;
void RegisterSimClasses(TClassRegistry &registry);
