/*
 * Implements the press book: it derives stroke goals from the tile geometry and the press marks
 * the line model counts, books strokes and cuts as text rows and per-tool back-shrink statistics,
 * and corrects a tool's shrinks from a measured sheet. Every parameter change goes through
 * TakeParams, so tool-count logging and history trimming follow each one. NextPressGoal stores
 * cur_.Goal and SetBefore stores cur_.Before; RecordStroke then writes both into its row and
 * measures the back shrink as reading minus Before, so those calls must come first.
 */
#include "press/pressbook.h"

#include <algorithm>
#include <cmath>

#include "errors/commerror.h"
#include "errors/errorlog.h"
#include "sim/sheetmarks.h"
#include "toolkit/prompt.h"

namespace {

QString Num(double v, int decimals) { return QString::number(v, 'f', decimals); }

// The highest shrink a correction may suggest.
constexpr double kMaxShrink = 30;

} // namespace

TCommError *PressLog()
{
    // Registered on the first call only; the static's initialisation runs once even when several
    // threads call at the same time.
    static TCommError *type = [] {
        TCommError *t = nullptr;
        RegisterError(t, QStringLiteral("pr"), QStringLiteral("Press debug"), false, false, false);
        return t;
    }();
    return type;
}

// Every mark's text is kept, but only marks that are TPressMark become stroke marks with their
// tool and shrinks.
TPressLastSheet PressLastSheetFrom(const TSheetMarks &marks, double length)
{
    TPressLastSheet s;
    s.Length = length;
    for (int i = 0; i < marks.Count(); ++i) {
        const TSheetMark *m = marks.At(i);
        s.MarkTexts << m->Text();
        if (auto *p = dynamic_cast<const TPressMark *>(m))
            s.PressMarks.push_back({p->PressIndex, p->FrontShrink, p->BackShrink});
    }
    return s;
}

TPressBook::TPressBook(const TPressParams &p)
{
    TakeParams(p);
    ClearStatistics();
}

// The too-many-tools line is logged once for each stretch of parameters with too many tools;
// parameters back in range re-arm it.
void TPressBook::TakeParams(const TPressParams &p)
{
    geo_.SetParams(p);
    if (!geo_.TooManyTools()) {
        toolsLogged_ = false;
    } else if (!toolsLogged_) {
        toolsLogged_ = true;
        Log(QStringLiteral("Nr of tools %1: a line has at most 2 tools, 2 are used").arg(Num(p.NrPress, 0)));
    }
    // Fewer history lines than rows in use: the oldest rows go.
    const size_t lines = size_t(geo_.HistoryLines());
    if (history_.size() > lines)
        history_.erase(history_.begin(), history_.end() - std::ptrdiff_t(lines));
}

void TPressBook::SetParams(const TPressParams &p) { TakeParams(p); }

bool TPressBook::GeometryChanged(const TPressParams &p)
{
    // Compared before TakeParams, because afterwards geo_ already holds p and would always match.
    const bool changed = !geo_.Params().SameGeometry(p);
    TakeParams(p);
    if (changed)
        cur_.CorrectFrontEdge = 4;
    return changed;
}

// Index 0 (both tools at once) and 1 share tools_[0]; 2 and above use tools_[1].
const TPressToolStats &TPressBook::Tool(int index) const { return tools_[index >= 2 ? 1 : 0]; }
TPressToolStats &TPressBook::ToolRef(int index) { return tools_[index >= 2 ? 1 : 0]; }

bool TPressBook::LogWanted() const { return log_ || PressLog()->Active(); }

void TPressBook::Log(const QString &text) const
{
    if (log_)
        log_(text);
    else
        AddError(PressLog(), text);
}

// The measured back shrink replaces the configured one only outside a test run and for a tool from
// 1 to ToolCount.
double TPressBook::BackShrinkInUse(int index) const
{
    if (Params().UseLastBShrink && !testRun_ && index >= 1 && index <= geo_.ToolCount())
        return Tool(index).Last;
    return geo_.ToolBackShrink(index);
}

// The front shrink absorbs the gap between configured and measured back shrink, keeping front plus
// back at the configured sum: front 2, back 5, last measured 6 gives 1.
double TPressBook::FrontShrinkInUse(int index) const
{
    double f = geo_.ToolFrontShrink(index);
    if (Params().MoveToFShrink && !testRun_ && index >= 1 && index <= geo_.ToolCount())
        f += geo_.ToolBackShrink(index) - Tool(index).Last;
    return f;
}

