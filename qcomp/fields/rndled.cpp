/*
 * Drives the round lamp. Value and Blinking are atomics, so any thread may set them, and Follow()
 * starts or stops the blink timer on the lamp's own thread before repainting. Painting combines
 * the built-in lamp picture, the background and the colour chosen by Lit() and ShownColor().
 * Colour setters save the settings unless the window is loading or quiet_ is set.
 * ApplySettingsText and ApplyColorValues set quiet_ around their batch of colours, so each gives
 * one repaint and at most one save.
 */
#include "fields/rndled.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <array>
#include <limits>

#include "errors/commerror.h"
#include "fields/builtinpictures.h"
#include "fields/formrndledcolor.h"
#include "settings/inireadorder.h"
#include "toolkit/prompt.h"

namespace {

// ReadString returns this default when the key is absent, so a result equal to it means nothing is
// stored.
const QString kAbsent = QStringLiteral("\u00a7");

// Position n of each table is the standard colour of enum value n, so lcRed (1) gives clRed and
// lcMaroon (1) gives clMaroon. AutoSelectColor relies on this pairing.
constexpr std::array<TColor, 8> kOnColors{clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};
constexpr std::array<TColor, 8> kOffColors{clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray};

// The colour as the lamp paints it, as 0x00BBGGRR: a system colour is resolved, a colour that
// paints nothing shows the picture's own maroon.
TColor Shown(int color)
{
    const QColor q = ColorToQColor(color);
    return q.isValid() ? QColorToColor(q) : clMaroon;
}

QString Hex6(int color)
{
    // Keeps the low 24 bits and pads them to six upper-case hex digits after "$".
    return QStringLiteral("$%1").arg(quint32(Shown(color)) & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// A stored colour: a plain colour ("$0000FF", "clRed", a number), no system colour.
bool ReadColor(const QString &text, int *color)
{
    TColor c = 0;
    // Any value with a bit set in the top byte, such as a system colour, is refused, so stored
    // text can only give a plain colour.
    if (!IdentToColor(text, &c) || (quint32(c) & 0xFF000000u) != 0)
        return false;
    *color = c;
    return true;
}

} // namespace

// The clamp keeps an out-of-range enum inside the table: 9 reads position 7.
TColor TqRndLed::OnColorValue(TLedOnColor c) { return kOnColors[std::clamp(int(c), 0, 7)]; }
TColor TqRndLed::OffColorValue(TLedOffColor c) { return kOffColors[std::clamp(int(c), 0, 7)]; }

TqRndLed::TqRndLed(QObject *owner)
    : TControl(owner), onColor_(clRed), offColor_(clMaroon), negColor_(clYellow)
{
    const QImage picture = BuiltinPicture(kPictureLed);
    resize(picture.size());
    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        blinkLit_ = !blinkLit_;
        update();
    });
}

// Width and height are ignored, so the lamp always keeps the picture's size.
void TqRndLed::SetBounds(int left, int top, int, int)
{
    const QImage picture = BuiltinPicture(kPictureLed);
    TControl::SetBounds(left, top, picture.width(), picture.height());
}

void TqRndLed::SetLedOnColor(TLedOnColor c)
{
    onName_ = c;
    // With AutoSelectColor the other name takes the same position: lcYellow (3) pairs with lcOlive
    // (3). Each real colour that changes saves separately.
    if (autoSelect_)
        offName_ = TLedOffColor(int(c));
    SetLedOnRealColor(OnColorValue(onName_));
    if (autoSelect_)
        SetLedOffRealColor(OffColorValue(offName_));
}

void TqRndLed::SetLedOffColor(TLedOffColor c)
{
    offName_ = c;
    if (autoSelect_)
        onName_ = TLedOnColor(int(c));
    SetLedOffRealColor(OffColorValue(offName_));
    if (autoSelect_)
        SetLedOnRealColor(OnColorValue(onName_));
}

void TqRndLed::SetLedOnRealColor(int color) { SetRealColor(onColor_, color); }
void TqRndLed::SetLedOffRealColor(int color) { SetRealColor(offColor_, color); }
void TqRndLed::SetLedNegRealColor(int color) { SetRealColor(negColor_, color); }

void TqRndLed::SetRealColor(int &slot, int color)
{
    // An unchanged colour skips both the save and the repaint.
    if (slot == color)
        return;
    slot = color;
    ChangedByColorSetter();
    update();
}

