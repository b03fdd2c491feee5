/*
 * Implements the keypad as two TNumberEntry operands and an optional pending operator. b_ is the
 * number being edited, and a_ holds the first operand once an operator is pressed. Update
 * recomputes result_ after each edit, so Over, Under and CanAccept judge what the entry shows. An
 * entry moves between Fresh, Empty, Integer and Decimals and keeps typed digits as strings until
 * Value reads them. Operators chain left to right with no precedence, and each new one folds in
 * the pending one through CalcResult.
 */
#include "dialogs/keypad.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "dialogs/numtext.h"
#include "dialogs/texttools.h"

namespace {

// More whole digits than a double holds exactly are not taken.
constexpr int kMaxWholeDigits = 15;
// Limits at or beyond ±1e300 count as none, and UpperText and LowerText return empty for them.
constexpr double kNoLimit = 1e300;

} // namespace

// ---------------------------------------------------------------------------------------------
// TNumberEntry

void TNumberEntry::SetDecimals(int minimum, int maximum)
{
    // Negative counts become 0, and the maximum is raised to the minimum if it is lower: (4, 2)
    // gives 4 and 4.
    minDecimals_ = std::max(0, minimum);
    maxDecimals_ = std::max(minDecimals_, maximum);
}

void TNumberEntry::SetFresh(double value)
{
    if (!std::isfinite(value))
        value = 0;
    state_ = Fresh;
    sign_ = value < 0 ? -1 : 1;
    fresh_ = std::fabs(value);
    int_.clear();
    frac_.clear();
}

void TNumberEntry::Clear()
{
    state_ = Empty;
    sign_ = 1;
    fresh_ = 0;
    int_.clear();
    frac_.clear();
}

void TNumberEntry::StartTyping()
{
    // The given value goes; a minus typed before the first digit stays.
    if (state_ == Fresh && fresh_ != 0)
        sign_ = 1;
    fresh_ = 0;
    int_.clear();
    frac_.clear();
    state_ = Integer;
}

void TNumberEntry::Digit(int digit)
{
    if (digit < 0 || digit > 9)
        return;
    if (state_ == Fresh || state_ == Empty)
        StartTyping();
    const QChar c = QChar(u'0' + digit);
    // In the whole part, a 0 before any other digit is dropped and digits past 15 are ignored.
    // After the point, zeros are kept, so 0.05 can be typed.
    if (state_ == Integer) {
        if (int_.isEmpty() && digit == 0)
            return; // no leading zeros: still 0
        if (int_.size() < kMaxWholeDigits)
            int_ += c;
    } else if (frac_.size() < maxDecimals_) {
        frac_ += c;
    }
}

void TNumberEntry::Point()
{
    // A second point does nothing, and so does any point when no decimals are allowed. From Fresh
    // or Empty it starts a new number shown as "0.".
    if (state_ == Decimals || maxDecimals_ == 0)
        return;
    if (state_ != Integer)
        StartTyping();
    state_ = Decimals;
}

bool TNumberEntry::Backspace()
{
    switch (state_) {
    case Fresh: {
        // The value becomes editable with the decimals it needs, as if it had been typed.
        const int decimals = std::min(DecimalsNeeded(fresh_), maxDecimals_);
        // For example, a fresh 12.5 with one decimal gives "12.5": int_ "12", frac_ "5" and state
        // Decimals. This backspace removes no digit.
        const QString digits = FloatToIni(fresh_, decimals);
        const int dot = int(digits.indexOf(QLatin1Char('.')));
        int_ = dot < 0 ? digits : digits.left(dot);
        frac_ = dot < 0 ? QString() : digits.mid(dot + 1);
        if (int_ == QLatin1String("0"))
            int_.clear();
        fresh_ = 0;
        state_ = frac_.isEmpty() ? Integer : Decimals;
        return true;
    }
    case Decimals:
        if (frac_.isEmpty())
            state_ = Integer;
        else
            frac_.chop(1);
        return true;
    case Integer:
        int_.chop(1);
        if (int_.isEmpty())
            state_ = Empty;
        return true;
    case Empty:
        if (sign_ < 0) {
            sign_ = 1;
            return true;
        }
        return false;
    }
    return false;
}