// Goal is Pressed * TileLength + FEdge + front shrink: 2 pressed, tile 100, FEdge 10, shrink 3
// gives 213. It is converted to a cutter reading at the end.
double TPressBook::NextPressGoal(int &index, double length)
{
    index = 1;
    if (geo_.ToolCount() < 1)
        return kNoGoal;
    const TPressParams &p = Params();
    cur_.Pressed = line_->CountPressMarks();
    const int n = geo_.TileCount(length);
    if (n <= cur_.Pressed)
        return kNoGoal;
    if (geo_.PressUsed(1)) {
        cur_.Goal = cur_.Pressed * p.TileLength + p.FEdge + FrontShrinkInUse(1);
        if (geo_.ToolCount() >= 2 && geo_.PressUsed(2)) {
            // Both tools strike together when the second tile still lies on the sheet.
            const double t = cur_.Goal + p.TileLength + FrontShrinkInUse(2);
            // Both tools strike (index 0) only when the second tool's spot lies before the sheet
            // end and at least two tiles are still unpressed; the goal then is the second tool's
            // spot.
            if (t < length && n > cur_.Pressed + 1) {
                cur_.Goal = t;
                index = 0;
            }
        }
    } else if (geo_.ToolCount() < 2 || !geo_.PressUsed(2)) {
        return kNoGoal;
    } else {
        // With tool 1 unused, tool 2 strikes alone, one tile further on than tool 1 would.
        index = 2;
        cur_.Goal = cur_.Pressed * p.TileLength + p.TileLength + p.FEdge + FrontShrinkInUse(2);
    }
    return line_->PressRelative(cur_.Goal);
}

// The count already includes the stroke just made, so tools 0 and 1 map to tile Pressed-1 and tool
// 2 to tile Pressed; no shrink is added.
double TPressBook::ExpectedPressPos(int index)
{
    cur_.Pressed = line_->CountPressMarks();
    const int p = index <= 1 ? cur_.Pressed - 1 : cur_.Pressed + index - 2;
    return line_->PressRelative(p * Params().TileLength + Params().FEdge);
}

QStringList TPressBook::HistoryHeadings()
{
    return {QStringLiteral("nr"),   QStringLiteral("n"),     QStringLiteral("Goal"),   QStringLiteral("Before"),
            QStringLiteral("After"), QStringLiteral("Back"), QStringLiteral("Inside"), QStringLiteral("Press")};
}

// Pads rows to kHistoryColumns and drops the oldest rows so that the new row fits within
// HistoryLines.
void TPressBook::AddRow(QStringList cells)
{
    while (cells.size() < kHistoryColumns)
        cells << QString();
    if (history_.size() >= size_t(geo_.HistoryLines()))
        history_.erase(history_.begin(), history_.end() - std::ptrdiff_t(geo_.HistoryLines() - 1));
    history_.push_back(std::move(cells));
}

double TPressBook::RecordStroke(bool ok, int index, double length, double reading)
{
    // A stroke of both tools (index 0) books nothing and returns 0.
    if (index < 1 || index > geo_.ToolCount())
        return 0;
    const int n = geo_.TileCount(length);
    cur_.Pressed = line_->CountPressMarks();
    // With 3 tiles and 3 marks counted, 3 < 4 holds: that stroke was the sheet's last, so its
    // length joins Inside.
    if (n < cur_.Pressed + 1 && ok)
        cur_.Inside += length; // the last tile of the sheet: the sheet is ready to be cut
    const double after = reading - FrontShrinkInUse(index) - BackShrinkInUse(index);
    const double back = reading - cur_.Before;

    // The row is written for bad strokes too, with "Bad" in the Before column; only the statistics
    // below skip them.
    QStringList row{Num(cur_.Pressed, 0),
                    QString::number(n),
                    Num(cur_.Goal, 1),
                    ok ? Num(cur_.Before, 1) : QStringLiteral("Bad"),
                    Num(reading, 1),
                    Num(back, 1),
                    Num(cur_.Inside, 1),
                    QString::number(index)};
    if (LogWanted())
        Log(QStringLiteral("Press: ") + row.join(u' '));
    AddRow(std::move(row));

    cur_.After = after;
    if (ok) {
        TPressToolStats &t = ToolRef(index);
        // Running mean: average 2.0 over 3 strokes plus a back of 3.0 gives (6 + 3) / 4 = 2.25.
        t.Avg = (t.Avg * t.Count + back) / (t.Count + 1);
        ++t.Count;
        t.Min = std::min(t.Min, back);
        t.Max = std::max(t.Max, back);
        t.Last = back;
    }
    return after;
}

