#include "settings/editpanel.h"

#include <QByteArray>

namespace {

// The scramble key's fixed part; settings scrambled with another filler do not read back.
constexpr char kFiller[] = "Ilvo7100*settings*filler*cut-to-length*line*0123456789";
static_assert(sizeof(kFiller) - 1 == 54, "the filler is 54 characters long");

const QString kHexPrefix = QStringLiteral("hex:");

} // namespace

TEditPanel::TEditPanel(QObject *owner) : TCtrlPanel(owner), edit_(new TEdit(nullptr))
{
    edit_->setObjectName(QStringLiteral("Edit"));
    SetControl(edit_);
}

TEditPanel::~TEditPanel()
{
    // Here, not in the base: there AsString would no longer scramble and the password would
    // be stored as plain text.
    Ini()->FinalSave();
}

QString TEditPanel::Scramble(const QString &text, const QString &name)
{
    const QString key = name + QLatin1String(kFiller);
    QString out = text;
    for (int i = 0; i < out.size(); ++i) {
        // Past the end of the key it starts again, so long texts are scrambled whole.
        const ushort k = key[i % key.size()].unicode() & 0x3F;
        out[i] = QChar(ushort(out[i].unicode() ^ k));
    }
    return out;
}

QString TEditPanel::EncodePassword(const QString &password, const QString &name)
{
    return kHexPrefix + QString::fromLatin1(Scramble(password, name).toUtf8().toHex());
}

QString TEditPanel::DecodePassword(const QString &stored, const QString &name)
{
    if (stored.startsWith(kHexPrefix)) {
        const QString digits = stored.mid(kHexPrefix.size());
        bool hex = digits.size() % 2 == 0;
        for (QChar c : digits)
            hex = hex && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
        if (hex)
            return Scramble(QString::fromUtf8(QByteArray::fromHex(digits.toLatin1())), name);
    }
    return Scramble(stored, name);
}

QString TEditPanel::AsString() const
{
    const QString text = Text();
    return edit_->HasPasswordChar() ? EncodePassword(text, Name()) : text;
}

void TEditPanel::SetAsString(const QString &value)
{
    SetText(edit_->HasPasswordChar() ? DecodePassword(value, Name()) : value);
}
