/*
 * Keeps the numbers of the cut-sheet stack: each sheet's place relative to the stack front X, its
 * bottom height, and the front and length of the whole stack. AddSheet does all placing and
 * stacking. SetAsString and SetSheetHeight rebuild the stack by feeding stored sheets back through
 * AddSheet. Each change ends in Changed, which calls OnStackChange when it is set.
 */
#include "sim/sheetstack.h"

#include "dialogs/numtext.h"

#include <QStringList>

#include <algorithm>

namespace {

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

} // namespace

QString TaSheet::Text() const
{
    // The colour is printed as eight zero-padded hex digits, and toUpper capitalises them; the
    // fixed-point numbers contain no letters for it to change.
    return QStringLiteral("$%1,%2,%3")
        .arg(quint32(Color), 8, 16, QLatin1Char('0'))
        .arg(Num(x, 1), Num(Len, 1))
        .toUpper();
}

bool TaSheet::ReadText(const QString &text)
{
    const QStringList f = text.trimmed().split(QLatin1Char(','));
    if (f.size() < 3 || !f.at(0).startsWith(QLatin1Char('$')))
        return false;
    bool okColor = false, okX = false, okLen = false;
    const uint color = f.at(0).mid(1).toUInt(&okColor, 16);
    const double px = IniToFloat(f.at(1), 0.0, &okX);
    const double len = IniToFloat(f.at(2), 0.0, &okLen);
    // All three fields must read, so a half-readable piece never changes the sheet.
    if (!okColor || !okX || !okLen)
        return false;
    Color = int(color);
    x = px;
    Len = len;
    return true;
}

TSheetStackModel::TSheetStackModel() { Empty(); }

void TSheetStackModel::Changed()
{
    if (OnStackChange)
        OnStackChange();
}

bool TSheetStackModel::AddSheet(int color, double len, double x)
{
    if (NrOfSheets() >= kMaxSheets)
        return false;
    double planned;
    // The first sheet sets both the front and the length, and BoxHeight starts again from zero.
    if (IsEmpty()) {
        X = x;
        planned = len;
        BoxHeight = 0.0;
    } else {
        planned = Len;
    }
    TaSheet sheet;
    sheet.Color = color;
    sheet.Len = len;
    const double d = x - X;
    // A sheet behind the front stretches the length to its back end if needed. A sheet ahead of
    // the front pushes every sheet back by the gap and becomes the new front: with X 100 and Len
    // 1500, a 1000-long sheet at 50 gives d -50, old sheets +50, X 50 and Len max(1550, 1000) =
    // 1550.
    if (d >= 0) {
        sheet.x = d;
        planned = std::max(planned, d + len);
    } else {
        for (TaSheet &s : sheets_)
            s.x -= d;
        X = x;
        sheet.x = 0.0;
        planned = std::max(Len - d, len);
    }
    sheet.y = 0.0;
    // Searching from the top down, the first sheet that overlaps the new one's span carries it one
    // sheet height higher. Ends that only touch do not overlap, and a sheet that overlaps nothing
    // lies at y 0.
    for (auto it = sheets_.rbegin(); it != sheets_.rend(); ++it) {
        if (it->x + it->Len > sheet.x && it->x < sheet.x + len) {
            sheet.y = it->y + sheetHeight_;
            break;
        }
    }
    sheets_.push_back(sheet);
    hint_ = QStringLiteral("Last: %1, Total %2").arg(Num(len, 1)).arg(NrOfSheets());
    Len = planned;
    // The box keeps room for two sheet heights above the highest bottom.
    BoxHeight = std::max(BoxHeight, 2 * sheetHeight_ + sheet.y);
    Changed();
    return true;
}

std::optional<TaSheet> TSheetStackModel::RemoveTop()
{
    if (IsEmpty())
        return std::nullopt;
    const TaSheet top = sheets_.back();
    sheets_.pop_back();
    if (sheets_.empty()) {
        Empty();
        return top;
    }
    // The remaining sheets keep their places on the line: the stack's front moves to the
    // foremost of them and its length spans them.
    double smallest = sheets_.front().x;
    for (const TaSheet &s : sheets_)
        smallest = std::min(smallest, s.x);
    if (smallest > 0) {
        for (TaSheet &s : sheets_)
            s.x -= smallest;
        X += smallest;
    }
    double right = 0.0;
    for (const TaSheet &s : sheets_)
        right = std::max(right, s.x + s.Len);
    // Len becomes the farthest back end, so it shrinks when the removed sheet reached farthest.
    Len = right;
    Changed();
    return top;
}

void TSheetStackModel::Empty()
{
    sheets_.clear();
    // Also runs from the constructor, where OnStackChange is still empty.
    X = StartX;
    Len = 2000.0;
    BoxHeight = 100.0;
    hint_ = QStringLiteral("Empty Stack");
    Changed();
}

double TSheetStackModel::CentreOfGravity() const
{
    double total = 0.0, moment = 0.0;
    for (const TaSheet &s : sheets_) {
        total += s.Len;
        moment += s.Len * (s.Len / 2 + s.x);
    }
    // With X 100 and two 1000-long sheets at x 0 and 500, the moment is 1000·500 + 1000·1000 and
    // the total 2000, so the result is 100 + 750 = 850.
    return total > 0 ? X + moment / total : 0.0;
}

void TSheetStackModel::SetSheetHeight(double h)
{
    if (h == sheetHeight_)
        return;
    // The stack is written out and read back so that AddSheet recomputes every y with the new
    // height; X and each sheet's place travel through the text.
    const QString text = AsString();
    sheetHeight_ = h;
    sheets_.clear();
    SetAsString(text);
    Changed();
}

void TSheetStackModel::Move(double dx)
{
    if (IsEmpty())
        return;
    X += dx;
    // The stack empties once its back end has passed EmptyLimit or its front has passed
    // EmptyLimitR.
    if (X + Len < EmptyLimit || X > EmptyLimitR)
        Empty();
}

QString TSheetStackModel::AsString() const
{
    QString t = Num(X, 2) + QLatin1Char(',') + Num(Len, 2) + QStringLiteral(";|");
    for (const TaSheet &s : sheets_)
        t += s.Text() + QLatin1Char(';');
    return t + QLatin1Char('|');
}

void TSheetStackModel::SetAsString(const QString &text, int *skipped)
{
    int bad = 0;
    const QString head = text.section(QLatin1Char('|'), 0, 0);
    const QString body = text.section(QLatin1Char('|'), 1, 1);
    bool okX = false;
    // Only X is read from the head; the length is rebuilt by AddSheet.
    const double storedX = IniToFloat(head.section(QLatin1Char(','), 0, 0), X, &okX);
    sheets_.clear();
    X = StartX;
    // Each sheet goes back through AddSheet at its stored place relative to the stored front.
    const double base = okX ? storedX : StartX;
    for (const QString &piece : body.split(QLatin1Char(';'))) {
        if (piece.trimmed().isEmpty())
            continue;
        TaSheet s;
        if (!s.ReadText(piece) || !AddSheet(s.Color, s.Len, base + s.x))
            ++bad;
    }
    // The stored X replaces the front that AddSheet derived; an unreadable X keeps the derived
    // one.
    if (okX && !IsEmpty())
        X = storedX;
    // When no piece gives a sheet, the result is the default empty stack at StartX.
    if (IsEmpty())
        Empty();
    if (skipped)
        *skipped = bad;
    Changed();
}
