// Questions for a number or a date. They go through the prompt service: the program shows the
// keypad (kind "number") and the date dialog (kind "date"); tests answer them scripted.
//
// A "number" request carries values {value, min, max, decimals, masked, prompt}; the answer's
// value is the number. A "date" request carries {date, prompt}; the answer's value a QDate.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <climits>

// Asks for a number within [lower, upper] (limits in either order). On OK `value` gets the
// result as typed, not rounded to `decimals` (which govern how values are shown). An answer
// outside the limits is asked again, as the keypad stays open for it. Cancel: false, `value`
// unchanged.
bool AskNumber(const QString &prompt, double &value, int decimals = 0, bool masked = false,
               double upper = 1e300, double lower = -1e300);
// AskNumber without decimals; the result rounded to the nearest whole number.
bool AskInteger(const QString &prompt, int &value, int lower = 0, bool masked = false, int upper = INT_MAX);
// Asks for a date; a null date starts from today. On OK `date` gets the chosen date.
bool AskDate(const QString &prompt, QDate &date);
// Asks for a colour (kind "color": {value} in, the TColor out; the platform's colour dialog).
// On OK `color` gets the choice.
bool AskColor(int &color);

// Asks for several texts at once, one edit a label (kind "texts": {labels, texts} in, the
// texts out as a QStringList). On OK `texts` gets them, trimmed.
bool AskTexts(const QString &title, const QStringList &labels, QStringList &texts);

// Hands the "number", "date", "color" and "texts" questions of the widget prompt service to the keypad, the
// date dialog and the colour dialog. Called by the functions above on first use; start-up may call it earlier.
void RegisterDialogPrompts();
