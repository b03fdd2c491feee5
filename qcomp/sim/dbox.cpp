/*
 * Reads and writes the ";"-terminated text forms of points and boxes. Each field is consumed from
 * the front of a shared string, so a box's fields are read in sequence from one text. A number
 * that does not parse keeps the old value. A box turns off its own notifications while its parts
 * are read, then notifies once.
 */
#include "dbox.h"

#include "dialogs/numtext.h"

namespace {

// A number in the ini form, or `fallback` when it does not read.
double ReadNumber(const QString &text, double fallback)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : fallback;
}

QString Take(QString &text, QChar end)
{
    // Example: "1.00,2.00;3.00,4.00;" split at ";" returns "1.00,2.00" and leaves "3.00,4.00;".
    // With no separator, the whole rest is returned and text becomes empty.
    const int i = text.indexOf(end);
    QString head = i < 0 ? text : text.left(i);
    text = i < 0 ? QString() : text.mid(i + 1);
    return head;
}

} // namespace

QString TDPoint::AsString() const
{
    return QString::number(x_, 'f', 2) + QLatin1Char(',') + QString::number(y_, 'f', 2) + QLatin1Char(';');
}

void TDPoint::ReadText(QString &text)
{
    QString part = Take(text, QLatin1Char(';'));
    const QString xs = Take(part, QLatin1Char(','));
    x_ = ReadNumber(xs, x_);
    y_ = ReadNumber(part, y_);
    Changed();
}

TDBox::TDBox() : dp(20, 20)
{
    auto notify = [this] { Changed(); };
    p.SetOnChange(notify);
    dp.SetOnChange(notify);
    Origo.SetOnChange(notify);
}

// The reference offset counts half widths. Example: p.x 100, Origo.x 0, ldMid, dp.x 40 gives 100 −
// 20 = 80; ldRight subtracts the full 40.
double TDBox::Left() const { return p.x() - Origo.x() - int(OrigoRefX) * dp.x() / 2; }
double TDBox::Bottom() const { return p.y() - Origo.y() - int(OrigoRefY) * dp.y() / 2; }

QString TDBox::AsString() const
{
    return p.AsString() + dp.AsString() + Origo.AsString() + QString::number(int(OrigoRefX)) + QLatin1Char(',')
           + QString::number(int(OrigoRefY)) + QLatin1Char(';');
}

void TDBox::ReadText(QString &text)
{
    // Each point read calls Changed through the box's lambda, and notify_ gates that call. With it
    // off, reading p, dp and Origo raises one notification instead of three.
    const bool was = notify_;
    notify_ = false;
    p.ReadText(text);
    dp.ReadText(text);
    Origo.ReadText(text);
    QString refs = Take(text, QLatin1Char(';'));
    const QString rx = Take(refs, QLatin1Char(','));
    bool okx = false, oky = false;
    const int x = rx.trimmed().toInt(&okx);
    const int y = refs.trimmed().toInt(&oky);
    // An unreadable reference, or one outside 0–2, keeps the current value.
    if (okx && x >= 0 && x <= 2)
        OrigoRefX = TLinkDirX(x);
    if (oky && y >= 0 && y <= 2)
        OrigoRefY = TLinkDirY(y);
    notify_ = was;
    Changed();
}
