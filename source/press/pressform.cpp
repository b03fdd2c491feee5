/*
 * Builds the press parameter window and keeps its fields and the press book (book_) in step; the
 * book does the calculations and the window only shows them. Entered values go from the parameter
 * fields and check boxes through FieldParams() into book_.SetParams or book_.GeometryChanged. Book
 * results come back through ShowBook to the statistic fields, the two tool frames and the history
 * grid. TakeBookParams writes values the book has corrected back into the fields. The flags
 * loading_, writing_ and entering_ keep change handlers from feeding values back into the book
 * while fields are being loaded, written or typed in.
 */
#include "press/pressform.h"

#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "fields/counter.h"
#include "params/param.h"
#include "settings/checkboxini.h"
#include "settings/inisave.h"
#include "settings/stringgridini.h"
#include "toolkit/button.h"
#include "toolkit/graphics.h"
#include "toolkit/groupbox.h"
#include "toolkit/label.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/prompt.h"

namespace {

// Ini section shared by every saved field, grid and check box here, and passed on to both tool
// frames.
const QString kSection = QStringLiteral("Press");
// Rows a finger can pick one by one.
constexpr int kRowHeight = 44;
// Height of one field; rows are kRowHeight apart, which leaves a 4 px gap.
constexpr int kFieldHeight = 40;
// AddParam puts column c at left 8 + c * 320, with a field width of 310.
constexpr int kColumnWidth = 320;
// Millimetres to pixels in the drawing.
constexpr double kScale = 0.4;
// One heading row plus 29 history rows; ParamHistoryLen is capped at kGridRows - 1 so that it can
// never ask for more lines than the grid holds.
constexpr int kGridRows = 30;
// Heading columns past the end of TPressBook::HistoryHeadings() are left blank by ShowHistory.
constexpr int kGridColumns = 10;

} // namespace

// ---------------------------------------------------------------------------------------------
// TFPressShrinkParams

TFPressShrinkParams::TFPressShrinkParams(QObject *owner) : TPanel(owner) {}

// Stacks one read-only counter per tool statistic at kRowHeight pitch, registering each in fields_
// under its name so that Show can find it again. A "use press" box saved per tool goes in the next
// free row: after the 8 counters it sits at top 6 + 8 * 44 = 358.
void TFPressShrinkParams::Build(int tool, const QString &section)
{
    // decimals goes to SetDesim, so the counts show as whole numbers and the average shows 4
    // places.
    struct TDef { const char *name; const char *caption; const char *hint; int decimals; };
    const TDef defs[] = {
        {"N", QT_TR_NOOP("Count"), QT_TR_NOOP("Strokes counted since the statistics were cleared"), 0},
        {"MinShrk", QT_TR_NOOP("Min."), "", 3},
        {"MaxShrk", QT_TR_NOOP("Max."), "", 3},
        {"AvgShrk", QT_TR_NOOP("Avg."), "", 4},
        {"LastBShrink", QT_TR_NOOP("Last"), QT_TR_NOOP("Last measured back shrink"), 3},
        {"LastN", QT_TR_NOOP("Last n"), QT_TR_NOOP("Tiles pressed to last sheet"), 0},
        {"LastFront", QT_TR_NOOP("Front"), QT_TR_NOOP("Last used front shrink"), 3},
        {"LastBack", QT_TR_NOOP("Back"), QT_TR_NOOP("Last used back shrink"), 3},
    };
    int row = 0;
    for (const TDef &d : defs) {
        auto *f = new TCounter(this);
        f->SetName(QLatin1String(d.name));
        f->SetParentControl(this);
        f->SetCaption(tr(d.caption));
        // The Min, Max and Avg entries have an empty hint, so they get no tooltip.
        if (*d.hint)
            f->SetHint(tr(d.hint));
        f->SetLabelWidth(80);
        f->SetBounds(6, 6 + row * kRowHeight, 190, kFieldHeight);
        f->SetDesim(d.decimals);
        // Show looks fields up by this same name, so the names in defs and in Show must agree.
        fields_.insert(QLatin1String(d.name), f);
        ++row;
    }
    usePress_ = new TCheckBoxIni(this);
    usePress_->SetName(QStringLiteral("CBUsePress"));
    usePress_->SetParentControl(this);
    // Tool 1 gets the caption "Use press 1"; any other tool number gets just "2".
    usePress_->SetCaption(tool == 1 ? tr("Use press 1") : QStringLiteral("2"));
    usePress_->SetHint(tr("Is press used in patch run"));
    usePress_->SetBounds(6, 6 + row * kRowHeight, 190, kFieldHeight);
    // Checked is set before Load, so it is the state the box has if Load sets nothing.
    usePress_->SetChecked(true);
    usePress_->Ini()->SetIniSection(section);
    // The tool number in the save name keeps the two frames' boxes apart inside the one section,
    // e.g. "FPressShrinkParams1.CBUsePress" and "FPressShrinkParams2.CBUsePress".
    usePress_->Ini()->SetSaveName(QStringLiteral("FPressShrinkParams%1.CBUsePress").arg(tool));
    usePress_->Ini()->Load();
}

// Only stores the three pointers; nothing is created, connected or taken over here.
void TFPressShrinkParams::Bind(TqParam *frontShrink, TqParam *backShrink, TPanel *press)
{
    front_ = frontShrink;
    back_ = backShrink;
    press_ = press;
}

// Pairs each counter name with its statistic. A name missing from fields_ gives a null pointer
// from value() and is skipped, so Show does nothing before Build has run.
void TFPressShrinkParams::Show(const TPressToolStats &s)
{
    const std::pair<const char *, double> values[] = {
        {"N", s.Count},         {"MinShrk", s.Min},      {"MaxShrk", s.Max},         {"AvgShrk", s.Avg},
        {"LastBShrink", s.Last}, {"LastN", s.LastN},     {"LastFront", s.LastFront}, {"LastBack", s.LastBack},
    };
    for (const auto &[name, v] : values)
        if (TCounter *f = fields_.value(QLatin1String(name)))
            f->ShowValue(v);
}

