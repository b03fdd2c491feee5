// TPressBook: what the press window keeps and decides while sheets are pressed and cut, without
// a window: the current values ("Pressed", "Inside", "Goal", "Before", "After", "Last cut"),
// the next stroke and its tool, the shrinks in use, the history of strokes and cuts (rows of
// text a grid shows), the back-shrink statistics per tool, the last cut sheet with its stroke
// marks, the correction of the shrinks from a measured sheet and the front-correction state.
//
// The window owns one, gives it the parameters of its fields (SetParams at load,
// GeometryChanged after an operator's entry) and writes back what the book changes in them
// (Params() after AcceptCutterPress and CorrectByRealLength). The line model comes through
// TPressLine; log lines go to the "pr" error type unless a log function is given.
// GUI thread.
#pragma once

#include "press/pressgeometry.h"

#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class TCommError;
class TSheetMarks;

// What the press needs from the line model. The default is a line with nothing on it.
class TPressLine
{
public:
    virtual ~TPressLine() = default;
    // Press marks on the sheet now under work.
    virtual int CountPressMarks() const { return 0; }
    // Press encoder reading -> cutter encoder reading.
    virtual double PressRelative(double pressReading) const { return pressReading; }
    // Whether the model holds a cut mark for the sheet now under work.
    virtual bool HoldsCutMark() const { return false; }
};

// The back-shrink statistics of one tool (its frame on the "Statistic" tab).
struct TPressToolStats
{
    int Count = 0;      // "Count": strokes since the statistics were cleared
    double Min = 10000; // "Min."
    double Max = 0;     // "Max."
    double Avg = 0;     // "Avg."
    double Last = 0;    // "Last": last measured back shrink
    int LastN = 0;      // "Last n": tiles of the tool on the last sheet
    double LastFront = 0, LastBack = 0; // "Front", "Back": shrinks used on the last sheet
};

// The values of the groups "Current" and "Last Cut".
struct TPressCurrent
{
    int Pressed = 0;
    double Inside = 0, Goal = 0, Before = 0, After = 0, LastCut = 0;
    double CorrectFrontEdge = 0; // "Cor.fr.edge"
};

// One stroke mark of a cut sheet.
struct TPressSheetMark
{
    int Tool = 1;
    double FrontShrink = 0, BackShrink = 0;
};

// The last cut sheet: its length, its stroke marks and every mark's text form.
struct TPressLastSheet
{
    double Length = 0;
    std::vector<TPressSheetMark> PressMarks;
    QStringList MarkTexts;
};
TPressLastSheet PressLastSheetFrom(const TSheetMarks &marks, double length);

// A correction of a tool's shrinks from a measured test sheet.
struct TShrinkSuggestion
{
    bool Valid = false; // false: no stroke marks or statistics to work from
    int Tool = 0;
    double OldFront = 0, OldBack = 0, NewFront = 0, NewBack = 0;
    bool Good = false;  // within 0 to 30 (a negative back shrink only when allowed)
    QString Question;   // "New shrinkage?" ...
    QString NotGood;    // "Suggested values:" ...
};

// The "pr" error type (Press debug).
TCommError *PressLog();

class TPressBook
{
public:
    static constexpr double kNoGoal = 1000000;
    static constexpr int kHistoryColumns = 8;

    explicit TPressBook(const TPressParams &p = {});

    // The parameters as loaded (no front correction asked).
    void SetParams(const TPressParams &p);
    // The parameters after an operator's entry: a changed geometry value asks for a front
    // correction (state 4). True when it did.
    bool GeometryChanged(const TPressParams &p);
    const TPressParams &Params() const { return geo_.Params(); }
    const TPressGeometry &Geometry() const { return geo_; }

    void SetLine(TPressLine *line) { line_ = line ? line : &noLine_; }
    // Where log lines go (default: the "pr" error type).
    void SetLog(std::function<void(const QString &)> log) { log_ = std::move(log); }
    void SetTestRun(bool on) { testRun_ = on; }
    bool TestRun() const { return testRun_; }

    const TPressCurrent &Current() const { return cur_; }
    // Tool 1 or 2.
    const TPressToolStats &Tool(int index) const;

    // Shrinks to apply for a stroke of a tool (measured values when so chosen, never in a
    // test run).
    double BackShrinkInUse(int index) const;
    double FrontShrinkInUse(int index) const;

    // Cutter reading of the next stroke for a sheet of `length` and its tool in `index`;
    // kNoGoal when none.
    double NextPressGoal(int &index, double length);
    // Cutter reading at which the stroke just made belonged.
    double ExpectedPressPos(int index);
    // Press encoder reading when a stroke is commanded.
    void SetBefore(double reading) { cur_.Before = reading; }
    // Books a finished stroke (reading = press encoder after it); gives "After".
    double RecordStroke(bool ok, int index, double length, double reading);
    // Books a cut.
    double SheetCut(double cutReading, double length);
    // Whether the sheet under work may be given `length`.
    bool MayShorten(double length);
    bool AllTilesPressed(double length);
    // Whether a stroke belongs at the cut just made (and with which tool).
    bool PressAtCut(int &index, double length, double cutReading, double tolPlus, double tolMinus);

    // Front correction.
    int FrontCorrectionState() const { return int(cur_.CorrectFrontEdge); }
    void SetFrontCorrectionState(double v);
    double FrontCorrectionPos() const { return geo_.FrontCorrectionPos(); }
    double StartFrontCorrection();
    // OK to the cutter-press question: takes `value` as "Cutter-Press".
    void AcceptCutterPress(double value);

    // History and statistics.
    static QStringList HistoryHeadings();
    const std::vector<QStringList> &History() const { return history_; }
    void ClearStatistics();
    bool AdoptBackShrinks();

    // The last cut sheet.
    void SetLastSheet(TPressLastSheet sheet);
    int LastSheetPressCount() const { return int(last_.PressMarks.size()); }
    const TPressLastSheet &LastSheet() const { return last_; }
    // The "Last sheet" message: the marks one per line and the length.
    QString LastSheetText() const;

    // New shrinks from a test sheet (error = real length - last cut).
    TShrinkSuggestion SuggestShrinks(double error) const;
    // Applies a good suggestion to the tool's shrinks; true when it did.
    bool ApplyShrinks(const TShrinkSuggestion &s);
    // The whole correction with the operator's answers through the prompt service.
    bool CorrectByRealLength(double error);

private:
    void Log(const QString &text) const;
    bool LogWanted() const;
    void AddRow(QStringList cells);
    void TakeParams(const TPressParams &p);
    TPressToolStats &ToolRef(int index);

    TPressGeometry geo_;
    TPressLine noLine_;
    TPressLine *line_ = &noLine_;
    std::function<void(const QString &)> log_;
    bool testRun_ = false;
    bool toolsLogged_ = false;
    TPressCurrent cur_;
    std::array<TPressToolStats, 2> tools_;
    std::vector<QStringList> history_;
    TPressLastSheet last_;
};