void TNumberEntry::ChangeSign() { sign_ = -sign_; }

double TNumberEntry::Value() const
{
    double magnitude = 0;
    switch (state_) {
    case Fresh: magnitude = fresh_; break;
    case Empty: return 0;
    case Integer:
    case Decimals: {
        // Typed digits are joined in C form, so int_ "" and frac_ "05" read as 0.05 whatever the
        // operator's locale.
        const QString text = (int_.isEmpty() ? QStringLiteral("0") : int_) + QLatin1Char('.') + frac_;
        magnitude = text.toDouble();
        break;
    }
    }
    return magnitude == 0 ? 0.0 : sign_ * magnitude;
}

QString TNumberEntry::Text() const
{
    const QLocale loc;
    const QString minus = sign_ < 0 ? QStringLiteral("-") : QString();
    switch (state_) {
    case Fresh: {
        // A fresh value shows with between the minimum and maximum decimals. On a fresh zero the
        // minus is added by hand, because Value returns plain 0.
        const int decimals = std::clamp(DecimalsNeeded(fresh_), minDecimals_, maxDecimals_);
        return (fresh_ == 0 ? minus : QString()) + FloatToDisplay(Value(), decimals);
    }
    case Empty: return minus;
    case Integer:
    case Decimals: {
        // Whole digits are grouped by the locale (15 digits fit a long long). In Decimals the text
        // ends with the locale's point right after it is typed.
        QString text = minus + (int_.isEmpty() ? QStringLiteral("0") : loc.toString(int_.toLongLong()));
        if (state_ == Decimals)
            text += loc.decimalPoint() + frac_;
        return text;
    }
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// TKeypad

void TKeypad::Start(double value, int decimals, double upper, double lower)
{
    if (!std::isfinite(value))
        value = 0;
    // Negative decimals become 0, and NaN limits mean none. Reversed limits are swapped, so upper
    // 0 and lower 10 give the range 0 to 10.
    decimals_ = std::max(0, decimals);
    upper_ = std::isnan(upper) ? kNoLimit : upper;
    lower_ = std::isnan(lower) ? -kNoLimit : lower;
    if (lower_ > upper_)
        std::swap(lower_, upper_); // a range given backwards is still that range
    start_ = value;
    InitOrig();
}

void TKeypad::InitOrig()
{
    // The first operand shows at most three decimals but keeps its full value for the result.
    a_.SetDecimals(0, 3);
    a_.SetFresh(0);
    // A fresh value shows at least the decimals asked for; typing takes up to six.
    b_.SetDecimals(std::min(decimals_, 6), 6);
    b_.SetFresh(start_);
    op_ = QChar();
    Update();
}

void TKeypad::Update()
{
    const double b = b_.Value();
    if (op_.isNull()) {
        result_ = b;
        return;
    }
    const double a = a_.Value();
    switch (op_.unicode()) {
    case u'+': result_ = a + b; break;
    case u'-': result_ = a - b; break;
    case u'x': result_ = a * b; break;
    // Dividing by zero, including by an empty second operand, leaves the first operand. Elsewhere
    // an empty operand counts as 0, so "7 x" with nothing typed yields 0.
    case u'/': result_ = b != 0 ? a / b : a; break;
    default: result_ = b; break;
    }
}

void TKeypad::Number(int digit)
{
    b_.Digit(digit);
    Update();
}

void TKeypad::Decimal()
{
    b_.Point();
    Update();
}

void TKeypad::BS()
{
    // For "12 +" with b_ empty: b_ takes 12 as a fresh value, the first Backspace turns it into
    // typed "12" and the second takes back the 2.
    if (!b_.Backspace() && !op_.isNull()) {
        // Nothing left to take back: the operator goes and the first operand is edited again.
        b_.SetFresh(a_.Value());
        b_.Backspace();
        b_.Backspace();
        a_.SetFresh(0);
        op_ = QChar();
    }
    Update();
}

void TKeypad::ChangeSign()
{
    b_.ChangeSign();
    Update();
}

void TKeypad::Oper(QChar op)
{
    if (op == QLatin1Char('*') || op == QLatin1Char('X'))
        op = QLatin1Char('x');
    if (op != QLatin1Char('+') && op != QLatin1Char('-') && op != QLatin1Char('x') && op != QLatin1Char('/'))
        return;
    // The b_ cleared by the previous operator is Empty with text "". A pending minus makes its
    // text "-", and then the operator chains instead.
    if (!op_.isNull() && b_.IsEmpty() && b_.Text().isEmpty()) {
        // A second operator before any digit corrects the first one.
        op_ = op;
        Update();
        return;
    }
    // For example, "2 + 3 x" first folds to 5, and 5 becomes the first operand of x.
    if (!op_.isNull())
        CalcResult();
    a_.SetFresh(b_.Value());
    b_.Clear();
    op_ = op;
    Update();
}

void TKeypad::CalcResult()
{
    Update();
    // The result becomes a fresh entry, so the next digit starts a new number. SetFresh turns a
    // non-finite result into 0.
    b_.SetFresh(result_);
    a_.SetFresh(0);
    op_ = QChar();
    Update();
}

void TKeypad::SetStrVal(const QString &text)
{
    bool ok = false;
    // Unparsable text changes nothing. A pending operator stays, so the value becomes its second
    // operand.
    const double v = DisplayToFloat(text, 0, &ok);
    if (!ok)
        return;
    b_.SetFresh(v);
    Update();
}

void TKeypad::Spin(int delta)
{
    // The sum is stored as a fresh value, so a digit typed next replaces it rather than adding to
    // it.
    b_.SetFresh(b_.Value() + delta);
    Update();
}

void TKeypad::RemoveLimit(bool upper)
{
    if (upper)
        upper_ = kNoLimit;
    else
        lower_ = -kNoLimit;
}

bool TKeypad::Key(const QString &key)
{
    if (key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() < 128) {
        Number(key.at(0).digitValue());
        return true;
    }
    if (key == QLatin1String(".") || key == QLatin1String(","))
        Decimal();
    else if (key == QLatin1String("<=") || key == QLatin1String("\b"))
        BS();
    else if (key == QLatin1String("+/-"))
        ChangeSign();
    else if (key == QLatin1String("="))
        CalcResult();
    else if (key.size() == 1 && QStringLiteral("+-xX*/").contains(key.at(0)))
        Oper(key.at(0));
    else
        return false;
    return true;
}

bool TKeypad::Over() const { return result_ > upper_; }
bool TKeypad::Under() const { return result_ < lower_; }
bool TKeypad::CanAccept() const { return std::isfinite(result_) && !Over() && !Under(); }

QString TKeypad::EntryText() const
{
    QString text = b_.Text();
    if (!op_.isNull())
        text = a_.Text() + QLatin1Char(' ') + op_ + QLatin1Char(' ') + text;
    // Every character becomes '*', spaces and operator included, so the length is kept.
    if (masked_)
        text.fill(QLatin1Char('*'));
    return text;
}

QString TKeypad::StartText() const { return FloatToDisplay(start_, decimals_); }

QString TKeypad::UpperText() const
{
    return std::fabs(upper_) >= kNoLimit ? QString() : FloatToDisplay(upper_, decimals_);
}

QString TKeypad::LowerText() const
{
    return std::fabs(lower_) >= kNoLimit ? QString() : FloatToDisplay(lower_, decimals_);
}