void TqRndLed::ChangedByColorSetter()
{
    if (!IsLoading() && !quiet_)
        SaveSettings();
}

void TqRndLed::SetValue(int v)
{
    // exchange stores the new value and returns the old one in a single step, so an unchanged
    // value never calls Follow.
    if (value_.exchange(v) != v)
        Follow();
}

void TqRndLed::SetBlinking(bool on)
{
    if (blinking_.exchange(on) != on)
        Follow();
}

void TqRndLed::SetBlinkRate(int ms)
{
    // A running timer takes the new rate at once, but never below the floor: a rate of 5 ticks
    // every 20 ms.
    blinkRate_ = std::clamp(ms, 0, kMaxBlinkRate);
    if (blinkTimer_.isActive())
        blinkTimer_.setInterval(std::max(blinkRate_, kMinBlinkMs));
}

void TqRndLed::SetIntBlinkRate(int r)
{
    // INT_MIN has no positive absolute value, so it maps to the longest rate. A stored -500 gives
    // rate 500, steady; 0 gives rate 0, steady.
    SetBlinkRate(r == std::numeric_limits<int>::min() ? kMaxBlinkRate : std::abs(r));
    SetBlinking(r > 0);
}

TqRndLed::TLedStatus TqRndLed::LedStatus() const
{
    if (value_.load() == 0)
        return lsOff;
    return blinking_.load() ? lsBlink : lsOn;
}

void TqRndLed::SetLedStatus(TLedStatus s)
{
    // Off clears Value but leaves Blinking as it was.
    if (s == lsOff) {
        SetValue(0);
        return;
    }
    SetBlinking(s == lsBlink);
    // An existing non-zero value is kept, so a negative lamp stays in its negative colour.
    if (!LedOn())
        SetLedOn(true);
}

void TqRndLed::Follow()
{
    // A worker only stores; the lamp follows on its own thread, once for many quick changes.
    if (QThread::currentThread() != thread()) {
        // Only the first change from a worker posts a call. The flag is cleared before Follow
        // runs, so a change made after that posts a new one. Follow reads the latest atomics
        // either way.
        if (!followQueued_.exchange(true))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    followQueued_.store(false);
                    Follow();
                },
                Qt::QueuedConnection);
        return;
    }
    // Blinking only matters while the lamp is lit. Starting the timer resets the phase, so the
    // first phase shown is lit.
    const bool blink = blinking_.load() && value_.load() != 0;
    if (blink && !blinkTimer_.isActive()) {
        blinkLit_ = true;
        blinkTimer_.start(std::max(blinkRate_, kMinBlinkMs));
    } else if (!blink && blinkTimer_.isActive()) {
        blinkTimer_.stop();
    }
    update();
}

bool TqRndLed::Lit() const
{
    if (value_.load() == 0)
        return false;
    return blinkTimer_.isActive() ? blinkLit_ : true;
}

int TqRndLed::ShownColor() const
{
    if (!Lit())
        return offColor_;
    // Lit() has already excluded 0, so this picks negColor_ only for negative values.
    return value_.load() <= 0 ? negColor_ : onColor_;
}

QImage TqRndLed::Image() const
{
    return PaintLed(BuiltinPicture(kPictureLed), BackgroundColor(), ColorToQColor(ShownColor()));
}

void TqRndLed::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Image());
}

void TqRndLed::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a right-button release inside an enabled, editable lamp opens the dialog; every other
    // release goes to TControl.
    if (event->button() == Qt::RightButton && allowEdit_ && isEnabled() && rect().contains(event->position().toPoint())) {
        event->accept();
        EditColors();
        return;
    }
    TControl::mouseReleaseEvent(event);
}

void TqRndLed::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button of an editable lamp opens its colours, not the window's menu.
    if (allowEdit_)
        event->accept();
    else
        event->ignore();
}

QString TqRndLed::SettingsText() const
{
    // The rate comes first and is negative when steady: a steady lamp at 1000 ms writes "-1000,"
    // followed by its three colours.
    return QStringLiteral("%1,%2,%3,%4").arg(IntBlinkRate()).arg(Hex6(onColor_), Hex6(offColor_), Hex6(negColor_));
}

