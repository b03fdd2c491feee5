/*
 * Adapts the production cycle's press port, the line model's press port and the press window's
 * line port to the press window "Press" and the line model of the simulator window "FSimu". Each
 * call finds its window by name, so a missing window gets a fixed default answer: mostly 0, false
 * or "nothing there", but MayShorten and AllTilesPressed allow and GrossLength and PressRelative
 * pass their input through. The adapters hold no state, and the one shared instance of each lives
 * in a function-local static.
 */
#include "production/presslinks.h"

#include "press/pressform.h"
#include "shell/windowregistry.h"
#include "sim/sheetmarks.h"
#include "simulator/fsimu.h"

#include <cmath>

namespace {

// The line model is owned by the simulator window and is null while that window is missing.
TLineModel *Model()
{
    auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"));
    return simu ? simu->Model() : nullptr;
}

} // namespace

TPressLinks &ProgramPressLinks()
{
    // Built on the first call and kept until the program exits.
    static TPressLinks links;
    return links;
}

TPress *PressWindow() { return FindWindowAs<TPress>(QStringLiteral("Press")); }

double PressEncoderReading()
{
    const TLineModel *m = Model();
    return m ? m->PressReading() : 0.0;
}

// --- The cycle's press

bool TPressWindowPress::InUse() const
{
    // Only press 1 is checked. Per-tool use is checked by TPressWindowLinePress::InUse.
    const TPress *p = PressWindow();
    return p && p->HasPress(1);
}

int TPressWindowPress::Count() const
{
    const TPress *p = PressWindow();
    return p ? p->ToolCount() : 0;
}

// An empty text means the length fits, or that there is no press window. The ranges are written
// only on a refusal, and only when asked for.
QString TPressWindowPress::CheckLength(double len, std::array<double, 4> *ranges)
{
    const TPress *p = PressWindow();
    if (!p)
        return {};
    std::array<double, 4> r{};
    QString reason;
    if (p->CheckLength(r, reason, len))
        return {};
    if (ranges)
        *ranges = r;
    // A refusal without a reason from the press still gets a text, so the caller always sees a
    // non-empty refusal.
    return reason.isEmpty() ? QStringLiteral("Not possible length:") : reason;
}

bool TPressWindowPress::MayShorten(double len)
{
    TPress *p = PressWindow();
    // Without a press, any shorter length is allowed.
    return !p || p->MayShorten(len);
}

bool TPressWindowPress::NextPressGoal(double len, double *goal, int *index)
{
    TPress *p = PressWindow();
    if (!p)
        return false;
    // The press starts from tool 1 and may change i to the tool whose goal it returns.
    int i = 1;
    const double g = p->NextPressGoal(i, len);
    // A non-finite goal, or one at or above kNoGoal, means no stroke is due. The outputs are then
    // left untouched and the cycle falls back to the cut goal.
    if (!std::isfinite(g) || g >= TPressBook::kNoGoal)
        return false;
    if (goal)
        *goal = g;
    if (index)
        *index = i;
    return true;
}

double TPressWindowPress::FrontShrink(int index) const
{
    const TPress *p = PressWindow();
    return p ? p->ToolFrontShrink(index) : 0.0;
}

double TPressWindowPress::CutPressTolerance() const
{
    const TPress *p = PressWindow();
    return p ? p->Book().Params().CutPressTolerance : 0.0;
}

bool TPressWindowPress::CutWhenPress() const
{
    const TPress *p = PressWindow();
    return p && p->Book().Params().CutWhenPress;
}

bool TPressWindowPress::PressWhenCut() const
{
    const TPress *p = PressWindow();
    return p && p->Book().Params().PressWhenCut;
}

double TPressWindowPress::BackWarn() const
{
    const TPress *p = PressWindow();
    // 0 when press 1 is absent, even if the book holds a value. Tolerance checks in the cycle then
    // use only ToleM and ToleP.
    return p && p->HasPress(1) ? p->Book().Params().BackWarn : 0.0;
}

double TPressWindowPress::GrossLength(double reading) const
{
    const TPress *p = PressWindow();
    // Without a press, the gross length is the reading itself.
    return p ? p->GrossLength2(reading) : reading;
}