// ---------------------------------------------------------------------------------------------
// TPress

TPress::TPress(QObject *owner) : TForm(owner)
{
    SetCaption(tr("Press parameters"));
    SetBounds(40, 60, 1000, 680);

    // Pages are added in the order Press, Options, Statistic, History, and ShowPage indexes them 0
    // to 3 in that order.
    pages_ = new TPageControl(this);
    pages_->SetName(QStringLiteral("PageControl1"));
    pages_->SetParentControl(ClientWidget());
    pages_->SetAlign(alClient);

    // "Press": the drawing above the geometry.
    TTabSheet *press = AddPage("TabPress", tr("Press"));
    // The drawing has to exist before top is computed; with its 8 px top and 230 px height, top is
    // 8 + 230 + 8 = 246.
    BuildDrawing(press);
    const int top = drawing_->Top() + drawing_->Height() + 8;
    // AddParam sets tops from the page top; this lambda moves them below the drawing, so row 2
    // lands at 246 + 2 * 44 = 334.
    auto geometry = [&](int column, int row, const char *name, const char *caption, const char *hint, double value,
                        double min, double max, int decimals, int tag) {
        TqParam *p = AddParam(press, column, row, name, tr(caption), tr(hint), value, min, max, decimals, tag);
        p->SetTop(top + row * kRowHeight);
        return p;
    };
    // The last argument is the tag. A tag of 1 marks geometry that GeometryChanged reports through
    // book_.GeometryChanged; a tag of 0, as with ParamLastMin, only goes through SetParams.
    geometry(0, 0, "ParamTileLength", QT_TR_NOOP("Length"), QT_TR_NOOP("Length for the tile"), 350, 0.1, 10000, 1, 1);
    geometry(0, 1, "ParamLastMin", QT_TR_NOOP("Min"), QT_TR_NOOP("Min. length for the tile"), 300, 0, 100000, 1, 0);
    geometry(0, 2, "ParamLastMax", QT_TR_NOOP("Max"), QT_TR_NOOP("Max. length for the tile"), 400, 0, 100000, 1, 0);
    geometry(0, 3, "ParamFEdge", QT_TR_NOOP("Front Edge"), QT_TR_NOOP("Empty part before first press"), 20, 0, 100000,
             1, 1);
    geometry(0, 4, "ParamTileFrontLength", QT_TR_NOOP("Tile front length"),
             QT_TR_NOOP("How much is the difference infront edge from shortest place to farest place"), 23, -20, 400, 1,
             0);
    geometry(1, 0, "ParamFShrink", QT_TR_NOOP("Front Shrink"),
             QT_TR_NOOP("Front shrinkage = how much material is taken front side"), 11, 0, 400, 3, 1);
    geometry(1, 1, "ParamBShrink", QT_TR_NOOP("Back Shrink"),
             QT_TR_NOOP("Back shrinkage = how much material is taken back side of the press"), 3, -400, 400, 3, 1);
    geometry(1, 2, "ParamBackWarn", QT_TR_NOOP("Back Warn."),
             QT_TR_NOOP("How much back shrinkage is allowed to change before warning"), 1, 0, 400, 3, 0);
    geometry(1, 3, "ParamFShrink2", QT_TR_NOOP("Front Sh2"),
             QT_TR_NOOP("Front shrinkage = how much material is taken front side"), 11, 0, 400, 3, 1);
    geometry(1, 4, "ParamBShrink2", QT_TR_NOOP("Back Sh2"),
             QT_TR_NOOP("Back shrinkage = how much material is taken back side of the press"), 3, -400, 400, 3, 1);
    geometry(2, 0, "ParamCutPress", QT_TR_NOOP("Cutter-Press"), QT_TR_NOOP("Distance between Cutter and press"), 350,
             -3000, 100000, 2, 1);
    geometry(2, 1, "ParamNrPress", QT_TR_NOOP("Nr of tools"),
             QT_TR_NOOP("Number of press tools on the line, 0 = streight line"), 1, 0, 100000, 0, 1);
    geometry(2, 2, "ParamFrontCorExtra", QT_TR_NOOP("Front cor. extra"),
             QT_TR_NOOP("Front cor. dist = Cutter-Press + this"), 80, 0, 100000, 1, 0);

    // "Options": tolerances and the two groups of boxes.
    TTabSheet *options = AddPage("TabOptions", tr("Options"));
    // These two take rows 0 and 1 at the default tops of 8 and 52, above both groups.
    AddParam(options, 0, 0, "ParamCutPressTolerance", tr("Cut-Press tolerance"),
             tr("How close should last press position to be the cut position"), 0.1, 0, 100000, 2, 0);
    AddParam(options, 0, 1, "ParamProblemShrinkTolerance", tr("Shrink to cutter tol."),
             tr("Tolerance of the shrink back to cutter check, below 0 = no check"), 3, -20, 400, 1, 0);
    auto *cutGroup = new TGroupBox(this);
    cutGroup->SetName(QStringLiteral("GroupBoxCutPress"));
    cutGroup->SetParentControl(options);
    cutGroup->SetCaption(tr("Cutting and pressing same time"));
    // The group starts below the two rows at 8 + 88 + 8 = 104. Its height of 4 * 44 + 64 = 240
    // fits three boxes and the two-line warning label.
    cutGroup->SetBounds(8, 8 + 2 * kRowHeight + 8, 420, 4 * kRowHeight + 64);
    AddBox(cutGroup, 0, "CheckBoxPressWhenCut", tr("Press while cutting"), QString());
    AddBox(cutGroup, 1, "CheckBoxCutWhenPress", tr("Cut while pressing"), tr("First press, then cut."));
    AddBox(cutGroup, 2, "CheckBoxAutomaticCutterPress", tr("Auto cutter-press"),
           tr("Change automatically cutter-press value when needed"));
    labelPressCut_ = new TLabel(this);
    labelPressCut_->SetName(QStringLiteral("LabelPressCut"));
    labelPressCut_->SetParentControl(cutGroup);
    labelPressCut_->SetAutoSize(false);
    labelPressCut_->SetWordWrap(true);
    // Sits below the third box at 28 + 3 * 44 = 160. RunCutterPressCheck writes its warnings here,
    // and word wrap with two field heights gives them room for two lines.
    labelPressCut_->SetBounds(12, 28 + 3 * kRowHeight, 396, 2 * kFieldHeight);
    labelPressCut_->SetCaption(QString());
    labelPressCut_->Font()->SetColor(clRed);
    auto *followGroup = new TGroupBox(this);
    followGroup->SetName(QStringLiteral("GroupBoxFollowBackShrink"));
    followGroup->SetParentControl(options);
    followGroup->SetCaption(tr("Follow Back Shrink"));
    followGroup->SetBounds(444, 8 + 2 * kRowHeight + 8, 420, 3 * kRowHeight + 36);
    AddBox(followGroup, 0, "CBUseLastBShrink", tr("Use last"), QString());
    AddBox(followGroup, 1, "CBMoveToFShrink", tr("Move to front shrink"), QString());
    AddBox(followGroup, 2, "cbAllowNegativeBackShrink", tr("Allow negative back shrink"), QString());

    // "Statistic": the tool frames in "Back shrink", the current values and the last cut.
    TTabSheet *stats = AddPage("TabStatistic", tr("Statistic"));
    auto *shrinkGroup = new TGroupBox(this);
    shrinkGroup->SetName(QStringLiteral("GroupBoxBackShrink"));
    shrinkGroup->SetParentControl(stats);
    shrinkGroup->SetCaption(tr("Back shrink"));
    shrinkGroup->SetBounds(8, 8, 424, 9 * kRowHeight + 40);
    // The two frames sit side by side in the group, each 202 px wide, at left 8 and 214. Each
    // builds its own counters and its saved use-press box under kSection.
    for (int tool = 1; tool <= 2; ++tool) {
        auto *frame = new TFPressShrinkParams(this);
        frame->SetName(QStringLiteral("FPressShrinkParams%1").arg(tool));
        frame->SetParentControl(shrinkGroup);
        frame->SetBounds(8 + (tool - 1) * 206, 24, 202, 9 * kRowHeight + 8);
        frame->SetBevelOuter(TPanel::bvNone);
        frame->Build(tool, kSection);
        (tool == 1 ? frame1_ : frame2_) = frame;
    }
    auto *current = new TGroupBox(this);
    current->SetName(QStringLiteral("GroupBoxCurrent"));
    current->SetParentControl(stats);
    current->SetCaption(tr("Current"));
    current->SetBounds(444, 8, 260, 6 * kRowHeight + 36);
    // Unlike AddParam fields, these are not saved to the ini; ShowBook fills them from
    // book_.Current().
    AddCurrent(current, 0, "ParamPressed", tr("Pressed"), tr("Tiles pressed to current sheet"), 0);
    AddCurrent(current, 1, "ParamInside", tr("Inside"), tr("So much ready made material waiting to be cut"), 1);
    AddCurrent(current, 2, "ParamGoal", tr("Goal"), tr("Next place to press"), 1);
    AddCurrent(current, 3, "ParamBefore", tr("Before"), tr("Press reading when the stroke was commanded"), 1);
    AddCurrent(current, 4, "ParamAfter", tr("After"), tr("Press reading after the stroke less the shrinks"), 1);
    // The only current field an operator may set: AddCurrent limits it to 0..4 and forwards what
    // is set to the book.
    AddCurrent(current, 5, "ParamCorrectFrontEdge", tr("Cor.fr.edge"), tr("1 or 2 = must correct front edge"), 0);
    auto *lastCut = new TGroupBox(this);
    lastCut->SetName(QStringLiteral("GroupBoxLastCut"));
    lastCut->SetParentControl(stats);
    lastCut->SetCaption(tr("Last Cut"));
    lastCut->SetBounds(716, 8, 260, 2 * kRowHeight + 36);
    AddCurrent(lastCut, 0, "ParamLastCut", tr("Last cut"), tr("Cutter reading of the last cut"), 1);
    auto *lastSheet = new TButton(this);
    lastSheet->SetName(QStringLiteral("ButtonLastSheet"));
    lastSheet->SetParentControl(lastCut);
    lastSheet->SetCaption(tr("Last sheet"));
    lastSheet->SetBounds(8, 24 + kRowHeight, 140, kFieldHeight);
    // The text comes from the book at click time, so it shows the latest SetLastSheet.
    connect(lastSheet, &TControl::OnClick, this, [this](QObject *) { ShowMessage(book_.LastSheetText()); });

    // "History": strokes and cuts, newest last.
    TTabSheet *history = AddPage("TabHistory", tr("History"));
    // A grid of 30 rows with one fixed heading row; its height of 11 * 36 + 8 shows the heading
    // and 10 body rows at once.
    grid_ = new TStringGridIni(this);
    grid_->SetName(QStringLiteral("fr"));
    grid_->SetParentControl(history);
    grid_->SetBounds(8, 8, 960, 11 * 36 + 8);
    grid_->SetColCount(kGridColumns);
    grid_->SetRowCount(kGridRows);
    grid_->SetFixedCols(0);
    grid_->SetFixedRows(1);
    grid_->SetDefaultRowHeight(36);
    grid_->SetDefaultColWidth(90);
    grid_->Ini()->SetIniSection(kSection);
    // The upper bound of kGridRows - 1 = 29 keeps the history length within the grid's body rows.
    // The field goes below the grid at 8 + 396 + 16 = 420.
    AddParam(history, 0, 0, "ParamHistoryLen", tr("History lines"), tr("How many strokes and cuts the history keeps"),
             10, 1, kGridRows - 1, 0, 0)
        ->SetTop(8 + 11 * 36 + 16);
    auto *clear = new TButton(this);
    clear->SetName(QStringLiteral("ButtonClear"));
    clear->SetParentControl(history);
    clear->SetCaption(tr("Cl&ear"));
    // Right of the history-length field: 8 + 320 + 8 = 336.
    clear->SetBounds(8 + kColumnWidth + 8, 8 + 11 * 36 + 16, 120, kFieldHeight);
    connect(clear, &TControl::OnClick, this, [this](QObject *) { ClearStatistics(); });

    // OK and Cancel only close: every field takes effect when set.
    auto *bottom = new TPanel(this);
    // The loop below puts OK at left 8 and Cancel at 116, 108 px apart.
    bottom->SetName(QStringLiteral("PanelButtons"));
    bottom->SetParentControl(ClientWidget());
    bottom->SetAlign(alBottom);
    bottom->SetHeight(48);
    int left = 8;
    for (const auto &[name, caption] : {std::pair{"ButtonOK", tr("OK")}, std::pair{"ButtonCancel", tr("Cancel")}}) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(bottom);
        b->SetCaption(caption);
        b->SetBounds(left, 4, 100, kFieldHeight);
        left += 108;
        connect(b, &TControl::OnClick, this, [this](QObject *) { Close(); });
    }

    // Each time the form is shown, tool visibility is redone and, once loading is over, the
    // cutter-press check runs again.
    connect(this, &TForm::OnShow, this, [this](QObject *) { Redraw(false); });

    // Order matters. BindToolFrames needs the frames (Statistic page) and the SimuPress panels
    // (BuildDrawing), which now both exist. loading_ is cleared only after every field has loaded
    // from the ini, so change handlers fired by those loads return early. Redraw then runs the
    // first cutter-press check, and ClearStatistics fills every shown value from a cleared book.
    BindToolFrames();
    book_.SetParams(FieldParams());
    loading_ = false;
    Redraw(false);
    ClearStatistics();
}

