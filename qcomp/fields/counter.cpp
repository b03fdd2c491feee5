/*
 * A number field made of two child panels: a caption panel docked at one side and a sunken value
 * panel that fills the rest. A TIniSave reads the value once the layout is loaded and can write it
 * on change or when the field is destroyed. Every write goes through Store, which keeps the value
 * in an atomic. On the field's own thread, Apply shows the value, saves it and emits AfterChange
 * at once; other threads fold their writes into one queued Apply. TProgCounter overrides Display
 * so that a TGauge laid over the bottom of the value panel follows the value.
 */
#include "fields/counter.h"

#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QThread>
#include <cmath>
#include <limits>

#include "dialogs/numtext.h"
#include "fields/formrndledcolor.h"
#include "fields/qspeedbutton.h"
#include "fields/rndled.h"
#include "settings/inireadorder.h"
#include "toolkit/classregistry.h"

namespace {

// Anything not listed, including crArrow and crDefault, falls through to the arrow cursor.
Qt::CursorShape QtCursor(TCounter::TCursor c)
{
    switch (c) {
    case TCounter::crHandPoint: return Qt::PointingHandCursor;
    case TCounter::crCross: return Qt::CrossCursor;
    case TCounter::crIBeam: return Qt::IBeamCursor;
    case TCounter::crHourGlass: return Qt::WaitCursor;
    case TCounter::crArrow:
    case TCounter::crDefault: break;
    }
    return Qt::ArrowCursor;
}

// The name without the class's prefix ("CounterLength" -> "Length"); a name that does not
// start with the prefix stays whole.
QString NameTail(const QString &name, const QString &prefix)
{
    // The prefix test ignores case, so "counterLength" also gives "Length"; an empty prefix leaves
    // every name whole.
    if (!prefix.isEmpty() && name.startsWith(prefix, Qt::CaseInsensitive))
        return name.mid(prefix.size());
    return name;
}

// The progress gauge at the bottom of a TProgCounter's value box.
class TGauge : public QWidget
{
public:
    // The filter lets the gauge re-place itself after each resize of the box. Mouse transparency
    // lets clicks fall through to the value panel, where they count as the field's click.
    explicit TGauge(TPanel *box) : QWidget(box), box_(box)
    {
        box->installEventFilter(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Place();
    }

    void SetPosition(double fraction, const QString &text)
    {
        fraction_ = fraction;
        text_ = text;
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == box_ && event->type() == QEvent::Resize)
            Place();
        return false;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ColorToQColor(clYellow));
        QRect bar = rect();
        // The navy part grows from the left: a 200-pixel gauge at fraction 0.25 gets 50 navy
        // pixels over the yellow.
        bar.setWidth(int(std::lround(bar.width() * fraction_)));
        p.fillRect(bar, ColorToQColor(clNavy));
        QFont f = font();
        f.setPixelSize(std::max(6, height() - 2));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    void Place()
    {
        const int f = box_->FrameWidth();
        const QRect r = box_->rect().adjusted(f, f, -f, -f);
        // An 11-pixel strip along the bottom, inside the frame, shorter only when the inner height
        // is under 11. For example, an inner rect from top 4 to bottom 35 gives y = 25 and height
        // 11.
        setGeometry(r.left(), r.bottom() + 1 - 11, r.width(), std::min(11, r.height()));
    }

    TPanel *box_;
    double fraction_ = 0;
    QString text_;
};

} // namespace

TCounter::TCounter(QObject *owner)
    : TPanel(owner), labelPanel_(new TPanel), valuePanel_(new TPanel), ini_(new TIniSave(this))
{
    TPanel::SetBevelOuter(bvNone);
    SetParentColor(true);

    labelPanel_->TPanel::SetBevelOuter(bvNone);
    labelPanel_->SetParentColor(true);
    labelPanel_->SetAlignment(taLeftJustify);
    labelPanel_->SetWidth(labelWidth_);
    labelPanel_->SetParentControl(this);
    labelPanel_->SetAlign(alLeft);

    valuePanel_->SetAlignment(taRightJustify);
    valuePanel_->SetColor(valueColor_);
    valuePanel_->SetBevelInner(bvLowered);
    valuePanel_->SetBevelWidth(4);
    valuePanel_->SetParentControl(this);
    valuePanel_->SetAlign(alClient);

    // A click anywhere on the field is the field's click.
    connect(labelPanel_, &TControl::OnClick, this, [this] { Click(); });
    connect(valuePanel_, &TControl::OnClick, this, [this] { Click(); });

    // Auto-save starts off, so SetValue writes to the settings only after Ini.AutoSave is turned
    // on; FinalSave still writes a changed value when the field is destroyed.
    ini_->SetAutoSave(false);
    ini_->SetPropName(QStringLiteral("AsIniString"));
    connect(this, &QObject::objectNameChanged, this, &TCounter::NameChanged);
    // From the constructor this reaches only TCounter::Display; TProgCounter calls it again once
    // its gauge exists.
    Display(0.0);
}

