/*
 * Reads and writes the parameter steps' text "group;name;value;flags", finds the named parameter
 * in its group, and runs the steps on the program's thread. SetParamText first puts every field
 * back to its default, then reads the fields, looks the group up by name and calls Resolve, which
 * stores the parameter's pointer, index and decimals. At run time Current finds the value object
 * again by group and index and checks its name, Usable adds the check on the value, and the
 * commands act only on what these return. Each failure is reported once through reported_, until
 * Succeeded or a new text resets it.
 */
#include "logic/steppara.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "dialogs/numtext.h"
#include "logic/allsteps.h"
#include "logic/paradialogs.h"
#include "logic/stepcounter.h"
#include "logic/stepprogram.h"
#include "params/params.h"

namespace {

const QString kPop = QStringLiteral("Pop");

// The value field: "Pop", a number, or empty (0). False when it is none of them.
bool ReadValueField(const QString &field, bool *pop, double *value)
{
    // The field is trimmed, so " Pop " counts as Pop; a value that IniToFloat reads but that is
    // infinite or NaN is refused.
    const QString f = field.trimmed();
    *pop = f == kPop;
    *value = 0.0;
    if (*pop || f.isEmpty())
        return true;
    bool ok = false;
    *value = IniToFloat(f, 0.0, &ok);
    return ok && std::isfinite(*value);
}

// The flags field: "N" and "R" in any order. False for any other letter.
bool ReadFlags(const QString &field, quint8 *noRepeat, quint8 *noRead)
{
    *noRepeat = 0;
    *noRead = 0;
    // An empty field gives no flags and true; a repeated letter is accepted, so "NN" means the
    // same as "N".
    for (const QChar ch : field.trimmed()) {
        if (ch == QLatin1Char('N'))
            *noRepeat = 1;
        else if (ch == QLatin1Char('R'))
            *noRead = 1;
        else
            return false;
    }
    return true;
}

TParamList *GroupList(int group)
{
    // Both a negative group and a set that At does not find give nullptr instead of a list.
    TParams *set = group >= 0 ? AllParams().At(group) : nullptr;
    return set ? set->Params() : nullptr;
}

} // namespace

int ParaBitNumber(double value)
{
    if (!std::isfinite(value))
        return -1;
    // The value is clamped before the cast so that it fits qint64, and the double remainder maps
    // negatives into 0..31: -1 gives ((-1 % 32) + 32) % 32 = 31, 33 gives 1, and 2.5 rounds to 2.
    const double r = std::clamp(RoundHalfEven(value), -1e15, 1e15);
    const qint64 n = qint64(r);
    return int(((n % 32) + 32) % 32);
}

// --- TStepPara

QString TStepPara::ExtraExplanation() const
{
    const TParamValue *p = Current();
    return p ? p->Expl() : QString();
}

QString TStepPara::GroupName() const
{
    // An unknown group gives the name as the text wrote it; a known one gives the set's form name,
    // or the text's name when At finds no set.
    if (GroupIndex < 0)
        return groupName_;
    const TParams *set = AllParams().At(GroupIndex);
    return set ? set->FormName() : groupName_;
}

QString TStepPara::GetParamText() const
{
    // An unreadable or unresolved line is written back exactly as read, so loading and saving a
    // file leaves it unchanged.
    if (!readable_ || GroupIndex < 0)
        return raw_;
    // When every field is at its default and there is no raw text, the result is an empty text
    // instead of "<group 0>;;0".
    if (GroupIndex == 0 && ParamName.isEmpty() && !Pop && GetValue() == 0 && !NoRepeat && !NoRead && raw_.isEmpty())
        return QString(); // the empty step
    QString text = GroupName() + QLatin1Char(';') + ParamName + QLatin1Char(';') +
                   (Pop ? kPop : FloatToIni(GetValue(), ParamDecimals));
    // The separator and the flags are written only when a flag is set, so a text with no flags
    // ends after its value.
    if (NoRepeat || NoRead) {
        text += QLatin1Char(';');
        if (NoRepeat)
            text += QLatin1Char('N');
        if (NoRead)
            text += QLatin1Char('R');
    }
    return text;
}