TPress::~TPress() { DestroyComponents(); }

// Each call appends a tab, so page indexes follow the order of the calls.
TTabSheet *TPress::AddPage(const char *name, const QString &caption)
{
    auto *page = new TTabSheet(this);
    page->SetName(QLatin1String(name));
    page->SetParentControl(pages_);
    page->SetCaption(caption);
    return page;
}

// Creates a bounded, ini-saved parameter field, registers it in params_ for Param() lookups, and
// wires its three signals into the book.
TqParam *TPress::AddParam(QWidget *parent, int column, int row, const char *name, const QString &caption,
                          const QString &hint, double value, double min, double max, int decimals, int tag)
{
    auto *f = new TqParam(this);
    f->SetName(QLatin1String(name));
    f->SetParentControl(parent);
    f->SetCaption(caption);
    f->SetHint(hint);
    f->SetLabelWidth(170);
    // Column c is placed at 8 + c * 320 and is 310 px wide; row r is at 8 + r * 44.
    f->SetBounds(8 + column * kColumnWidth, 8 + row * kRowHeight, kColumnWidth - 10, kFieldHeight);
    f->SetMinValue(min);
    f->SetMaxValue(max);
    f->SetDesim(decimals);
    f->SetTag(tag);
    // The default is shown first and Load comes after it, so the default stands only if Load sets
    // nothing.
    f->ShowValue(value);
    f->Ini()->SetIniSection(kSection);
    f->Ini()->SetSaveName(QLatin1String(name));
    f->Ini()->Load();
    params_.insert(QLatin1String(name), f);
    // An operator's entry is taken at AfterSet, where it may ask for a front correction; any
    // other change of the value is taken at once.
    connect(f, &TqParam::AfterAsk, this, [this](QObject *sender, double &, bool &accept) {
        // An accepted entry marks its field as being entered, so the AfterChange it causes is
        // skipped and the value reaches the book only through AfterSet.
        if (accept)
            entering_ = sender;
    });
    connect(f, &TCounter::AfterChange, this, [this](QObject *sender, double &) {
        // While loading, while TakeBookParams writes, or for the field being entered, the book is
        // not told here, so values do not echo back into it.
        if (loading_ || writing_ || sender == entering_)
            return;
        book_.SetParams(FieldParams());
        Redraw(false);
        ShowBook();
    });
    connect(f, &TqParam::AfterSet, this, [this](QObject *sender, double &, bool &) {
        // Clears the mark before GeometryChanged, so later changes made by code to this field go
        // through AfterChange again.
        entering_ = nullptr;
        GeometryChanged(sender);
    });
    return f;
}

