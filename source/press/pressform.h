// TPress ("Press", "Press parameters"): the press parameter window. Its fields are the press
// geometry (tile length, front edge, shrinks, cutter-press distance, tools); a TPressBook does
// the arithmetic and the bookkeeping and this window shows it: the drawing of the tiles and
// the presses on the page "Press", the options, the back-shrink statistics of each tool with
// the current values, and the history of strokes and cuts.
//
// The fields go into the book when the window is made and after every change; an operator's
// entry of a geometry field (Tag 1) asks for a front correction. What the book changes itself
// (an accepted cutter-press proposal, accepted shrinks) is written back into the fields and
// the settings at once. GUI thread.
#pragma once

#include <QHash>
#include <array>

#include "press/pressbook.h"
#include "toolkit/form.h"
#include "toolkit/panel.h"

class TCheckBoxIni;
class TCounter;
class TGroupBox;
class TLabel;
class TPageControl;
class TStringGridIni;
class TTabSheet;
class TqParam;

// The back-shrink statistics of one tool: its counters and its "Use press" box. Bound once to
// the tool's shrink fields and press picture.
class TFPressShrinkParams : public TPanel
{
    Q_OBJECT

public:
    explicit TFPressShrinkParams(QObject *owner = nullptr);

    // Builds the counters and the box (tool 1 or 2); the box is kept in `section`.
    void Build(int tool, const QString &section);
    void Bind(TqParam *frontShrink, TqParam *backShrink, TPanel *press);
    bool Bound() const { return press_ != nullptr; }
    // Shows the tool's statistics.
    void Show(const TPressToolStats &stats);

    TCounter *Field(const QString &name) const { return fields_.value(name); }
    TCheckBoxIni *UsePress() const { return usePress_; }
    TqParam *FrontShrinkParam() const { return front_; }
    TqParam *BackShrinkParam() const { return back_; }
    TPanel *PressPicture() const { return press_; }

private:
    QHash<QString, TCounter *> fields_;
    TCheckBoxIni *usePress_ = nullptr;
    TqParam *front_ = nullptr;
    TqParam *back_ = nullptr;
    TPanel *press_ = nullptr;
};

class TPress : public TForm
{
    Q_OBJECT

public:
    explicit TPress(QObject *owner = nullptr);
    ~TPress() override;

    // Fields by component name.
    TqParam *Param(const QString &name) const { return params_.value(name); }
    TCheckBoxIni *Box(const QString &name) const { return boxes_.value(name); }
    TFPressShrinkParams *ToolFrame(int tool) const { return tool == 2 ? frame2_ : frame1_; }
    TStringGridIni *History() const { return grid_; }
    TLabel *PressCutLabel() const { return labelPressCut_; }

    TPressBook &Book() { return book_; }
    const TPressBook &Book() const { return book_; }
    // The line model the book asks (press marks, press-to-cutter reading, cut mark).
    void SetLine(TPressLine *line) { book_.SetLine(line); }
    // The fields as plain values.
    TPressParams FieldParams() const;

    void LoadGeometry();
    void CheckPressWhileCutting();
    void GeometryChanged(QObject *sender);
    double BackShrinkInUse(int index) const { return book_.BackShrinkInUse(index); }
    double FrontShrinkInUse(int index) const { return book_.FrontShrinkInUse(index); }
    void SetTestRun(bool on) { book_.SetTestRun(on); }
    double PressDistance(int index) const { return book_.Geometry().PressDistance(index); }
    double ToolBackShrink(int index) const { return book_.Geometry().ToolBackShrink(index); }
    double ToolFrontShrink(int index) const { return book_.Geometry().ToolFrontShrink(index); }
    void BindToolFrames();
    bool PressUsed(int index) const { return book_.Geometry().PressUsed(index); }
    int CurrentPressIndex() const { return book_.Geometry().CurrentPressIndex(); }
    int LastSheetPressCount() const { return book_.LastSheetPressCount(); }
    void RefreshDrawing() { Redraw(false); }
    // Shows the window on a page (0 "Press", 1 "Options", 2 "Statistic", 3 "History").
    void ShowPage(int index);
    void Redraw(bool invalidateAll);

    double NextPressGoal(int &index, double length);
    double ExpectedPressPos(int index);
    int TileCount(double length) const { return book_.Geometry().TileCount(length); }
    void SetBefore(double reading);
    double RecordStroke(bool ok, int index, double length, double reading);
    double SheetCut(double cutReading, double length);
    double FrontCorrectionPos() const { return book_.FrontCorrectionPos(); }
    double StartFrontCorrection();
    double GrossLength(double length) const { return book_.Geometry().GrossLength(length); }
    double GrossLength2(double length) const { return GrossLength(length); }
    void ClearStatistics();
    int ToolCount() const { return book_.Geometry().ToolCount(); }
    bool CorrectByRealLength(double error);
    bool HasPress(int index) const { return book_.Geometry().HasPress(index); }
    int FrontCorrectionState() const { return book_.FrontCorrectionState(); }
    void SetFrontCorrectionState(double value);
    bool PressAtCut(int &index, double length, double cutReading, double tolPlus, double tolMinus);
    bool CheckLength(std::array<double, 4> &ranges, QString &reason, double length) const;
    bool MayShorten(double length) { return book_.MayShorten(length); }
    bool AllTilesPressed(double length) { return book_.AllTilesPressed(length); }
    bool AdoptBackShrinks();
    // Takes the sheet just cut off (its stroke marks and length).
    void SetLastSheet(TPressLastSheet sheet);

    // The drawing's parts by name ("SimuPress", "SimuPress2", "SheetErr", "HairFrontEdge" ...).
    TControl *DrawingPart(const QString &name) const;

private:
    TTabSheet *AddPage(const char *name, const QString &caption);
    TqParam *AddParam(QWidget *parent, int column, int row, const char *name, const QString &caption,
                      const QString &hint, double value, double min, double max, int decimals, int tag);
    TqParam *AddCurrent(QWidget *parent, int row, const char *name, const QString &caption, const QString &hint,
                        int decimals);
    TCheckBoxIni *AddBox(QWidget *parent, int row, const char *name, const QString &caption, const QString &hint);
    void BuildDrawing(QWidget *page);
    void LayoutDrawing();
    void ShowBook();
    void ShowHistory();
    // Writes the book's parameters back into fields that differ, saved at once.
    void TakeBookParams();
    void RunCutterPressCheck();

    TPressBook book_;
    TPageControl *pages_ = nullptr;
    QHash<QString, TqParam *> params_;
    QHash<QString, TCheckBoxIni *> boxes_;
    TFPressShrinkParams *frame1_ = nullptr;
    TFPressShrinkParams *frame2_ = nullptr;
    TStringGridIni *grid_ = nullptr;
    TLabel *labelPressCut_ = nullptr;
    TPanel *drawing_ = nullptr;
    QHash<QString, TControl *> parts_;
    QList<TControl *> tiles_;
    QObject *entering_ = nullptr; // the field the operator is entering, until its AfterSet
    bool loading_ = true;
    bool writing_ = false;
};
