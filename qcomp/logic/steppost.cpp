#include "logic/steppost.h"

#include "logic/msgdialogs.h"
#include "logic/postmsgs.h"
#include "logic/stepprogram.h"
#include "toolkit/prompt.h"

#include <QStringList>

std::unique_ptr<TStepBasic> TStepPost::Create() const
{
    return std::make_unique<TStepPost>();
}

QString TStepPost::Text() const
{
    std::lock_guard lock(textLock_);
    return text_;
}

void TStepPost::SetText(const QString &text)
{
    std::lock_guard lock(textLock_);
    text_ = text;
}

QString TStepPost::GetParamText() const
{
    if (!raw_.isEmpty())
        return raw_;
    TPostMsg entry;
    const bool found = PostMsgs().Find(MsgKey, &entry);
    // A key no window has registered (yet) keeps the name and text the line was read with.
    QString s = QString::number(MsgKey) + QLatin1Char(' ') + (found ? entry.Name : readName_) + QLatin1Char(';') +
                QString::number(WParam) + QLatin1Char(';') + QString::number(LParam);
    if (found ? entry.HasText : readWithText_)
        s += QLatin1Char(';') + Text();
    return s;
}

namespace {

// A number field of the line: truncated, 0 when unreadable.
qint64 Truncated(const QString &field)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    if (!ok || !(v == v) || v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return qint64(v);
}

// Whether a number field that is a number lies within [low, high]; a field that is no number
// reads as 0 and fits.
bool FieldFits(const QString &field, double low, double high)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    return !ok || (v >= low && v <= high);
}

bool IsNumberOrEmpty(const QString &field)
{
    bool ok = false;
    field.trimmed().toDouble(&ok);
    return ok || field.trimmed().isEmpty();
}

} // namespace

void TStepPost::SetParamText(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(';'));
    const QString head = f.value(0).trimmed();
    // A W beyond 16 bits or an L beyond 32 would post another number than the line says: the
    // line is kept as written, said once, and posts nothing. A field that is no number reads
    // as 0, and that is said.
    raw_.clear();
    if (!FieldFits(f.value(1), 0, 65535) || !FieldFits(f.value(2), -2147483648.0, 2147483647.0)) {
        raw_ = text;
        if (Steps)
            Say(QStringLiteral("Post (line %1): \"%2\": W must be 0..65535 and L a 32-bit number; kept as "
                               "written, the step posts nothing")
                    .arg(Line + 1)
                    .arg(text));
    } else if (Steps && (!IsNumberOrEmpty(f.value(1)) || !IsNumberOrEmpty(f.value(2)))) {
        Say(QStringLiteral("Post (line %1): \"%2\": W or L is no number, read as 0").arg(Line + 1).arg(text));
    }
    MsgKey = head.section(QLatin1Char(' '), 0, 0).toInt();
    readName_ = head.section(QLatin1Char(' '), 1).trimmed();
    readWithText_ = f.size() > 3;
    WParam = quint16(Truncated(f.value(1)));
    LParam = qint32(Truncated(f.value(2)));
    // A text may hold ";" itself: everything after the third separator is the text.
    SetText(f.size() > 3 ? f.mid(3).join(QLatin1Char(';')) : QString());
}

int TStepPost::Execute(TStepContext &context)
{
    TPostMsg entry;
    if (!raw_.isEmpty() || !PostMsgs().Find(MsgKey, &entry))
        return NextLine();
    QString text;
    if (entry.WithValue) {
        const double v = context.Program ? context.Program->PopNumber() : 0.0;
        SetText(QStringLiteral("Value = ") + QString::number(v, 'f', 3));
        text = Text();
    } else if (entry.HasText) {
        text = Text();
    }
    PostMessage(entry.Target, entry.Msg, WParam, LParam, text);
    return NextLine();
}

bool TStepPost::Ask()
{
    RegisterMsgPrompts();
    TPromptRequest r;
    r.kind = QStringLiteral("post");
    r.title = QStringLiteral("Select message to post");
    QStringList items;
    QVariantList hasText;
    for (const TPostMsg &e : PostMsgs().Entries()) {
        items << QString::number(e.Key) + QLatin1Char(' ') + e.Name;
        hasText << e.HasText;
    }
    r.values.insert(QStringLiteral("items"), items);
    r.values.insert(QStringLiteral("hastext"), hasText);
    r.values.insert(QStringLiteral("key"), MsgKey);
    r.values.insert(QStringLiteral("w"), int(WParam));
    r.values.insert(QStringLiteral("l"), LParam);
    r.values.insert(QStringLiteral("text"), Text());
    r.buttons = {mrOk, mrCancel};
    const TPromptAnswer a = Prompts().Ask(r);
    if (a.result != mrOk)
        return false;
    const QVariantMap v = a.value.toMap();
    MsgKey = v.value(QStringLiteral("key"), MsgKey).toInt();
    TPostMsg chosen;
    if (PostMsgs().Find(MsgKey, &chosen)) {
        readName_ = chosen.Name;
        readWithText_ = chosen.HasText;
    }
    WParam = quint16(Truncated(v.value(QStringLiteral("w"), int(WParam)).toString()));
    LParam = qint32(Truncated(v.value(QStringLiteral("l"), LParam).toString()));
    SetText(v.value(QStringLiteral("text"), Text()).toString());
    raw_.clear();
    return true;
}