double TPressBook::SheetCut(double cutReading, double length)
{
    const int n = geo_.TileCount(length);
    cur_.After -= length;
    // A cut row leaves nr and n blank and puts the length in the Goal column and the cut reading
    // in Before.
    AddRow({QString(), QString(), Num(length, 1), Num(cutReading, 1)});
    if (LogWanted())
        Log(QStringLiteral("Press-cut: ") + Num(length, 1) + u' ' + Num(cutReading, 1));
    cur_.Inside = std::max(0.0, cur_.Inside - length);
    // Only sheets of more than one tile update "Last cut" and the shrinks used on the last sheet.
    if (n > 1) {
        cur_.LastCut = cutReading;
        for (int i = 1; i <= 2; ++i) {
            ToolRef(i).LastFront = geo_.ToolFrontShrink(i);
            ToolRef(i).LastBack = geo_.ToolBackShrink(i);
        }
    }
    return 0;
}

bool TPressBook::MayShorten(double length)
{
    cur_.Pressed = line_->CountPressMarks();
    // A held cut mark allows any length; otherwise the new length must still hold at least as many
    // tiles as are already pressed.
    if (line_->HoldsCutMark())
        return true;
    const int n = geo_.TileCount(length);
    return n >= 0 && n >= cur_.Pressed;
}

bool TPressBook::AllTilesPressed(double length)
{
    cur_.Pressed = line_->CountPressMarks();
    return cur_.Pressed >= geo_.TileCount(length);
}

bool TPressBook::PressAtCut(int &index, double length, double cutReading, double tolPlus, double tolMinus)
{
    if (!Params().PressWhenCut)
        return false;
    const double g = NextPressGoal(index, length);
    // kNoGoal (1000000) lies outside the window for ordinary readings, so a sheet with no stroke
    // left gives false.
    return cutReading - tolMinus <= g && g <= cutReading + tolPlus;
}

void TPressBook::SetFrontCorrectionState(double v)
{
    // NaN becomes 0 and other values are clamped to 0..2; state 4 is set only by the geometry,
    // cutter-press and shrink changes.
    cur_.CorrectFrontEdge = std::isnan(v) ? 0.0 : std::max(0.0, std::min(v, 2.0));
}

double TPressBook::StartFrontCorrection()
{
    cur_.Pressed = 0;
    cur_.Inside = 0;
    cur_.After = 0;
    return FrontCorrectionPos();
}

void TPressBook::AcceptCutterPress(double value)
{
    TPressParams p = Params();
    p.CutPress = value;
    TakeParams(p);
    cur_.CorrectFrontEdge = 4;
}

void TPressBook::ClearStatistics()
{
    history_.clear();
    for (int i = 1; i <= 2; ++i) {
        TPressToolStats &t = ToolRef(i);
        t.Count = 0;
        // Min starts at 10000 so the first good stroke sets it.
        t.Min = 10000;
        t.Max = 0;
        t.Avg = 0;
        t.Last = geo_.ToolBackShrink(i);
    }
}

bool TPressBook::AdoptBackShrinks()
{
    ToolRef(1).Last = Params().BShrink;
    ToolRef(2).Last = Params().BShrink2;
    return geo_.ToolCount() > 0;
}

void TPressBook::SetLastSheet(TPressLastSheet sheet)
{
    last_ = std::move(sheet);
    for (TPressToolStats &t : tools_)
        t.LastN = 0;
    // Marks of tools the line no longer has are not counted in "Last n".
    for (const TPressSheetMark &m : last_.PressMarks)
        if (m.Tool >= 1 && m.Tool <= geo_.ToolCount())
            ++ToolRef(m.Tool).LastN;
}

QString TPressBook::LastSheetText() const
{
    QString text;
    for (const QString &m : last_.MarkTexts)
        text += m + u'\n';
    return text + QString::asprintf("Len: %3.2f", last_.Length);
}