void TqRndLed::ApplySettingsText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    const QStringList fields = text.split(QLatin1Char(','));
    QStringList bad;
    quiet_ = true;
    bool ok = false;
    // Parsing as qlonglong and checking the range keeps oversized text from wrapping into a valid
    // int.
    const qlonglong rate = fields.value(0).trimmed().toLongLong(&ok);
    if (ok && rate >= -kMaxBlinkRate && rate <= kMaxBlinkRate)
        SetIntBlinkRate(int(rate));
    else
        bad << QStringLiteral("rate \"%1\"").arg(fields.value(0).trimmed());
    const char *names[3] = {"on colour", "off colour", "negative colour"};
    int *colorSlots[3] = {&onColor_, &offColor_, &negColor_};
    for (int i = 0; i < 3; ++i) {
        int color = 0;
        if (fields.size() <= i + 1)
            bad << QStringLiteral("%1 missing").arg(QLatin1String(names[i]));
        else if (!ReadColor(fields[i + 1].trimmed(), &color))
            bad << QStringLiteral("%1 \"%2\"").arg(QLatin1String(names[i]), fields[i + 1].trimmed());
        else
            SetRealColor(*colorSlots[i], color);
    }
    // Extra fields are reported, but the first four are still applied.
    if (fields.size() > 4)
        bad << QStringLiteral("%1 fields more than four").arg(fields.size() - 4);
    quiet_ = false;
    update();
    if (!bad.isEmpty())
        ButtonsAndLampsErrorType()->Post(QStringLiteral("Lamp %1: stored \"%2\" not readable: %3; those keep their values")
                                             .arg(ComponentLogName(this), text, bad.join(QStringLiteral(", "))));
}

bool TqRndLed::Persistent() const
{
    // An empty section or component name also means nothing is stored.
    return !IsDesigning() && iniName_ != QLatin1String("-") && !iniSection_.isEmpty()
           && iniSection_ != QLatin1String("-") && !Name().isEmpty();
}

void TqRndLed::LoadSettings()
{
    if (!Persistent())
        return;
    const QString text = IniReadOrder().ReadString(iniName_, iniSection_, Name(), kAbsent);
    if (text != kAbsent)
        ApplySettingsText(text);
}

void TqRndLed::SaveSettings() const
{
    if (Persistent())
        IniReadOrder().WriteString(iniName_, iniSection_, Name(), SettingsText());
}

void TqRndLed::Loaded()
{
    // The base load runs first, so stored values override those from the layout.
    TControl::Loaded();
    LoadSettings();
}

QVariantMap TqRndLed::ColorValues() const
{
    // Colours go through Shown, so the dialog gets a resolved plain colour, never a system colour.
    return {{kLedRate, blinkRate_},
            {kLedBlinking, blinking_.load()},
            {kLedOn, Shown(onColor_)},
            {kLedOff, Shown(offColor_)},
            {kLedNeg, Shown(negColor_)}};
}

void TqRndLed::ApplyColorValues(const QVariantMap &values)
{
    quiet_ = true;
    bool ok = false;
    const int rate = values.value(kLedRate).toInt(&ok);
    if (ok)
        SetBlinkRate(rate);
    if (values.contains(kLedBlinking))
        SetBlinking(values.value(kLedBlinking).toBool());
    const QString keys[3] = {kLedOn, kLedOff, kLedNeg};
    int *colorSlots[3] = {&onColor_, &offColor_, &negColor_};
    for (int i = 0; i < 3; ++i) {
        // A missing key falls back to the current colour. A value with top-byte bits set is
        // refused, as in ReadColor.
        const int color = values.value(keys[i], *colorSlots[i]).toInt(&ok);
        if (ok && (quint32(color) & 0xFF000000u) == 0)
            SetRealColor(*colorSlots[i], color);
    }
    quiet_ = false;
    update();
    // Everything the window gives is kept, whether or not a colour changed.
    SaveSettings();
}

bool TqRndLed::EditColors()
{
    RegisterLedColorPrompt();
    TPromptRequest r;
    r.kind = kLedColorPrompt;
    r.title = TFormRndLedColor::tr("Led Color");
    r.buttons = {mrOk, mrCancel};
    r.values = ColorValues();
    QPointer<TqRndLed> self(this);
    const TPromptAnswer answer = Prompts().Ask(r);
    // self is checked so that a lamp deleted while the prompt was open is not touched.
    if (!self || answer.result != mrOk)
        return false;
    ApplyColorValues(answer.value.toMap());
    return true;
}