bool TPressWindowPress::PressAfterCut(double len, double reading, double tolP, double tolM, int *index)
{
    TPress *p = PressWindow();
    if (!p)
        return false;
    int i = 1;
    const bool at = p->PressAtCut(i, len, reading, tolP, tolM);
    // The index is written only when the press is due at this cut.
    if (at && index)
        *index = i;
    return at;
}

double TPressWindowPress::ExpectedPressPos(int index)
{
    TPress *p = PressWindow();
    return p ? p->ExpectedPressPos(index) : 0.0;
}

bool TPressWindowPress::AllTilesPressed(double len)
{
    TPress *p = PressWindow();
    // Without a press every tile counts as pressed, so a sheet is never held back for strokes.
    return !p || p->AllTilesPressed(len);
}

void TPressWindowPress::SetBefore()
{
    // The "before" state takes the current press encoder reading, or 0 when there is no model.
    if (TPress *p = PressWindow())
        p->SetBefore(PressEncoderReading());
}

double TPressWindowPress::PressReading() const { return PressEncoderReading(); }

void TPressWindowPress::RecordStroke(bool good, int index, double len, double reading)
{
    if (TPress *p = PressWindow())
        p->RecordStroke(good, index, len, reading);
}

void TPressWindowPress::SheetCut(double reading, double len)
{
    if (TPress *p = PressWindow())
        p->SheetCut(reading, len);
}

double TPressWindowPress::StartFrontCorrection()
{
    TPress *p = PressWindow();
    return p ? p->StartFrontCorrection() : 0.0;
}

int TPressWindowPress::LastSheetPressCount() const
{
    const TPress *p = PressWindow();
    return p ? p->LastSheetPressCount() : 0;
}

void TPressWindowPress::CorrectByRealLength(double d)
{
    if (TPress *p = PressWindow())
        p->CorrectByRealLength(d);
}

// --- The line model's press

bool TPressWindowLinePress::InUse(int index) const
{
    const TPress *p = PressWindow();
    // Index 0 and negative indexes are never in use. Every other index needs the tool to exist and
    // to be in use.
    return p && index >= 1 && p->HasPress(index) && p->PressUsed(index);
}

double TPressWindowLinePress::FrontShrink(int index) const
{
    const TPress *p = PressWindow();
    return p && p->HasPress(1) ? p->FrontShrinkInUse(index) : 0.0;
}

double TPressWindowLinePress::BackShrink(int index) const
{
    const TPress *p = PressWindow();
    return p && p->HasPress(1) ? p->BackShrinkInUse(index) : 0.0;
}

int TPressWindowLinePress::StrokesFor(double len) const
{
    const TPress *p = PressWindow();
    // A negative tile count from the press is clamped to 0 strokes.
    return p && p->HasPress(1) ? std::max(0, p->TileCount(len)) : 0;
}

double TPressWindowLinePress::LengthCorrection(double len) const
{
    const TPress *p = PressWindow();
    // Gross minus net length. For example, a press whose gross length for 1000 is 1004 gives 4.0.
    // Without a press it gives 0.
    return p ? p->GrossLength(len) - len : 0.0;
}

void TPressWindowLinePress::TakeLastSheet(const TSheet *piece)
{
    TPress *p = PressWindow();
    // A null piece leaves the press's last sheet unchanged.
    if (p && piece)
        p->SetLastSheet(PressLastSheetFrom(piece->Marks(), piece->GetLen()));
}

double TPressWindowLinePress::PressX(int index) const
{
    const TPress *p = PressWindow();
    return p ? p->PressDistance(index) : 0.0;
}

double TPressWindowLinePress::TileLen() const
{
    const TPress *p = PressWindow();
    return p ? p->Book().Params().TileLength : 0.0;
}

// --- The press window's line

int TLineModelPressLine::CountPressMarks() const
{
    const TLineModel *m = Model();
    return m ? m->CountPressMarks() : 0;
}

double TLineModelPressLine::PressRelative(double pressReading) const
{
    const TLineModel *m = Model();
    // Without a model, the press reading is returned unconverted.
    return m ? m->PressRelative(pressReading) : pressReading;
}

bool TLineModelPressLine::HoldsCutMark() const
{
    // The sheet under the press already has its end confirmed: a new length is for the next.
    const TLineModel *m = Model();
    // A cut mark ahead of the press front means the sheet under the press already has its end.
    return m && m->NextMark<TPossibleCutMark>(m->PressFrontPos()) != nullptr;
}
