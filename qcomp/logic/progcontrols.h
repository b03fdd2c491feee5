// The program-bound controls: ordinary controls that start logic programs on their events
// through the binding they publish as "Progs" (TCmpProg). Event numbers and texts:
//   check box      0 "Not checked", 1 "Checked" (greyed: 2)
//   tab sheet      0 "Hide", 1 "Show"
//   button         0 "Mouse up, button up", 1 "Mouse down, button down",
//                  2 "Mouse up, stays down", 3 "Mouse down, follows up"
//   number fields  0 "comes to 0", 1 "comes positive", 2 "comes negative", 3 "increase",
//                  4 "decrease", 5 "change" (one change runs up to three, in that order)
// Also here: the page control with side tabs drawn from a picture, the transparent panel and
// the stretched background picture. All are registered by class name for layout texts; the
// button (TqProgButton) lives in progbutton.h.
#pragma once

#include <QImage>

#include "fields/counter.h"
#include "io/encoder.h"
#include "io/inverter.h"
#include "logic/cmpprog.h"
#include "params/param.h"
#include "settings/checkboxini.h"
#include "toolkit/image.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"

class TqProgCheckBox : public TCheckBoxIni
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
public:
    explicit TqProgCheckBox(QObject *owner = nullptr);
    TCmpProg *Progs() const { return progs_; }

private:
    TCmpProg *progs_;
};

class TqProgTabSheet : public TTabSheet
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
public:
    explicit TqProgTabSheet(QObject *owner = nullptr);
    TCmpProg *Progs() const { return progs_; }

private:
    TCmpProg *progs_;
};

class TqProgCounter : public TCounter
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
public:
    explicit TqProgCounter(QObject *owner = nullptr);
    TCmpProg *Progs() const { return progs_; }
    void SetValue(double v) override;

private:
    TCmpProg *progs_;
};

class TqProgEncoder : public TcEncoder
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
public:
    explicit TqProgEncoder(QObject *owner = nullptr);
    TCmpProg *Progs() const { return progs_; }
    void SetValue(double v) override;

private:
    TCmpProg *progs_;
};

class TqProgParam : public TqParam
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
public:
    explicit TqProgParam(QObject *owner = nullptr);
    TCmpProg *Progs() const { return progs_; }
    void SetValue(double v) override;

private:
    TCmpProg *progs_;
};

class TProgInverter : public TcInverter
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
public:
    explicit TProgInverter(QObject *owner = nullptr);
    TCmpProg *Progs() const { return progs_; }
    void SetValue(double f) override;

private:
    TCmpProg *progs_;
};

// A page control whose tabs can stand on the left, drawn from a picture: the left half of
// BitName is the picture of an inactive tab, the right half that of the active one.
class TqPageControl : public TPageControl
{
    Q_OBJECT
    Q_PROPERTY(int TabSelFontCol READ TabSelFontCol WRITE SetTabSelFontCol)
    Q_PROPERTY(int TabUnselFontCol READ TabUnselFontCol WRITE SetTabUnselFontCol)
    Q_PROPERTY(bool SideTabs READ SideTabs WRITE SetSideTabs)
    Q_PROPERTY(QString BitName READ BitName WRITE SetBitName)
public:
    explicit TqPageControl(QObject *owner = nullptr);
    int TabSelFontCol() const { return selCol_; }
    void SetTabSelFontCol(int c);
    int TabUnselFontCol() const { return unselCol_; }
    void SetTabUnselFontCol(int c);
    bool SideTabs() const { return sideTabs_; }
    void SetSideTabs(bool on);
    QString BitName() const { return bitName_; }
    void SetBitName(const QString &name);
    // The two tab pictures (empty when no picture could be read).
    const QImage &TabImage(int index) const { return images_[index & 1]; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int selCol_ = 0;
    int unselCol_ = 0;
    bool sideTabs_ = false;
    QString bitName_;
    QImage images_[2];
    // What turning side tabs on changed, restored when they go off.
    int savedTabWidth_ = 0;
    int savedTabHeight_ = 0;
    TTabPosition savedPosition_ = tpTop;
};

// A panel that draws nothing of its own: only its controls show.
class TTransparentPanel : public TPanel
{
    Q_OBJECT
public:
    explicit TTransparentPanel(QObject *owner = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A picture stretched over its whole area, behind the other controls of its parent.
class TBackroundImage : public TImage
{
    Q_OBJECT
public:
    explicit TBackroundImage(QObject *owner = nullptr);
};

class TClassRegistry;
// The program-bound controls and their helpers.
void RegisterProgControls(TClassRegistry &registry);