void TStepPara::SetParamText(const QString &text)
{
    // Every field is reset before reading, so nothing of the previous text survives a text that
    // fails part way; an empty text stays the empty step on group 0.
    reported_.Reset();
    raw_ = text;
    readable_ = true;
    Param = nullptr;
    ParamIndex = -1;
    ParamDecimals = 5;
    GroupIndex = 0;
    groupName_.clear();
    ParamName.clear();
    Pop = false;
    Value.store(0.0);
    NoRepeat = NoRead = 0;
    if (text.isEmpty())
        return;

    // Missing fields come from value() as empty strings, so "Line;Speed" reads as the value 0 with
    // no flags.
    const QStringList f = text.split(QLatin1Char(';'));
    groupName_ = f.at(0);
    bool pop = false;
    double value = 0.0;
    quint8 noRepeat = 0, noRead = 0;
    QString problem;
    // Only the first problem found is kept, and the fields below are stored even when there is a
    // problem.
    if (f.size() > 4)
        problem = QStringLiteral("\"%1\" is not understood").arg(f.mid(4).join(QLatin1Char(';')));
    else if (!ReadValueField(f.value(2), &pop, &value))
        problem = QStringLiteral("the value \"%1\" is no number").arg(f.value(2).trimmed());
    else if (!ReadFlags(f.value(3), &noRepeat, &noRead))
        problem = QStringLiteral("the flags \"%1\" are not N or R").arg(f.value(3));
    ParamName = f.value(1);
    Pop = pop;
    Value.store(value);
    NoRepeat = noRepeat;
    NoRead = noRead;
    // A name that no group has gives -1: the step stays unresolved and GetParamText returns raw_.
    GroupIndex = AllParams().IndexOf(groupName_);
    // An unreadable text skips Resolve, so Param stays nullptr and every command does nothing.
    if (!problem.isEmpty()) {
        readable_ = false;
        Report(QStringLiteral("%1: %2 (line %3 \"%4\"): kept as written, the step does nothing")
                   .arg(CommandName(), problem).arg(Line + 1).arg(text));
        return;
    }
    Resolve(true);
}

bool TStepPara::Resolve(bool messages)
{
    Param = nullptr;
    ParamIndex = -1;
    ParamDecimals = 5;
    // An index that no set has any more fails in the same way as -1.
    if (GroupIndex < 0 || !AllParams().At(GroupIndex)) {
        if (messages)
            Say(QStringLiteral("Illegal parameter group ") + GroupName());
        return false;
    }
    const TParamList *list = GroupList(GroupIndex);
    // The index may be -1 here; only a non-null result from Param counts as found.
    const int index = list ? list->IndexOf(ParamName) : -1;
    TParamValue *p = list ? list->Param(index) : nullptr;
    if (!p) {
        // An empty name is not reported, so the empty step fails to resolve without a message.
        if (messages && !ParamName.isEmpty())
            Say(QStringLiteral("Illegal param name: ") + ParamName);
        return false;
    }
    Param = p;
    ParamIndex = index;
    ParamDecimals = p->Des();
    return true;
}

TParamValue *TStepPara::Current() const
{
    if (!Param || !readable_)
        return nullptr;
    // Found again by place: a set that loaded its list anew has other value objects.
    const TParamList *list = GroupList(GroupIndex);
    // If the parameter at that index has another name, the result is nullptr, so the step acts on
    // nothing instead of on a different parameter.
    TParamValue *p = list ? list->Param(ParamIndex) : nullptr;
    return p && p->Name() == ParamName ? p : nullptr;
}

TParamValue *TStepPara::Usable(const TStepContext &c)
{
    // The parameter is checked before the value, so a missing parameter is reported first.
    TParamValue *p = Current();
    if (!p) {
        Report(QStringLiteral("%1 (line %2): \"%3\" names no parameter: nothing done")
                   .arg(CommandName()).arg(Line + 1).arg(GetParamText()));
        return nullptr;
    }
    if (!std::isfinite(c.Value)) {
        Report(QStringLiteral("%1 (line %2): the value is no number: nothing done").arg(CommandName()).arg(Line + 1));
        return nullptr;
    }
    return p;
}

void TStepPara::Report(const QString &text)
{
    reported_.Say(*this, text);
}

// The base operation reaches no device and returns the OK text, so ExecuteWrite counts it as a
// success.
QString TStepPara::Operate(TStepContext &) { return TParamValue::WriteOkText(); }

QString TStepPara::WriteValue(TParamValue *p, double x)
{
    QString message;
    // The write is read back unless "R" is set; any message the device call sets becomes the
    // status.
    p->WriteToDevice(message, x, !NoRead);
    return message;
}

int TStepPara::ExecuteWrite(TStepContext &c)
{
    if (!Usable(c)) {
        c.Cond = false;
        return NextLine();
    }
    const QString status = Operate(c);
    // Only the exact OK text counts as success; an empty status, given when there is no parameter,
    // is reported as "not written".
    c.Cond = status == TParamValue::WriteOkText();
    if (c.Cond) {
        Succeeded();
        return NextLine();
    }
    Report(QStringLiteral("%1 (line %2) %3: %4%5")
               .arg(CommandName()).arg(Line + 1).arg(GroupName() + QLatin1Char('.') + ParamName,
                                                      status.isEmpty() ? QStringLiteral("not written") : status,
                                                      NoRepeat ? QString() : QStringLiteral(", tried again")));
    // Returning Line keeps the program on this step, so the write is tried again on the next pass;
    // with "N" the program moves on with Cond false.
    return NoRepeat ? NextLine() : Line;
}

bool TStepPara::Ask()
{
    TParaAnswer a;
    a.group = GroupIndex;
    a.name = ParamName;
    a.value = GetValue();
    a.pop = Pop;
    a.noRepeat = NoRepeat;
    a.noRead = NoRead;
    if (!AskPara(CommandName(), a))
        return false;
    GroupIndex = a.group;
    // groupName_ takes the chosen group's current name, so texts and messages use it.
    groupName_ = GroupName();
    ParamName = a.name;
    Pop = a.pop;
    NoRepeat = a.noRepeat ? 1 : 0;
    NoRead = a.noRead ? 1 : 0;
    readable_ = true;
    reported_.Reset();
    // raw_ is cleared so that GetParamText builds the text from the chosen fields instead of the
    // old line.
    raw_.clear();
    // Resolve runs without messages; if the choice does not resolve, Param stays null and the step
    // does nothing when it runs.
    Resolve(false);
    SetValue(a.value);
    return true;
}