// Current fields are shown rather than saved: there is no ini and the range is ±1e9. They are
// still registered in params_, so ShowBook can reach them through Param().
TqParam *TPress::AddCurrent(QWidget *parent, int row, const char *name, const QString &caption, const QString &hint,
                            int decimals)
{
    auto *f = new TqParam(this);
    f->SetName(QLatin1String(name));
    f->SetParentControl(parent);
    f->SetCaption(caption);
    f->SetHint(hint);
    f->SetLabelWidth(110);
    f->SetBounds(8, 24 + row * kRowHeight, 240, kFieldHeight);
    f->SetMinValue(-1e9);
    f->SetMaxValue(1e9);
    f->SetDesim(decimals);
    params_.insert(QLatin1String(name), f);
    // Only this field narrows its range to 0..4 and reports values an operator sets to
    // SetFrontCorrectionState.
    if (qstrcmp(name, "ParamCorrectFrontEdge") == 0) {
        f->SetMinValue(0);
        f->SetMaxValue(4);
        connect(f, &TqParam::AfterSet, this, [this](QObject *, double &v, bool &) { SetFrontCorrectionState(v); });
    }
    return f;
}

// Creates an ini-saved check box, unchecked unless Load restores a state, and registers it in
// boxes_ for FieldParams.
TCheckBoxIni *TPress::AddBox(QWidget *parent, int row, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new TCheckBoxIni(this);
    b->SetName(QLatin1String(name));
    b->SetParentControl(parent);
    b->SetCaption(caption);
    b->SetHint(hint);
    b->SetBounds(12, 24 + row * kRowHeight, 396, kFieldHeight);
    b->SetChecked(false);
    b->Ini()->SetIniSection(kSection);
    b->Ini()->SetSaveName(QLatin1String(name));
    b->Ini()->Load();
    boxes_.insert(QLatin1String(name), b);
    // Worked out once per box and captured by value. Only the three cut-and-press boxes rerun the
    // cutter-press check when clicked; the others just update the book.
    const bool cutPress = qstrcmp(name, "CheckBoxPressWhenCut") == 0 || qstrcmp(name, "CheckBoxCutWhenPress") == 0
                          || qstrcmp(name, "CheckBoxAutomaticCutterPress") == 0;
    connect(b, &TControl::OnClick, this, [this, cutPress](QObject *) {
        if (loading_ || writing_)
            return;
        book_.SetParams(FieldParams());
        if (cutPress)
            RunCutterPressCheck();
    });
    return b;
}

