/*
 * Shows one driver I/O bit as a check box captioned "<nr> <name>". It keeps the bit's normal
 * state, filter code, interrupt flag and name position here, while inverted, simulated and value
 * are read from and written to the driver each time. Operator toggles reach the driver through
 * UserToggled. An event filter on the inner box turns a right click or a held press into
 * PropertiesRequested. When posIndex_ is a valid index into the owner set's PosNames, that list
 * supplies the bit's original and translated names. CheckState and ShowState compare the box with
 * the normal state and colour it to match.
 */
#include "io/qiobit.h"

#include "io/iobits.h"
#include "io/iodriver.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

// bitNr_ is the number that every driver call below passes on; a null parent leaves the parent
// control unset.
TqIoBit::TqIoBit(TqIoBits *owner, int bitNr, QWidget *parent) : TCheckBox(owner), bits_(owner), bitNr_(bitNr)
{
    if (parent)
        SetParentControl(parent);
    SetName(QStringLiteral("IoBit%1").arg(bitNr));
    // An empty name leaves the caption as the number and a blank, e.g. "7 " for bit 7.
    SetCaption(QString());
    // The operator's clicks act on the driver; the program's own SetChecked does not.
    connect(this, &TCheckBox::UserToggled, this, [this](int, int) { IoDriver().SetBit(bitNr_, IoBool(Checked())); });
    // The filter sees the inner box's mouse events before the box acts on them, so it can swallow
    // a press or a release.
    Box()->installEventFilter(this);
    // A finger has no right button: holding the box opens the properties instead of toggling.
    hold_ = new QTimer(this);
    // Single shot: one hold fires once, kHoldMs (700 ms) after a left press that is neither
    // released nor moved away.
    hold_->setSingleShot(true);
    hold_->setInterval(kHoldMs);
    connect(hold_, &QTimer::timeout, this, [this] {
        Box()->setDown(false); // the release that follows is no click
        // Marks the hold so that the filter swallows the release that ends it and the bit is not
        // toggled.
        heldOpen_ = true;
        emit PropertiesRequested(this);
    });
}

bool TqIoBit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Box()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A right press is eaten, so the box neither goes down nor toggles; only the
            // properties request is sent.
            if (mouse->button() == Qt::RightButton) {
                emit PropertiesRequested(this);
                return true;
            }
            if (mouse->button() == Qt::LeftButton) {
                // Each left press starts a fresh hold: the earlier hold mark is cleared and the
                // press point is kept for the move test.
                heldOpen_ = false;
                pressAt_ = mouse->position().toPoint();
                hold_->start();
            }
            break;
        }
        // Example: a move of 8 pixels right and 5 down has a Manhattan length of 13, which stops
        // the timer, so the press ends as an ordinary click.
        case QEvent::MouseMove:
            // A finger that moves is scrolling, not holding.
            if (hold_->isActive()
                && (static_cast<QMouseEvent *>(event)->position().toPoint() - pressAt_).manhattanLength() > 12)
                hold_->stop();
            break;
        case QEvent::MouseButtonRelease:
            // A release before 700 ms stops the timer, and the box handles it as a normal click.
            hold_->stop();
            if (heldOpen_) {
                heldOpen_ = false;
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Events the filter does not swallow, and every event of other watched objects, go on to
    // TCheckBox.
    return TCheckBox::eventFilter(watched, event);
}

void TqIoBit::SetMustBeOn(int must)
{
    // Only values from mustOff to mustWarnOn are taken as they are; any other number becomes
    // mustDoC.
    must_ = must >= mustOff && must <= mustWarnOn ? TeMust(must) : mustDoC;
}

// None of these four flags is cached: each read and write goes to the driver for bitNr_.
bool TqIoBit::Inverted() const { return IoDriver().GetBitInverted(bitNr_) != 0; }
void TqIoBit::SetInverted(bool v) { IoDriver().SetBitInverted(bitNr_, IoBool(v)); }
bool TqIoBit::Simulated() const { return IoDriver().GetBitSimulated(bitNr_) != 0; }
void TqIoBit::SetSimulated(bool v) { IoDriver().SetBitSimulated(bitNr_, IoBool(v)); }
bool TqIoBit::Value() const { return IoDriver().GetBit(bitNr_) != 0; }
void TqIoBit::SetValue(bool v) { IoDriver().SetBit(bitNr_, IoBool(v)); }

void TqIoBit::SetHWInterrupt(bool v)
{
    // The flag is kept even when the driver cannot set an interrupt on this bit, so the definition
    // text still carries it.
    hwIrq_ = v;
    if (IoDriver().PossibleBitHWIRQ(bitNr_))
        IoDriver().SetBitHWIRQ(bitNr_, IoBool(v));
}

