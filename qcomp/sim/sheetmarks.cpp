/*
 * Turns sheet marks into text and back, and keeps a sheet's marks in a vector sorted by position.
 * MarkFromText picks the class from the first letter and lets that class read its own comma
 * fields. Each override calls its base first, so the position is always field 0. AddSorted is the
 * only way marks enter the list: it drops negative positions, and CutOff, TakeAll, SetAsString and
 * Reinsert all go through it, so the order holds after each of them.
 */
#include "sim/sheetmarks.h"

#include "dialogs/numtext.h"

#include <algorithm>
#include <cctype>

namespace {

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

// A field read as a number; missing or unreadable keeps `current`.
double ReadNum(const QStringList &fields, int i, double current)
{
    if (i >= fields.size())
        return current;
    bool ok = false;
    // The parsed value is used only when `ok` is set, so a field that fails to read keeps the old
    // value.
    const double v = IniToFloat(fields.at(i), current, &ok);
    return ok ? v : current;
}

int ReadInt(const QStringList &fields, int i, int current)
{
    const double v = ReadNum(fields, i, current);
    // Values outside the int range, and NaN, fail both comparisons and keep `current` instead of
    // overflowing the conversion; inside the range int() truncates toward zero, so "3.9" gives 3.
    return v >= -2147483647.0 && v <= 2147483647.0 ? int(v) : current;
}

} // namespace