// Takes a snapshot of every field into a TPressParams. A field that is not found keeps the
// struct's own default, so this can be called before all pages are built.
TPressParams TPress::FieldParams() const
{
    auto v = [this](const char *name, double def) {
        const TqParam *p = Param(QLatin1String(name));
        return p ? p->GetValue() : def;
    };
    auto on = [this](const char *name, bool def) {
        const TCheckBoxIni *b = Box(QLatin1String(name));
        return b ? b->Checked() : def;
    };
    TPressParams p;
    p.TileLength = v("ParamTileLength", p.TileLength);
    p.LastMin = v("ParamLastMin", p.LastMin);
    p.LastMax = v("ParamLastMax", p.LastMax);
    p.FEdge = v("ParamFEdge", p.FEdge);
    p.FShrink = v("ParamFShrink", p.FShrink);
    p.BShrink = v("ParamBShrink", p.BShrink);
    p.CutPress = v("ParamCutPress", p.CutPress);
    p.BackWarn = v("ParamBackWarn", p.BackWarn);
    p.NrPress = v("ParamNrPress", p.NrPress);
    p.FrontCorExtra = v("ParamFrontCorExtra", p.FrontCorExtra);
    p.CutPressTolerance = v("ParamCutPressTolerance", p.CutPressTolerance);
    p.FShrink2 = v("ParamFShrink2", p.FShrink2);
    p.BShrink2 = v("ParamBShrink2", p.BShrink2);
    p.ProblemShrinkTolerance = v("ParamProblemShrinkTolerance", p.ProblemShrinkTolerance);
    p.TileFrontLength = v("ParamTileFrontLength", p.TileFrontLength);
    p.HistoryLen = v("ParamHistoryLen", p.HistoryLen);
    p.PressWhenCut = on("CheckBoxPressWhenCut", p.PressWhenCut);
    p.CutWhenPress = on("CheckBoxCutWhenPress", p.CutWhenPress);
    p.AutomaticCutterPress = on("CheckBoxAutomaticCutterPress", p.AutomaticCutterPress);
    p.UseLastBShrink = on("CBUseLastBShrink", p.UseLastBShrink);
    p.MoveToFShrink = on("CBMoveToFShrink", p.MoveToFShrink);
    p.AllowNegativeBackShrink = on("cbAllowNegativeBackShrink", p.AllowNegativeBackShrink);
    // The frames are null until the Statistic page is built; until then the struct's UsePress
    // values stand.
    if (frame1_ && frame1_->UsePress())
        p.UsePress1 = frame1_->UsePress()->Checked();
    if (frame2_ && frame2_->UsePress())
        p.UsePress2 = frame2_->UsePress()->Checked();
    return p;
}

void TPress::LoadGeometry() { book_.SetParams(FieldParams()); }

// Gives each frame its shrink fields and press picture. It returns at once when frame1_ reports
// Bound(), which keeps the clicks below from being connected more than once.
void TPress::BindToolFrames()
{
    if (frame1_->Bound())
        return;
    frame1_->Bind(Param(QStringLiteral("ParamFShrink")), Param(QStringLiteral("ParamBShrink")),
                  qobject_cast<TPanel *>(parts_.value(QStringLiteral("SimuPress"))));
    frame2_->Bind(Param(QStringLiteral("ParamFShrink2")), Param(QStringLiteral("ParamBShrink2")),
                  qobject_cast<TPanel *>(parts_.value(QStringLiteral("SimuPress2"))));
    // Clicking a use-press box changes ToolCount-related params in the book, but it does not
    // redraw.
    for (TFPressShrinkParams *frame : {frame1_, frame2_})
        connect(frame->UsePress(), &TControl::OnClick, this, [this](QObject *) {
            if (!loading_ && !writing_)
                book_.SetParams(FieldParams());
        });
}

void TPress::GeometryChanged(QObject *sender)
{
    const auto *param = qobject_cast<TqParam *>(sender);
    // Tag 1 is set only on the geometry fields of the Press page; a sender that is not a TqParam
    // counts as non-geometry.
    const bool geometry = param && param->Tag() == 1;
    // The book compares with what it had before the entry, so it hears of it before the
    // drawing takes the new values.
    if (geometry)
        book_.GeometryChanged(FieldParams());
    else
        book_.SetParams(FieldParams());
    // Redraw(true) repaints every visible top-level window and reruns the cutter-press check.
    Redraw(true);
    ShowBook();
}

void TPress::CheckPressWhileCutting()
{
    // Skipped until construction has finished loading every field.
    if (!loading_)
        RunCutterPressCheck();
}

