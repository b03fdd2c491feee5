// The two number text forms. The display form follows the operator's locale (thousand and
// decimal separators); the ini form is what settings, value files, program files and logs
// store: "." as the decimal point always, no thousand separators. A negative number of
// decimals means the shortest general form.
#pragma once

#include <QString>

QString FloatToDisplay(double value, int decimals);
QString FloatToIni(double value, int decimals = -1);

// Reads the ini form: commas and no-break spaces become blanks, all blanks are dropped and
// "." is the decimal point. Text that is not a number gives `def` (and *ok false).
double IniToFloat(const QString &text, double def = 0.0, bool *ok = nullptr);
// Reads the display form of the operator's locale; the ini form is accepted too.
double DisplayToFloat(const QString &text, double def = 0.0, bool *ok = nullptr);