TShrinkSuggestion TPressBook::SuggestShrinks(double error) const
{
    TShrinkSuggestion s;
    // Marks of both tools at once, or of tools the line no longer has, say nothing of a tool.
    std::array<int, 3> m{};
    std::array<double, 3> front{}, back{};
    int tool = 0;
    // The tool chosen is the highest valid tool among the marks; only its marks go into the mean.
    for (const TPressSheetMark &mark : last_.PressMarks) {
        if (mark.Tool < 1 || mark.Tool > geo_.ToolCount())
            continue;
        ++m[size_t(mark.Tool)];
        front[size_t(mark.Tool)] += mark.FrontShrink;
        back[size_t(mark.Tool)] += mark.BackShrink;
        tool = std::max(tool, mark.Tool);
    }
    // A suggestion needs that tool's statistics (Count above 0) and a finite error.
    if (tool == 0 || Tool(tool).Count == 0 || !std::isfinite(error))
        return s;
    const double count = m[size_t(tool)];
    s.Valid = true;
    s.Tool = tool;
    s.OldFront = tool == 1 ? Params().FShrink : Params().FShrink2;
    s.OldBack = tool == 1 ? Params().BShrink : Params().BShrink2;
    s.NewBack = Tool(tool).Avg;
    // Mean front+back minus the measured average minus the error spread over the marks: 4 marks
    // each 2+5, average 5.5, error 2 gives 7 - 5.5 - 0.5 = 1.0.
    s.NewFront = (front[size_t(tool)] + back[size_t(tool)]) / count - s.NewBack - error / count;
    s.Good = s.NewFront >= 0 && (s.NewBack >= 0 || Params().AllowNegativeBackShrink) && s.NewFront <= kMaxShrink
             && s.NewBack <= kMaxShrink;

    const QString blanks(42, u' ');
    s.Question = QStringLiteral("New shrinkage?") + u' '
                 + (geo_.ToolCount() > 1 ? QString::asprintf("Press number %d.", tool) : QString()) + blanks
                 + u'\n' + QStringLiteral("Old:") + u' ' + u'\t' + Num(s.OldFront, 3) + u'\t' + Num(s.OldBack, 3)
                 + u' ' + u'\n' + QStringLiteral("New:") + u' ' + u'\t' + Num(s.NewFront, 3) + u'\t'
                 + Num(s.NewBack, 3) + u'\n' + QStringLiteral("Diff:") + u' ' + u'\t'
                 + Num(s.NewFront - s.OldFront, 3) + u'\t' + Num(s.NewBack - s.OldBack, 3);
    s.NotGood = QStringLiteral("Suggested values:") + blanks + u'\n' + QStringLiteral("New:") + u' ' + u'\t'
                + Num(s.NewFront, 3) + QStringLiteral("   ") + Num(s.NewBack, 3) + u'\n'
                + QStringLiteral("are not good.  If you still want to use them, change them manually!");
    return s;
}

bool TPressBook::ApplyShrinks(const TShrinkSuggestion &s)
{
    if (!s.Valid || !s.Good)
        return false;
    TPressParams p = Params();
    (s.Tool == 1 ? p.FShrink : p.FShrink2) = s.NewFront;
    (s.Tool == 1 ? p.BShrink : p.BShrink2) = s.NewBack;
    TakeParams(p);
    // Last takes the new back shrink, so BackShrinkInUse starts from it.
    ToolRef(s.Tool).Last = s.NewBack;
    // A change above 0.1 in either shrink asks for a front correction.
    if (std::abs(s.NewBack - s.OldBack) > 0.1 || std::abs(s.NewFront - s.OldFront) > 0.1)
        cur_.CorrectFrontEdge = 4;
    return true;
}

bool TPressBook::CorrectByRealLength(double error)
{
    const TShrinkSuggestion s = SuggestShrinks(error);
    if (!s.Valid)
        return false;
    if (MessageDlg(s.Question, TPromptIcon::Warning, {mrOk, mrCancel}) != mrOk)
        return false;
    // A suggestion that is not good only shows NotGood and returns false whatever the answer.
    if (!s.Good) {
        MessageDlg(s.NotGood, TPromptIcon::Warning, {mrOk, mrCancel});
        return false;
    }
    return ApplyShrinks(s);
}
