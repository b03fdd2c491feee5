// The press window's links to the rest of the program, each finding its window by name when it
// is used (a window made later, or missing in a test, answers as "no press" / "empty line"):
//   TPressWindowPress     the production cycle's press (TCyclePress) on the press window
//   TPressWindowLinePress the line model's press (TLinePress): shrinks, stations, last sheet
//   TLineModelPressLine   the press window's line (TPressLine): stroke marks on the sheet
//                         under work, the press encoder -> cutter encoder conversion
// The three are stateless: ProgramPressLinks() gives instances that live as long as the
// program, so a model or window that outlives the main window never holds a dangling link.
// GUI thread.
#pragma once

#include "press/pressbook.h"
#include "production/cycleports.h"
#include "simulator/linemodel.h"

class TPress;

class TPressWindowPress : public TCyclePress
{
public:
    bool InUse() const override;
    int Count() const override;
    QString CheckLength(double len, std::array<double, 4> *ranges) override;
    bool MayShorten(double len) override;
    bool NextPressGoal(double len, double *goal, int *index) override;
    double FrontShrink(int index) const override;
    double CutPressTolerance() const override;
    bool CutWhenPress() const override;
    bool PressWhenCut() const override;
    double BackWarn() const override;
    double GrossLength(double reading) const override;
    bool PressAfterCut(double len, double reading, double tolP, double tolM, int *index) override;
    double ExpectedPressPos(int index) override;
    bool AllTilesPressed(double len) override;
    void SetBefore() override;
    double PressReading() const override;
    void RecordStroke(bool good, int index, double len, double reading) override;
    void SheetCut(double reading, double len) override;
    double StartFrontCorrection() override;
    int LastSheetPressCount() const override;
    void CorrectByRealLength(double d) override;
};

class TPressWindowLinePress : public TLinePress
{
public:
    bool InUse(int index) const override;
    double FrontShrink(int index) const override;
    double BackShrink(int index) const override;
    int StrokesFor(double len) const override;
    double LengthCorrection(double len) const override;
    void TakeLastSheet(const TSheet *piece) override;
    double PressX(int index) const override;
    double TileLen() const override;
};

class TLineModelPressLine : public TPressLine
{
public:
    int CountPressMarks() const override;
    double PressRelative(double pressReading) const override;
    bool HoldsCutMark() const override;
};

struct TPressLinks
{
    TPressWindowPress Cycle;
    TPressWindowLinePress Model;
    TLineModelPressLine Press;
};
TPressLinks &ProgramPressLinks();

// The press window of the program, or null.
TPress *PressWindow();
// The press encoder's reading (the line model's press channel), 0 without a model.
double PressEncoderReading();