void TPress::RunCutterPressCheck()
{
    // Params are refreshed first, so the check sees the current field values.
    book_.SetParams(FieldParams());
    const TCutterPressCheck c = book_.Geometry().CheckCutterPress();
    switch (c.Action) {
    // Skip leaves the label as it stands; Clear and Show replace it.
    case TCutterPressCheck::Skip:
        return;
    case TCutterPressCheck::Clear:
        labelPressCut_->SetCaption(QString());
        return;
    case TCutterPressCheck::Show:
        labelPressCut_->SetCaption(c.Label);
        return;
    case TCutterPressCheck::Ask:
        // On OK the book takes the proposed cutter-press distance, and TakeBookParams copies it
        // into ParamCutPress and saves it. On Cancel the warning stays in the label.
        if (MessageDlg(c.Question, TPromptIcon::Warning, {mrOk, mrCancel}) == mrOk) {
            labelPressCut_->SetCaption(QString());
            book_.AcceptCutterPress(c.Proposed);
            TakeBookParams();
            ShowBook();
            // The new distance passes the check: this redraw asks no more.
            Redraw(true);
        } else {
            labelPressCut_->SetCaption(c.Label);
        }
        return;
    }
}

// Copies the five values the book may correct back into their fields. writing_ mutes the fields'
// change handlers, so the copy is not sent back to the book. Values that already match are neither
// set nor saved again.
void TPress::TakeBookParams()
{
    const TPressParams &p = book_.Params();
    const std::pair<const char *, double> values[] = {
        {"ParamCutPress", p.CutPress}, {"ParamFShrink", p.FShrink},   {"ParamBShrink", p.BShrink},
        {"ParamFShrink2", p.FShrink2}, {"ParamBShrink2", p.BShrink2},
    };
    writing_ = true;
    for (const auto &[name, v] : values) {
        TqParam *f = Param(QLatin1String(name));
        if (f && f->GetValue() != v) {
            f->SetValue(v);
            f->Ini()->Save();
        }
    }
    writing_ = false;
}

void TPress::ShowPage(int index)
{
    // The index is clamped into the page range, so with four pages 7 gives 3 and -1 gives 0.
    pages_->SetActivePageIndex(std::clamp(index, 0, pages_->PageCount() - 1));
    Show();
}

// Pushes the fields into the book (except while loading) and lays the drawing out from the book's
// params. It then shows tool frames and second-tool fields by ToolCount: with one tool, frame2_,
// ParamFShrink2 and ParamBShrink2 are hidden, and with zero tools both frames are hidden.
void TPress::Redraw(bool invalidateAll)
{
    if (!loading_)
        book_.SetParams(FieldParams());
    LayoutDrawing();
    const int tools = ToolCount();
    frame1_->SetVisible(tools >= 1);
    frame2_->SetVisible(tools >= 2);
    for (const char *name : {"ParamFShrink2", "ParamBShrink2"})
        if (TqParam *p = Param(QLatin1String(name)))
            p->SetVisible(tools >= 2);
    if (invalidateAll)
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->update();
    // RunCutterPressCheck may come back into Redraw(true) after an accepted proposal.
    if (!loading_)
        RunCutterPressCheck();
}

// ---------------------------------------------------------------------------------------------
// The drawing: the strip from the cutter (left) back to the presses, its tiles, the hair lines
// of the geometry, the press pictures and the band of lengths that cannot be made.

void TPress::BuildDrawing(QWidget *page)
{
    // A fixed 968 x 230 white panel; every drawing part is a child placed by LayoutDrawing.
    drawing_ = new TPanel(this);
    drawing_->SetName(QStringLiteral("PanelDrawing"));
    drawing_->SetParentControl(page);
    drawing_->SetBounds(8, 8, 968, 230);
    drawing_->SetColor(clWhite);
    drawing_->SetBevelOuter(TPanel::bvLowered);

    // Registers a coloured panel under its name. A non-null caption also makes a transparent label
    // registered as name + "Label", which LayoutDrawing's label() looks up. QString() is null, so
    // passing it means no label.
    auto part = [this](const char *name, int color, const QString &caption, const QString &hint) {
        auto *p = new TPanel(this);
        p->SetName(QLatin1String(name));
        p->SetParentControl(drawing_);
        p->SetColor(color);
        p->SetBevelOuter(TPanel::bvNone);
        p->SetCaption(QString());
        p->SetHint(hint);
        parts_.insert(QLatin1String(name), p);
        if (!caption.isNull()) {
            auto *l = new TLabel(this);
            l->SetName(QLatin1String(name) + QStringLiteral("Label"));
            l->SetParentControl(drawing_);
            l->SetTransparent(true);
            l->SetCaption(caption);
            parts_.insert(l->Name(), l);
        }
        return p;
    };
    // Strip and the two press panels get no label; SheetErr does get one, and LayoutDrawing hides
    // that label by name.
    part("Strip", clSilver, QString(), QString());
    part("Cutter", clBlack, tr("Cutter"), QString());
    part("SheetErr", clRed, tr("Not pos. to do"), tr("This much is not possible to do"));
    part("HairFrontEdge", clBlue, tr("Front Edge"), QString());
    part("HairMin", clGreen, tr("Min"), QString());
    part("HairMax", clGreen, tr("Max"), QString());
    part("HairFrontShrink", clPurple, tr("Front Shrink"), QString());
    part("HairBackShrink", clPurple, tr("Back Shrink"), QString());
    part("HairBackWarn", clOlive, tr("Back Warn."), QString());
    auto *p1 = part("SimuPress", clNavy, QString(), tr("Press 1"));
    auto *p2 = part("SimuPress2", clTeal, QString(), tr("Press 2"));
    for (TPanel *p : {p1, p2}) {
        p->Font()->SetColor(clWhite);
        // The press numbers are the panel captions, in white on the navy or teal panel.
        p->SetCaption(p == p1 ? QStringLiteral("1") : QStringLiteral("2"));
    }
}

// Returns nullptr for a name that BuildDrawing never registered.
TControl *TPress::DrawingPart(const QString &name) const { return parts_.value(name); }

