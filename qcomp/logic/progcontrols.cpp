/*
 * Gives ordinary controls the power to start logic programs. Each constructor makes a TCmpProg
 * with this control as its parent, along with the table of event texts. It then links the control
 * in one of two ways. Some constructors connect the control's own signals (click, show, hide) to
 * Run with an event number. Others override SetValue: it reads the old value, lets the base store
 * the new one, and hands the pair to RunSet. TqPageControl watches its own tab bar and, with side
 * tabs on, paints the tabs itself from the two halves of the BitName picture.
 */
#include "logic/progcontrols.h"

#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QTabBar>

#include "logic/progbutton.h"
#include "toolkit/classregistry.h"
#include "toolkit/graphics.h"
#include "toolkit/groupbox.h"

namespace {

// The position of a text is its event number: a click runs int(State()), so an unchecked box runs
// 0.
const char *const kCheckBoxEvents[] = {"Not checked", "Checked"};
const char *const kTabEvents[] = {"Hide", "Show"};
const char *const kNumberEvents[] = {"comes to 0", "comes positive", "comes negative", "increase", "decrease",
                                     "change"};

} // namespace

TqProgCheckBox::TqProgCheckBox(QObject *owner)
    : TCheckBoxIni(owner), progs_(new TCmpProg(this, kCheckBoxEvents, 2))
{
    // Connected after the base's own click handling (its save), so the program runs last.
    connect(this, &TControl::OnClick, this, [this] { progs_->Run(int(State())); });
}

TqProgTabSheet::TqProgTabSheet(QObject *owner) : TTabSheet(owner), progs_(new TCmpProg(this, kTabEvents, 2))
{
    connect(this, &TTabSheet::OnShow, this, [this] { progs_->Run(1); });
    connect(this, &TTabSheet::OnHide, this, [this] { progs_->Run(0); });
}

TqProgCounter::TqProgCounter(QObject *owner) : TCounter(owner), progs_(new TCmpProg(this, kNumberEvents, 6, false)) {}

void TqProgCounter::SetValue(double v)
{
    // Read before the base stores the new value, so the pair given to NumberChangeEvents spans the
    // change itself.
    const double old = GetValue();
    TCounter::SetValue(v);
    progs_->RunSet(NumberChangeEvents(old, v));
}

TqProgEncoder::TqProgEncoder(QObject *owner) : TcEncoder(owner), progs_(new TCmpProg(this, kNumberEvents, 6, false)) {}

void TqProgEncoder::SetValue(double v)
{
    const double old = GetValue();
    TcEncoder::SetValue(v);
    progs_->RunSet(NumberChangeEvents(old, v));
}

TqProgParam::TqProgParam(QObject *owner) : TqParam(owner), progs_(new TCmpProg(this, kNumberEvents, 6)) {}

void TqProgParam::SetValue(double v)
{
    const double old = GetValue();
    TqParam::SetValue(v);
    progs_->RunSet(NumberChangeEvents(old, v));
}

// Event 5 runs like the others but has no text.
TProgInverter::TProgInverter(QObject *owner) : TcInverter(owner), progs_(new TCmpProg(this, kNumberEvents, 5)) {}

void TProgInverter::SetValue(double f)
{
    const double old = GetValue();
    TcInverter::SetValue(f);
    progs_->RunSet(NumberChangeEvents(old, f));
}

TqPageControl::TqPageControl(QObject *owner) : TPageControl(owner)
{
    // The filter lets eventFilter take over the tab bar's painting while side tabs are on.
    TabBar()->installEventFilter(this);
}

void TqPageControl::SetTabSelFontCol(int c)
{
    selCol_ = c;
    // The colours are used only by the side-tab painting in eventFilter; the update shows a new
    // one at once.
    TabBar()->update();
}

void TqPageControl::SetTabUnselFontCol(int c)
{
    unselCol_ = c;
    TabBar()->update();
}