void TqIoBit::SetFilter(int code)
{
    // Codes are 0..9; a negative one means no filter.
    filter_ = code < 0 ? 0 : code > 9 ? 9 : code;
    IoDriver().SetBitInputDFilter(bitNr_, filter_);
}

QString TqIoBit::GetFlagsText() const { return BitFlagsText(Inverted(), must_, filter_, hwIrq_); }

QString TqIoBit::GetDefinition() const
{
    return FormatBitDefinition(bitNr_, GetOrigName(), Inverted(), must_, filter_, hwIrq_);
}

QString TqIoBit::GetLinkName() const { return IoDriver().BitLinkName(bitNr_); }

// The position name, untranslated, wins over the caption name whenever posIndex_ points into
// PosNames.
QString TqIoBit::GetOrigName() const
{
    if (posIndex_ >= 0 && bits_ && posIndex_ < bits_->PosNames().size())
        return bits_->PosNames().at(posIndex_);
    return name_;
}

QString TqIoBit::GetDisplayName() const
{
    // Same choice as GetOrigName, but the position name is translated, e.g. "7 " followed by the
    // translated text.
    if (posIndex_ >= 0 && bits_ && posIndex_ < bits_->PosNames().size())
        return GetNrText() + QLatin1Char(' ')
               + QCoreApplication::translate("TqIoBits", qPrintable(bits_->PosNames().at(posIndex_)));
    return GetNrText() + QLatin1Char(' ') + name_;
}

void TqIoBit::SetCaption(const QString &name)
{
    name_ = name;
    TCheckBox::SetCaption(GetNrText() + QLatin1Char(' ') + name);
}

bool TqIoBit::IsNamed(const QString &text) const
{
    // The comparison is with the untranslated original name, so a translated caption does not
    // change what matches.
    const QString name = BitNamePart(text);
    // An unnamed bit is found by its number, never by an empty name.
    return !name.isEmpty() && name == GetOrigName();
}

void TqIoBit::TrBitCaption()
{
    if (posIndex_ >= 0 && bits_ && posIndex_ < bits_->PosNames().size())
        SetCaption(QCoreApplication::translate("TqIoBits", qPrintable(bits_->PosNames().at(posIndex_))));
    UpdateHint();
}

void TqIoBit::UpdateHint()
{
    // A bit without a position shows only its definition; otherwise the hint is the display name,
    // the definition, " -> " and the driver's link name.
    if (posIndex_ < 0)
        SetHint(GetDefinition());
    else
        SetHint(GetDisplayName() + QLatin1Char(' ') + GetDefinition() + QStringLiteral(" -> ") + GetLinkName());
}

void TqIoBit::ApplyDefinition(const TIoBitDef &def)
{
    // posIndex_ must be set first so that TrBitCaption can replace def.name with the translated
    // position name. The hint is rebuilt there only after all the flags are set.
    posIndex_ = def.posIndex;
    SetCaption(def.name);
    SetInverted(def.inverted);
    SetMustBeOn(def.must);
    SetFilter(def.filter);
    SetHWInterrupt(def.hwIrq);
    TrBitCaption();
    // mustOn and mustWaitOn write the bit on; every other normal state, mustWarnOn included,
    // writes it off.
    IoDriver().SetBit(bitNr_, IoBool(must_ == mustOn || must_ == mustWaitOn));
}

// SetChecked, unlike an operator click, does not emit UserToggled, so the driver is not written.
void TqIoBit::ShowChecked(bool on) { SetChecked(on); }

int TqIoBit::CheckState() const
{
    // Returns mustDoC when the box agrees with the normal state and the normal state itself when
    // it does not, with mustWarnOn reported as mustOn. Example: with mustOff and the box checked,
    // the result is mustOff.
    const bool on = Checked();
    switch (must_) {
    case mustDoC: return mustDoC;
    case mustOn:
    case mustWarnOn: return on ? mustDoC : mustOn;
    case mustOff: return on ? mustOff : mustDoC;
    case mustWaitOn: return on ? mustDoC : mustWaitOn;
    case mustWaitOff: return on ? mustWaitOff : mustDoC;
    }
    return mustDoC;
}

int TqIoBit::ShowState(QString *report)
{
    const int code = CheckState();
    // The inner box paints over the control's colour: it gets the same colour.
    if (IsWaitState(code)) {
        SetColor(clYellow);
        Box()->setStyleSheet(QStringLiteral("QCheckBox { background-color: #ffff00; }"));
    } else if (IsErrorState(code)) {
        SetColor(clRed);
        Box()->setStyleSheet(QStringLiteral("QCheckBox { background-color: #ff5050; }"));
        if (report)
            *report += GetNrText() + QLatin1Char(' ');
    } else {
        // A fine state returns to the parent's colour and drops the inner box's style sheet.
        SetParentColor(true);
        Box()->setStyleSheet(QString());
    }
    return code;
}