void TPress::LayoutDrawing()
{
    if (!drawing_)
        return;
    // Layout uses the book's params, so Redraw must push the fields first for the picture to match
    // them.
    const TPressParams &p = book_.Params();
    const double cutPress = p.CutPress;
    // 30 px of margin, plus room on the left for a negative cutter-press distance: CutPress = -100
    // gives origin 30 + 40 = 70.
    const int origin = 30 + (cutPress < 0 ? int(std::lround(-cutPress * kScale)) : 0);
    const int width = drawing_->Width();
    // Millimetres from the cutter to pixels: x(350) = origin + 140.
    auto x = [origin](double mm) { return origin + int(std::lround(mm * kScale)); };
    constexpr int stripTop = 96, stripHeight = 36;

    auto place = [this](const QString &name, int left, int top, int w, int h) {
        if (TControl *c = parts_.value(name)) {
            // Widths and heights below 1 become 1, so zero or negative lengths still give a
            // visible one-pixel part.
            c->SetBounds(left, top, std::max(w, 1), std::max(h, 1));
            c->SetVisible(true);
            return c;
        }
        return static_cast<TControl *>(nullptr);
    };
    auto label = [&](const QString &name, int left, int top) {
        if (TControl *l = parts_.value(name + QStringLiteral("Label"))) {
            l->SetVisible(true);
            // Keeps the label inside the drawing, with left between 2 and width - label width - 2.
            l->SetLeft(std::clamp(left, 2, std::max(2, width - l->Width() - 2)));
            l->SetTop(top);
        }
    };

    place(QStringLiteral("Strip"), origin, stripTop, width - origin - 2, stripHeight);
    // A 4 px cutter line centred on the origin, 30 px above and below the strip.
    place(QStringLiteral("Cutter"), origin - 2, stripTop - 30, 4, stripHeight + 60);
    label(QStringLiteral("Cutter"), origin - 20, stripTop + stripHeight + 34);

    // Tiles: alternating shades from the front edge on, as far as the picture goes.
    qDeleteAll(tiles_);
    // The tiles are rebuilt on every layout; the old panels were deleted just above.
    tiles_.clear();
    if (p.TileLength > 0) {
        // With TileLength 350 the width is 140 px; with FEdge 20 the first tile starts at x(20) =
        // origin + 8.
        const int tileWidth = std::max(1, int(std::lround(p.TileLength * kScale)));
        // At most 200 tiles. The loop stops at the first tile that starts at the right edge, and
        // the last one is cut to width - 2 - left.
        for (int k = 0; k < 200; ++k) {
            const int left = x(p.FEdge + k * p.TileLength);
            if (left >= width - 2)
                break;
            auto *tile = new TPanel(drawing_);
            tile->SetParentControl(drawing_);
            tile->SetBevelOuter(TPanel::bvRaised);
            tile->SetColor(k % 2 ? clSkyBlue : clMoneyGreen);
            tile->SetBounds(left, stripTop + 4, std::min(tileWidth, width - 2 - left), stripHeight - 8);
            // Tiles go to the back, then the strip goes behind them, so hair lines and presses
            // stay on top.
            tile->lower();
            tile->show();
            tiles_ << tile;
        }
    }
    if (TControl *strip = parts_.value(QStringLiteral("Strip")))
        strip->lower();

    // Hair lines, their captions in rows above and below the strip so that they do not meet.
    const double tileEnd = p.FEdge + p.TileLength;
    // With FEdge 20 and TileLength 350, tileEnd is 370. FShrink 11 puts its hair at 359, BShrink 3
    // at 373, and BackWarn 1 at 374.
    const struct { const char *name; double at; int labelTop; } hairs[] = {
        {"HairFrontEdge", p.FEdge, 4},
        {"HairMin", p.FEdge + p.LastMin, 24},
        {"HairMax", p.FEdge + p.LastMax, 44},
        {"HairFrontShrink", tileEnd - p.FShrink, stripTop + stripHeight + 14},
        {"HairBackShrink", tileEnd + p.BShrink, stripTop + stripHeight + 34},
        {"HairBackWarn", tileEnd + p.BShrink + p.BackWarn, stripTop + stripHeight + 54},
    };
    for (const auto &h : hairs) {
        const QString name = QLatin1String(h.name);
        const int left = x(h.at);
        // A caption above the strip gives a line from under the caption down to the strip's
        // bottom; HairMin runs from 40 to 132. A caption below gives a line from the strip's top
        // down to the caption.
        const bool below = h.labelTop > stripTop;
        const int top = below ? stripTop : h.labelTop + 16;
        const int bottom = below ? h.labelTop : stripTop + stripHeight;
        place(name, left, top, 1, bottom - top);
        label(name, left + 3, h.labelTop);
    }

    // The band of remainders that no tile can take: right behind the longest last tile.
    const double band = book_.Geometry().ImpossibleBand();
    // The band is shown only with a positive tile length, a positive band from the book and at
    // least one tool.
    const bool showBand = p.TileLength > 0 && band > 0 && ToolCount() >= 1;
    if (TControl *err = parts_.value(QStringLiteral("SheetErr"))) {
        if (showBand) {
            // A 10 px bar along the strip's bottom edge, starting at the longest last tile and as
            // wide as the band.
            place(QStringLiteral("SheetErr"), x(p.FEdge + p.LastMax), stripTop + stripHeight - 10,
                  int(std::lround(band * kScale)), 10);
            err->raise();
            label(QStringLiteral("SheetErr"), x(p.FEdge + p.LastMax), stripTop + stripHeight + 74);
        } else {
            err->SetVisible(false);
            // value() is used without a null check; BuildDrawing always registers SheetErrLabel
            // because SheetErr has a caption.
            parts_.value(QStringLiteral("SheetErrLabel"))->SetVisible(false);
        }
    }

    // The presses stand where the book puts them; press 2's box is 0.9 of a tile wide.
    const int tools = ToolCount();
    // Both presses are handled; a press beyond ToolCount is hidden rather than placed.
    for (int tool = 1; tool <= 2; ++tool) {
        TControl *press = parts_.value(tool == 1 ? QStringLiteral("SimuPress") : QStringLiteral("SimuPress2"));
        if (!press)
            continue;
        if (tools < tool) {
            press->SetVisible(false);
            continue;
        }
        // A ram over the strip, so that the tiles under it stay in sight.
        const int w = tool == 2 ? std::max(8, int(std::lround(0.9 * p.TileLength * kScale))) : 16;
        // Press 1 is 16 px wide; press 2 is 0.9 of a tile, at least 8 px, e.g. 0.9 * 350 * 0.4 =
        // 126 px. It is centred on the book's PressDistance, with left kept at 2 or more.
        const int centre = x(PressDistance(tool));
        place(press->Name(), std::max(2, centre - w / 2), stripTop - 34, w, 34);
        press->raise();
    }
    // Raised after the presses, so hair lines and the cutter draw over them.
    for (const char *name : {"HairFrontEdge", "HairMin", "HairMax", "HairFrontShrink", "HairBackShrink",
                             "HairBackWarn", "Cutter"})
        if (TControl *c = parts_.value(QLatin1String(name)))
            c->raise();
}