// --- the commands

std::unique_ptr<TStepBasic> TStepParaSave::Create() const { return std::make_unique<TStepParaSave>(); }
std::unique_ptr<TStepBasic> TStepParaWrite::Create() const { return std::make_unique<TStepParaWrite>(); }
std::unique_ptr<TStepBasic> TStepParaRead::Create() const { return std::make_unique<TStepParaRead>(); }
std::unique_ptr<TStepBasic> TStepParaSetBits::Create() const { return std::make_unique<TStepParaSetBits>(); }
std::unique_ptr<TStepBasic> TStepParaResetBits::Create() const { return std::make_unique<TStepParaResetBits>(); }
std::unique_ptr<TStepBasic> TStepParaCondIsBitsSet::Create() const { return std::make_unique<TStepParaCondIsBitsSet>(); }
std::unique_ptr<TStepBasic> TStepParaCondIsBitsReset::Create() const { return std::make_unique<TStepParaCondIsBitsReset>(); }

int TStepParaSave::Execute(TStepContext &c)
{
    TParamValue *p = Current();
    if (!p) {
        // ParaSave does not use c.Value, so it tests Current itself and calls Usable only for its
        // report.
        Usable(c); // says why, once
        c.Cond = false;
        return NextLine();
    }
    QString message;
    // With "R" only the device's enter command runs; otherwise the value file is written first,
    // the device save runs only if that succeeded, and both fill the same message.
    if (NoRead)
        c.Cond = p->DeviceEnter(message);
    else
        c.Cond = p->SaveToIni(message) && p->SaveToDevice(message);
    if (c.Cond)
        Succeeded();
    else
        Report(QStringLiteral("%1 (line %2) %3: %4")
                   .arg(CommandName()).arg(Line + 1).arg(GroupName() + QLatin1Char('.') + ParamName, message));
    // A failed save is never tried again: the program always moves on.
    return NextLine();
}

QString TStepParaWrite::Operate(TStepContext &c)
{
    TParamValue *p = Current();
    return p ? WriteValue(p, c.Value) : QString();
}

QString TStepParaSetBits::Operate(TStepContext &c)
{
    TParamValue *p = Current();
    if (!p)
        return QString();
    // ExecuteWrite has already refused a value that is no number, so bit lies in 0..31 and the
    // shift below stays within qint64.
    const int bit = ParaBitNumber(c.Value);
    // The current value is rounded and clamped before the cast; for example 5 (binary 101) with
    // bit 1 set becomes 7, and with bit 0 cleared becomes 4.
    const qint64 now = qint64(std::clamp(RoundHalfEven(p->Value()), -9e18, 9e18));
    const qint64 mask = qint64(1) << bit;
    const qint64 changed = BitOn() ? (now | mask) : (now & ~mask);
    return WriteValue(p, double(changed));
}

int TStepParaRead::Execute(TStepContext &c)
{
    TParamValue *p = Usable(c);
    if (!p) {
        c.Cond = false;
        return NextLine();
    }
    QString message;
    // Read sets message only when it fails; p->Value() is pushed in both cases, so a failed read
    // pushes the last known value.
    p->Read(message);
    const double value = p->Value();
    // Without a program there is no stack, so nothing is pushed.
    if (c.Program)
        c.Program->PushNumber(value);
    if (!message.isEmpty()) {
        c.Cond = false;
        Report(QStringLiteral("%1 (line %2) %3: %4; the last value %5 was pushed")
                   .arg(CommandName()).arg(Line + 1).arg(GroupName() + QLatin1Char('.') + ParamName, message)
                   .arg(FloatToIni(value, ParamDecimals)));
        return NextLine();
    }
    Succeeded();
    // The comparison uses an absolute tolerance: a read of 2.50005 against 2.5 is true, 2.5002 is
    // false.
    c.Cond = std::fabs(value - c.Value) < 0.0001;
    return NextLine();
}

bool TStepParaCondIsBitsSet::Test(TStepContext &c)
{
    // An unreadable text gives false, but a readable text whose parameter is not found gives true,
    // so only the second case lets the program pass.
    if (!Readable())
        return false;
    if (!Current())
        return true; // an unknown parameter does not hold the program
    TParamValue *p = Usable(c);
    if (!p)
        return false;
    QString message;
    p->Read(message);
    if (!message.isEmpty()) {
        Report(QStringLiteral("%1 (line %2) %3: %4")
                   .arg(CommandName()).arg(Line + 1).arg(GroupName() + QLatin1Char('.') + ParamName, message));
        return false;
    }
    Succeeded();
    // Usable has refused a value that is no number, so ParaBitNumber cannot return -1 here.
    return p->TestBit(ParaBitNumber(c.Value)) == WantSet();
}