void TqPageControl::SetSideTabs(bool on)
{
    // Returning on no change keeps the saved size and position from being overwritten by the
    // side-tab values.
    if (on == sideTabs_)
        return;
    sideTabs_ = on;
    if (on) {
        savedTabWidth_ = TabWidth();
        savedTabHeight_ = TabHeight();
        savedPosition_ = TabPosition();
        // A side tab is as wide as one tab picture and as high as it.
        const int w = images_[0].width();
        const int h = images_[0].height();
        // With no picture read, both sizes are 0 and the tab size stays as it was; only the
        // position moves to the left.
        if (w > 0 && h > 0) {
            TabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { width: %1px; height: %2px; }").arg(w).arg(h));
            SetTabHeight(w);
            SetTabWidth(h);
        }
        SetTabPosition(tpLeft);
    } else {
        // Clearing the style sheet drops the fixed tab size that turning side tabs on set.
        TabBar()->setStyleSheet(QString());
        SetTabWidth(savedTabWidth_);
        SetTabHeight(savedTabHeight_);
        SetTabPosition(savedPosition_);
    }
    TabBar()->update();
}

void TqPageControl::SetBitName(const QString &name)
{
    bitName_ = name;
    // Cleared first, so a picture that fails to read leaves no old halves; eventFilter then fills
    // plain rectangles.
    images_[0] = QImage();
    images_[1] = QImage();
    QImageReader reader(name);
    reader.setQuality(100);
    const QImage picture = reader.read();
    if (picture.isNull() || picture.width() < 2)
        return;
    // The left half is the inactive tab, the right half the active one; the colour of the
    // bottom-left pixel is transparent, as in every picture of the program.
    const int half = picture.width() / 2;
    // For a 201 by 40 picture, half is 100: the first pass copies x 0 to 99, the second x 100 to
    // 199, and the last column is dropped.
    for (int i = 0; i < 2; ++i) {
        QImage part = picture.copy(i * half, 0, half, picture.height()).convertToFormat(QImage::Format_ARGB32);
        const QRgb clear = part.pixel(0, part.height() - 1);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (part.pixel(x, y) == clear)
                    part.setPixel(x, y, qRgba(0, 0, 0, 0));
        images_[i] = part;
    }
    // Turning side tabs off and on again restores the saved size, saves it again and applies the
    // size of the new picture.
    if (sideTabs_) {
        SetSideTabs(false);
        SetSideTabs(true);
    }
}

bool TqPageControl::eventFilter(QObject *watched, QEvent *event)
{
    // Every other event, and every event while side tabs are off, goes to the base, so the bar
    // paints as usual.
    if (!sideTabs_ || watched != TabBar() || event->type() != QEvent::Paint)
        return TPageControl::eventFilter(watched, event);
    QTabBar *bar = TabBar();
    QPainter p(bar);
    p.fillRect(bar->rect(), bar->palette().window());
    for (int tab = 0; tab < bar->count(); ++tab) {
        const QRect r = bar->tabRect(tab);
        const bool active = tab == bar->currentIndex();
        const QImage &img = images_[active ? 1 : 0];
        if (!img.isNull())
            p.drawImage(r.left(), r.top() + (r.height() - img.height()) / 2, img);
        else
            p.fillRect(r.adjusted(1, 1, -1, -1), active ? bar->palette().base() : bar->palette().button());
        p.setPen(ColorToQColor(active ? selCol_ : unselCol_));
        // The text starts 10 pixels in from the tab's left edge, over the picture.
        p.drawText(r.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, bar->tabText(tab));
    }
    // Returning true keeps the tab bar from painting itself over what was drawn here.
    return true;
}

TTransparentPanel::TTransparentPanel(QObject *owner) : TPanel(owner)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

// An empty paint, so nothing is drawn behind the child controls.
void TTransparentPanel::paintEvent(QPaintEvent *) {}

TBackroundImage::TBackroundImage(QObject *owner) : TImage(owner)
{
    SetStretch(true);
    SetAlign(alClient);
}

void RegisterProgControls(TClassRegistry &registry)
{
    registry.Register<TqProgCheckBox>();
    registry.Register<TqProgTabSheet>();
    registry.Register<TqProgButton>();
    registry.Register<TqProgCounter>();
    registry.Register<TqProgEncoder>();
    registry.Register<TqProgParam>();
    registry.Register<TProgInverter>();
    registry.Register<TqPageControl>();
    registry.Register<TTransparentPanel>();
    registry.Register<TBackroundImage>();
}