// Each special character becomes % and two hex digits, so "A,7" is written "A%2C7" and the split
// on ',' in ReadFields keeps the id whole; '%' is escaped too, so a literal "%2C" inside an id is
// not decoded as a comma.
QString EscapeOrderId(const QString &id)
{
    QString out;
    out.reserve(id.size());
    for (QChar c : id) {
        switch (c.unicode()) {
        case '%': out += QStringLiteral("%25"); break;
        case ',': out += QStringLiteral("%2C"); break;
        case ';': out += QStringLiteral("%3B"); break;
        case '|': out += QStringLiteral("%7C"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeOrderId(const QString &text)
{
    // Text without '%' has nothing to undo and is returned as it is.
    if (!text.contains(QLatin1Char('%')))
        return text;
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; any other '%' is copied as it stands,
        // so "%2C" gives ',' while "%zz" stays "%zz".
        if (text.at(i) == QLatin1Char('%') && i + 2 < text.size() && isxdigit(text.at(i + 1).toLatin1())
            && isxdigit(text.at(i + 2).toLatin1())) {
            bool ok = false;
            const int code = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                // Skips the two digits just used; the loop's ++i then passes the '%' itself.
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

QString TSheetMark::Text() const { return Letter() + Num(Pos, 2); }

void TSheetMark::ReadFields(const QStringList &fields) { Pos = ReadNum(fields, 0, Pos); }

QString TPressMark::Text() const
{
    return TSheetMark::Text() + QLatin1Char(',') + QString::number(PressIndex) + QLatin1Char(',')
           + Num(FrontShrink, 3) + QLatin1Char(',') + Num(BackShrink, 3);
}

void TPressMark::ReadFields(const QStringList &fields)
{
    TSheetMark::ReadFields(fields);
    PressIndex = ReadInt(fields, 1, PressIndex);
    FrontShrink = ReadNum(fields, 2, FrontShrink);
    BackShrink = ReadNum(fields, 3, BackShrink);
}

QString TCutLikeSheetMark::Text() const
{
    QString t = TSheetMark::Text() + QLatin1Char(',') + EscapeOrderId(OrderId) + QLatin1Char(',')
                + QString::number(LineNr) + QLatin1Char(',') + Num(Len, 1);
    if (Starred)
        t += QStringLiteral(",*");
    return t;
}

void TCutLikeSheetMark::ReadFields(const QStringList &fields)
{
    TSheetMark::ReadFields(fields);
    // A present but empty id field is taken as an empty id; a missing field keeps the current one.
    if (fields.size() > 1)
        OrderId = UnescapeOrderId(fields.at(1));
    LineNr = ReadInt(fields, 2, LineNr);
    Len = ReadNum(fields, 3, Len);
    // Starred is only ever set here and never cleared, so reading into a starred mark without the
    // '*' leaves it starred.
    if (fields.size() > 4 && fields.at(4).trimmed() == QLatin1String("*"))
        Starred = true;
}

std::unique_ptr<TSheetMark> MarkFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return nullptr;
    std::unique_ptr<TSheetMark> m;
    switch (t.at(0).unicode()) {
    case 'C': m = std::make_unique<TCutMark>(); break;
    case 'F': m = std::make_unique<TPunch2Mark>(); break;
    case 'I': m = std::make_unique<TConfirmedCutMark>(); break;
    case 'M': m = std::make_unique<TSheetMark>(); break;
    case 'P': m = std::make_unique<TPressMark>(); break;
    case 'R': m = std::make_unique<TRearCutMark>(); break;
    case 'U': m = std::make_unique<TPressPunchMark>(); break;
    default: return nullptr;
    }
    // Everything after the letter is split on ',' and handed to the chosen class; an unknown
    // letter has already returned null before any reading.
    m->ReadFields(t.mid(1).split(QLatin1Char(',')));
    return m;
}

bool TSheetMarks::AddSorted(TMarkPtr mark)
{
    if (!mark || mark->Pos < 0)
        return false;
    // upper_bound places the new mark after every mark with the same position, so equal positions
    // stay in the order they were added.
    const auto at = std::upper_bound(marks_.begin(), marks_.end(), mark->Pos,
                                     [](double pos, const TMarkPtr &m) { return pos < m->Pos; });
    marks_.insert(at, std::move(mark));
    return true;
}

void TSheetMarks::CutOff(TSheetMarks *dest, double width, double d)
{
    // Marks at or before d + width leave with their positions unchanged, and only the kept ones
    // shift back by d. With d 1000 and width 5, a mark at 1015 is kept and becomes 15.
    std::vector<TMarkPtr> keep;
    keep.reserve(marks_.size());
    for (TMarkPtr &m : marks_) {
        if (m->Pos <= d + width) {
            // Without a destination the mark is not moved out; it is freed when `keep` replaces
            // marks_.
            if (dest)
                dest->AddSorted(std::move(m));
        } else {
            m->Pos -= d;
            keep.push_back(std::move(m));
        }
    }
    marks_ = std::move(keep);
}

void TSheetMarks::TakeAll(TSheetMarks &other)
{
    // Taking from itself would empty the list, so the method returns at once.
    if (&other == this)
        return;
    // The source is emptied first, and each mark then goes through AddSorted, so negative
    // positions are dropped and the merged list stays in order.
    std::vector<TMarkPtr> taken = std::move(other.marks_);
    other.marks_.clear();
    for (TMarkPtr &m : taken)
        AddSorted(std::move(m));
}

TSheetMarks::TMarkPtr TSheetMarks::Remove(const TSheetMark *mark)
{
    const auto it = std::find_if(marks_.begin(), marks_.end(), [&](const TMarkPtr &m) { return m.get() == mark; });
    if (it == marks_.end())
        return nullptr;
    TMarkPtr out = std::move(*it);
    marks_.erase(it);
    return out;
}

TConfirmedCutMark *TSheetMarks::Confirm(const TSheetMark *mark)
{
    const auto it = std::find_if(marks_.begin(), marks_.end(), [&](const TMarkPtr &m) { return m.get() == mark; });
    if (it == marks_.end())
        return nullptr;
    auto confirmed = std::make_unique<TConfirmedCutMark>();
    confirmed->Pos = (*it)->Pos;
    // A cut-like mark passes on its length, order and line; any other mark leaves the confirmed
    // mark with its defaults.
    if (const auto *cut = dynamic_cast<const TCutLikeSheetMark *>(it->get())) {
        confirmed->Len = cut->Len;
        confirmed->OrderId = cut->OrderId;
        confirmed->LineNr = cut->LineNr;
    }
    TConfirmedCutMark *result = confirmed.get();
    *it = std::move(confirmed); // same place: same position
    return result;
}

int TSheetMarks::CountLineSheets(const QString &orderId, int lineNr, double extra, double waste, double tolPlus,
                                 double tolMinus, double len) const
{
    // Counts marks of the order line whose length fits the tolerances and whose distance from the
    // previous cut-like mark, less that mark's waste and `extra`, also fits. With extra 0, waste
    // 5, len 1500 and tolerances 2, marks at 1500 and 3005 give spacings 1500 and 3005 - 1500 - 5
    // = 1500, so both count. The first mark is measured from 0 with no waste.
    int count = 0;
    double previous = 0.0;
    double previousWaste = 0.0;
    for (const TMarkPtr &m : marks_) {
        const auto *cut = dynamic_cast<const TCutLikeSheetMark *>(m.get());
        if (!cut)
            continue;
        if (cut->OrderId == orderId && cut->LineNr == lineNr && cut->Len >= len - tolMinus && cut->Len <= len + tolPlus) {
            const double spacing = cut->Pos - previous - previousWaste - extra;
            // Press punch marks widen the spacing window by 10000 on each side, so for them the
            // id, line and length decide almost alone.
            const double slack = m->Is<TPressPunchMark>() ? 10000.0 : 0.0;
            if (spacing >= cut->Len - tolMinus - slack && spacing <= cut->Len + tolPlus + slack)
                ++count;
        }
        // Every cut-like mark moves `previous`, including marks of other orders or lines.
        previous = cut->Pos;
        previousWaste = waste;
    }
    return count;
}

int TSheetMarks::CountCutMarks(const QString &orderId, double tolPlus, double tolMinus) const
{
    int count = 0;
    double previous = 0.0;
    for (const TMarkPtr &m : marks_) {
        // Only TCutMark and its subclasses pass this test; confirmed cut marks are skipped and do
        // not move `previous`.
        if (!m->Is<TCutMark>())
            continue;
        const auto *cut = static_cast<const TCutMark *>(m.get());
        const double spacing = cut->Pos - previous;
        if (cut->OrderId == orderId && spacing >= cut->Len - tolMinus && spacing <= cut->Len + tolPlus)
            ++count;
        previous = cut->Pos;
    }
    return count;
}

QString TSheetMarks::Text(const QString &separator) const
{
    QString t;
    for (const TMarkPtr &m : marks_)
        t += m->Text() + separator;
    return t;
}

void TSheetMarks::SetAsString(const QString &text, int *skipped)
{
    marks_.clear();
    int bad = 0;
    // Only the part before the first '|' is read, because AsString ends the list with one.
    const QString body = text.section(QLatin1Char('|'), 0, 0);
    for (const QString &piece : body.split(QLatin1Char(';'))) {
        if (piece.trimmed().isEmpty())
            continue;
        // A null mark (empty piece or unknown letter) and a negative position both count as
        // skipped.
        if (!AddSorted(MarkFromText(piece)))
            ++bad;
    }
    if (skipped)
        *skipped = bad;
}

void TSheetMarks::Reinsert(const TSheetMark *mark)
{
    if (TMarkPtr m = Remove(mark))
        AddSorted(std::move(m));
}

void TSheetMarks::KeepOrder()
{
    const auto byPos = [](const TMarkPtr &a, const TMarkPtr &b) { return a->Pos < b->Pos; };
    // The check skips the sort when ShiftFrom left the order intact; stable_sort keeps equal
    // positions in the order they were added.
    if (!std::is_sorted(marks_.begin(), marks_.end(), byPos))
        std::stable_sort(marks_.begin(), marks_.end(), byPos);
}
