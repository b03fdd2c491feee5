// Coils without a window: checking a coil against an order and the material it needs, the
// decision of the coil window's OK, booking the strip used from a coil, declaring a coil empty
// (TDeleteRoll) and the small helpers the coil windows share.
//
// Everything works on fresh clones of the master tables "QueryAllRolls" and
// "QueryAllOrderRoll" (mastertables.h) and saves the master it changed. GUI thread only.
#pragma once

#include <QString>
#include <functional>

class TMaterialColor;

// What CheckRoll says about a coil.
enum TRollCheck {
    rcRight = 0,         // reserved for the order, or the right material where nothing is reserved
    rcNotReserved = 1,   // not reserved for the order, but the right material
    rcWrongMaterial = 2, // the material or colour is wrong
    rcNoOrder = 3,       // wrong material, and the order does not exist
    rcNoRoll = 4,        // no coil has that number
};

// Whether an order number names a real order ("0" is the manual order, "" none): the number
// compares above "0" as a text.
bool OrderAboveZero(const QString &order);

// Checks coil `coil` against `order` and the material and colour `wanted` (nullptr: any).
int CheckRoll(const QString &coil, const QString &order, const TMaterialColor *wanted);

// The message pages of the coil window.
enum class TRollPage { None, RightMaterial, WrongMaterial, NoOrder, NoRoll };
TRollPage PageOfCheck(int check);

// One press of OK in the coil window: what the window does with the text of its coil edit, its
// empty mode and the message page it shows. `check` is asked only when the coil must be
// checked.
struct TRollOkStep
{
    enum TAction {
        Stay,       // nothing happens
        EmptyMode,  // the window switches to "Select roll that has became empty"
        Close,      // the window closes with OK; Coil is the result
        ShowPage,   // Page is shown
        BackToList, // the message page goes, the coil list shows again
    };
    TAction Action = Stay;
    QString Coil;
    TRollPage Page = TRollPage::None;
};
TRollOkStep RollOkStep(const QString &text, bool emptyMode, TRollPage shown,
                       const std::function<int(const QString &coil)> &check);

// Adds `length` millimetres of strip to the coil's Used (the sum rounded to whole millimetres),
// sets LastUsedDate to today and DTime to now, and saves "Rolls.xml". A coil that does not
// exist is left alone; errors are logged under "roe". True when the coil was booked.
bool BookRollUse(const QString &coil, double length);
// When the coil exists, `value` takes its Material and Color (true).
bool MaterialFromRoll(const QString &coil, TMaterialColor *value);
// The number of coils (0 on an error).
int RollCount();

// Declares coils empty: appends the coil's record to the text tables "rrolls" (",") and
// "rrolls2" (tab) with "Empty" = 1 and "Dtime" = now, then deletes its reservations and the
// coil and saves both tables. One per process (DeleteRoll()).
class TDeleteRoll
{
public:
    // Told about the coil (its number without "-"); its answer counts as described below.
    std::function<bool(const QString &coil)> Notification;
    // With a notification: ask it first and keep the coil when it says no. Without this
    // switch the notification is told afterwards and its answer is the result.
    bool InformBefore = false;

    // An empty text does nothing (true); a leading "-" is dropped. An error (no such coil, a
    // file that cannot be written) is shown in a message box, leaves the tables as they were
    // and gives false.
    bool RollEmpty(const QString &text);
};
TDeleteRoll &DeleteRoll();
inline bool RollEmpty(const QString &text) { return DeleteRoll().RollEmpty(text); }

// Asks the material window to choose a material and colour for `value` (its slot
// `bool ChooseMaterial(TMaterialColor *value, bool initial)`); false when cancelled or when there
// is no material window. A hook set here answers instead (tests).
using TChooseMaterialHook = std::function<bool(TMaterialColor *value, bool initial)>;
bool ChooseMaterial(TMaterialColor *value, bool initial);
void SetChooseMaterialHook(TChooseMaterialHook hook);

// The number at the end of a coil or place text: the digits after the last non-digit (0
// when there are none).
qint64 TrailingNumber(const QString &text);
// The text with its trailing number replaced by `number`, padded with leading zeros so that
// the text keeps its length where the number fits ("R0099", 100 → "R0100"; 12345 → "R12345").
QString WithTrailingNumber(const QString &text, qint64 number);
