// Order and coil numbers as texts: a prefix and a trailing run of digits. The digits are kept
// as a decimal text, never as a machine number, so a run of any length counts up exactly.
// Pure functions (no window); the order window and its tests use them.
#pragma once

#include <QString>

class TMemTable;

// The widest order number the order tables hold (the OrderNr field).
constexpr int kOrderNrFieldWidth = 20;

struct TOrderNumber
{
    QString Prefix; // everything before the trailing digits
    QString Digits; // the trailing digits without leading zeros, "0" when there are none
};

// Splits a text at the start of its trailing run of digits.
TOrderNumber SplitOrderNr(const QString &text);
// The decimal text plus one ("0999" → "1000"; leading zeros dropped).
QString IncrementDigits(const QString &digits);
// The prefix, leading zeros and the digits, so that the whole is `width` characters long
// (no zeros when prefix and digits already reach it).
QString FormatOrderNr(const QString &prefix, const QString &digits, int width);
// The next number after a text: its prefix with its number plus one, formatted to `width`;
// when that does not sort after the text (plain comparison), "0" is appended once.
QString NextOrderNr(const QString &text, int width);
// The text right-aligned in `width` characters with leading blanks (a longer text as it is).
QString RightAligned(const QString &text, int width);
// The greatest value of `field` over the records of `table` (all of them, through a clone),
// comparing the values right-aligned in `alignWidth`; `start` takes part as a value. Blank
// values are skipped.
QString GreatestNumber(TMemTable &table, const QString &field, int alignWidth, const QString &start);
// The number of a new order: the next number after the greatest order number (right-aligned in
// 15, starting from `currentMax`), or the first number ("1" formatted) when that sorts after it.
// Empty when the result does not fit the order number field.
QString NewOrderNr(TMemTable &orders, const QString &currentMax, int width);
// The number of a new coil: the next number (with the width of the text itself) after the
// greatest coil number (right-aligned in 20).
QString NewCoilNr(TMemTable &rolls);
// A number the keypad gave (a double) as a decimal digit text; empty when the keypad cannot
// hold it exactly (beyond 2^53) or it is negative.
QString KeypadDigits(double value);