TCounter::~TCounter() { FinalSave(); }

// The comparison with the remembered text means an unchanged value causes no write, and a store
// that was never loaded writes nothing.
void TCounter::FinalSave()
{
    // A value changed since it was loaded or saved. A store already torn down at the end of
    // the run is not brought back for it.
    if (ini_->IsLoaded() && HasIniReadOrder() && ini_->AsString() != ini_->Remembered())
        ini_->Save();
}

double TCounter::GetValue() const { return value_.load(); }

void TCounter::SetValue(double v) { Store(v, true); }

void TCounter::ShowValue(double v) { Store(v, false); }

void TCounter::Store(double v, bool save)
{
    value_.store(v);
    if (QThread::currentThread() == thread()) {
        Apply(save);
        return;
    }
    // A worker: the GUI thread shows the value later, once for any number of quick sets.
    if (save)
        saveQueued_.store(true);
    // Only the first set since the last refresh posts a call; later sets only update value_ and
    // perhaps saveQueued_. For example, worker sets of 1, 2 and 3 made before the GUI thread runs
    // give one Apply that shows 3, and it saves if any of the three asked for a save.
    if (!refreshQueued_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before Apply reads value_, so a set that arrives during Apply posts a
                // fresh refresh and is not lost.
                refreshQueued_.store(false);
                Apply(saveQueued_.exchange(false));
            },
            Qt::QueuedConnection);
    }
}

// The value is always redisplayed, but saved and announced only when it differs from announced_.
// Because announced_ starts at 0, a first set of 0 announces nothing, while NaN never compares
// equal and announces every time.
void TCounter::Apply(bool save)
{
    const double v = value_.load();
    Display(v);
    if (v == announced_)
        return;
    announced_ = v;
    if (save && ini_->AutoSave())
        ini_->Save();
    double copy = v;
    emit AfterChange(this, copy);
}

void TCounter::Display(double v)
{
    valuePanel_->SetCaption(FloatToDisplay(v, desim_));
}

QString TCounter::ShownText() const { return valuePanel_->Caption(); }

void TCounter::SetDesim(int n)
{
    desim_ = n;
    Display(value_.load());
}

QString TCounter::AsString() const { return FloatToDisplay(GetValue(), desim_); }

void TCounter::SetAsString(const QString &text)
{
    bool ok = false;
    const double v = DisplayToFloat(text, 0.0, &ok);
    SetValue(ok ? v : 0.0);
}

QString TCounter::AsIniString() const
{
    const int desim = desim_;
    // Stored decimals are Desim plus IniDesim, but never below -1, and a negative Desim gives -1.
    // For example, Desim 2 with IniDesim 1 gives 3; Desim 1 with IniDesim -5 gives -1.
    const int decimals = desim < 0 ? -1 : std::max(-1, desim + iniDesim_);
    return FloatToIni(GetValue(), decimals);
}

void TCounter::SetAsIniString(const QString &text)
{
    // A stored text that is no number (a damaged settings line) leaves the value as it is.
    bool ok = false;
    const double v = IniToFloat(text, 0.0, &ok);
    if (ok)
        SetValue(v);
}