// ---------------------------------------------------------------------------------------------
// Bookkeeping: the book decides, the window shows.

void TPress::ShowBook()
{
    // Refreshes every shown result from the book: current values, both tool frames and the
    // history. It is called after each book operation below.
    const TPressCurrent &c = book_.Current();
    const std::pair<const char *, double> values[] = {
        {"ParamPressed", c.Pressed}, {"ParamInside", c.Inside}, {"ParamGoal", c.Goal},
        {"ParamBefore", c.Before},   {"ParamAfter", c.After},   {"ParamLastCut", c.LastCut},
        {"ParamCorrectFrontEdge", c.CorrectFrontEdge},
    };
    for (const auto &[name, v] : values)
        if (TqParam *f = Param(QLatin1String(name)))
            f->ShowValue(v);
    frame1_->Show(book_.Tool(1));
    frame2_->Show(book_.Tool(2));
    ShowHistory();
}

void TPress::ShowHistory()
{
    // Row 0 holds the headings; body row r shows history entry r - 1, and cells past the data are
    // blanked. Only the first 29 entries can be shown.
    const QStringList headings = TPressBook::HistoryHeadings();
    for (int col = 0; col < kGridColumns; ++col)
        grid_->SetCells(col, 0, col < headings.size() ? headings[col] : QString());
    const auto &rows = book_.History();
    for (int row = 1; row < kGridRows; ++row) {
        const QStringList *cells = size_t(row - 1) < rows.size() ? &rows[size_t(row - 1)] : nullptr;
        for (int col = 0; col < kGridColumns; ++col)
            grid_->SetCells(col, row, cells && col < cells->size() ? cells->at(col) : QString());
    }
}

double TPress::NextPressGoal(int &index, double length)
{
    // Params are refreshed before the book is asked. index is passed by reference and the book may
    // change it.
    book_.SetParams(FieldParams());
    const double goal = book_.NextPressGoal(index, length);
    ShowBook();
    return goal;
}

double TPress::ExpectedPressPos(int index)
{
    // Reads from the book, then refreshes the display.
    const double pos = book_.ExpectedPressPos(index);
    ShowBook();
    return pos;
}

void TPress::SetBefore(double reading)
{
    book_.SetBefore(reading);
    ShowBook();
}

double TPress::RecordStroke(bool ok, int index, double length, double reading)
{
    // Returns the book's "after" value for this stroke; the display follows.
    const double after = book_.RecordStroke(ok, index, length, reading);
    ShowBook();
    return after;
}

double TPress::SheetCut(double cutReading, double length)
{
    // The cut reading and length are handed to the book, and its result is passed on.
    const double r = book_.SheetCut(cutReading, length);
    ShowBook();
    return r;
}

double TPress::StartFrontCorrection()
{
    // The book starts the correction and returns a position, which is passed on after the display
    // is refreshed.
    const double pos = book_.StartFrontCorrection();
    ShowBook();
    return pos;
}

void TPress::ClearStatistics()
{
    // Used by the Clear button and at the end of construction.
    book_.ClearStatistics();
    ShowBook();
}

bool TPress::CorrectByRealLength(double error)
{
    // Only when the book takes the correction are its changed shrinks and distances written into
    // the fields and the drawing redone. The display is refreshed either way.
    const bool taken = book_.CorrectByRealLength(error);
    if (taken) {
        TakeBookParams();
        Redraw(true);
    }
    ShowBook();
    return taken;
}

void TPress::SetFrontCorrectionState(double value)
{
    // Called from the ParamCorrectFrontEdge field's AfterSet with a value limited to 0..4.
    book_.SetFrontCorrectionState(value);
    ShowBook();
}

bool TPress::PressAtCut(int &index, double length, double cutReading, double tolPlus, double tolMinus)
{
    // index is in/out and goes to the book unchanged; the display is refreshed after the book
    // answers.
    const bool at = book_.PressAtCut(index, length, cutReading, tolPlus, tolMinus);
    ShowBook();
    return at;
}

bool TPress::CheckLength(std::array<double, 4> &ranges, QString &reason, double length) const
{
    // const: only asks the geometry. The four ranges and the reason come back through the
    // references, and nothing on screen changes.
    const TLengthCheck c = book_.Geometry().CheckLength(length);
    ranges = c.Ranges;
    reason = c.Reason;
    return c.Ok;
}

bool TPress::AdoptBackShrinks()
{
    // Returns whether the book adopted any back shrink. Fields are not rewritten here, unlike in
    // CorrectByRealLength.
    const bool any = book_.AdoptBackShrinks();
    ShowBook();
    return any;
}

void TPress::SetLastSheet(TPressLastSheet sheet)
{
    // The sheet is moved into the book; the Last sheet button reads it back.
    book_.SetLastSheet(std::move(sheet));
    ShowBook();
}