int TCounter::AsInteger() const
{
    // The value is truncated first, then limited: NaN gives 0, and infinities or values past the
    // int range give the nearest limit, so the cast stays in range. For example, -3.9 gives -3.
    const double v = std::trunc(GetValue());
    if (std::isnan(v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

void TCounter::SetAsInteger(int v)
{
    if (IsLoading())
        return;
    SetValue(v);
}

QString TCounter::Caption() const { return labelPanel_->Caption(); }

void TCounter::SetCaption(const QString &caption) { labelPanel_->SetCaption(caption); }

void TCounter::SetValueColor(int color)
{
    valueColor_ = color;
    Recolor();
}

void TCounter::SetDisabledColor(int color)
{
    disabledColor_ = color;
    Recolor();
}

void TCounter::Recolor() { valuePanel_->SetColor(Enabled() ? valueColor_ : disabledColor_); }

void TCounter::SetEnabled(bool on)
{
    // The base goes first so that Enabled() already reports the new state when Recolor reads it.
    TPanel::SetEnabled(on);
    Recolor();
}

TPanel::TAlignment TCounter::ValueAlignment() const { return valuePanel_->Alignment(); }
void TCounter::SetValueAlignment(TPanel::TAlignment a) { valuePanel_->SetAlignment(a); }
TPanel::TBevelCut TCounter::ValueBevelInner() const { return valuePanel_->BevelInner(); }
void TCounter::SetValueBevelInner(TPanel::TBevelCut v) { valuePanel_->SetBevelInner(v); }
TPanel::TBevelCut TCounter::ValueBevelOuter() const { return valuePanel_->BevelOuter(); }
void TCounter::SetValueBevelOuter(TPanel::TBevelCut v) { valuePanel_->SetBevelOuter(v); }
int TCounter::ValueBevelWidth() const { return valuePanel_->BevelWidth(); }
void TCounter::SetValueBevelWidth(int v) { valuePanel_->SetBevelWidth(v); }
TPanel::TAlignment TCounter::LAlignment() const { return labelPanel_->Alignment(); }
void TCounter::SetLAlignment(TPanel::TAlignment a) { labelPanel_->SetAlignment(a); }

void TCounter::SetCursorShape(TCursor shape)
{
    cursorShape_ = shape;
    setCursor(QtCursor(shape));
    labelPanel_->setCursor(QtCursor(shape));
    valuePanel_->setCursor(QtCursor(shape));
}

void TCounter::SetLAlign(TControl::TAlign a)
{
    // alClient and alCustom are refused, so the label stays a docked strip while the value panel
    // fills the client area.
    if (a == alClient || a == alCustom)
        return;
    lAlign_ = a;
    PlaceLabel();
}

void TCounter::SetLabelWidth(int w)
{
    labelWidth_ = w;
    PlaceLabel();
}

void TCounter::SetLabelHeight(int h)
{
    labelHeight_ = h;
    PlaceLabel();
}

// Top or bottom docking sizes the label by labelHeight_; every other alignment sizes it by
// labelWidth_.
void TCounter::PlaceLabel()
{
    labelPanel_->SetAlign(lAlign_);
    if (lAlign_ == alTop || lAlign_ == alBottom)
        labelPanel_->SetHeight(labelHeight_);
    else
        labelPanel_->SetWidth(labelWidth_);
    AlignControls();
}

QString TCounter::NamePrefix() const { return QStringLiteral("Counter"); }

void TCounter::NameChanged(const QString &name)
{
    // A field named CounterLength is captioned Length until a caption of its own is set; a
    // caption that was taken from the old name follows a rename.
    const QString prefix = NamePrefix();
    const QString caption = Caption();
    // For example, renaming CounterLength to CounterWidth while the caption is still Length gives
    // Width, and a caption edited to Size stays. The else branch tests the prefix
    // case-sensitively, so a caption of CounterSpeed becomes Speed.
    if (caption.isEmpty() || (!lastName_.isEmpty() && caption == NameTail(lastName_, prefix)))
        SetCaption(NameTail(name, prefix));
    else if (caption.startsWith(prefix))
        SetCaption(caption.mid(prefix.size()));
    lastName_ = name;
}

void TCounter::Loaded()
{
    TPanel::Loaded();
    ini_->Load();
}

// The gauge is built from the value panel, which the TCounter constructor has already made; the
// body's Display call is the first one that reaches the gauge.
TProgCounter::TProgCounter(QObject *owner) : TCounter(owner), gauge_(new TGauge(ValuePanel()))
{
    gauge_->show();
    Display(GetValue());
}

void TProgCounter::SetMinValue(double v)
{
    minValue_ = v;
    Display(GetValue());
}

void TProgCounter::SetMaxValue(double v)
{
    maxValue_ = v;
    Display(GetValue());
}

QString TProgCounter::NamePrefix() const { return QStringLiteral("ProgCounter"); }

void TProgCounter::Display(double v)
{
    TCounter::Display(v);
    const double t = std::trunc(v);
    // The value is truncated toward zero and limited to about ±9e18 so the qint64 conversion stays
    // in range; NaN and infinities give 0. For example, 42.7 gives 42.
    gaugePos_ = std::isfinite(t) ? qint64(std::clamp(t, -9.0e18, 9.0e18)) : 0;
    if (!gauge_)
        return;
    const double span = maxValue_ - minValue_;
    // A span of zero or less gives an empty gauge. With min 0 and max 100, the value 42.7 gives
    // 0.42 and "42 %", and 150 is clamped to 1.0, "100 %".
    double fraction = span > 0 ? (double(gaugePos_) - minValue_) / span : 0.0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    static_cast<TGauge *>(gauge_)->SetPosition(fraction, QStringLiteral("%1 %").arg(std::lround(fraction * 100)));
}

void RegisterFieldsClasses(TClassRegistry &registry)
{
    registry.Register<TCounter>();
    registry.Register<TProgCounter>();
    registry.Register<TqSpeedButton>();
    registry.Register<TqRndLed>();
    registry.Register<TFormRndLedColor>();
}
