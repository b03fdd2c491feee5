/*
 * Holds one date and changes it only through Take, which accepts a valid date that differs from
 * the current one and reports whether it did.
 */
#include "dialogs/datechoice.h"

TDateChoice::TDateChoice(const QDate &date) { SetDate(date); }

void TDateChoice::SetDate(const QDate &date)
{
    date_ = date.isValid() ? date : QDate::currentDate();
}

bool TDateChoice::Take(const QDate &date)
{
    if (!date.isValid() || date == date_)
        return false;
    date_ = date;
    return true;
}

void TDateChoice::MoveDays(int days) { Take(date_.addDays(days)); }
void TDateChoice::MoveMonths(int months) { Take(date_.addMonths(months)); }
void TDateChoice::MoveYears(int years) { Take(date_.addYears(years)); }

// An impossible date, such as SetDay(31) in February, forms an invalid QDate that Take refuses.
bool TDateChoice::SetDay(int day) { return Take(QDate(date_.year(), date_.month(), day)); }
bool TDateChoice::SetMonth(int month) { return Take(QDate(date_.year(), month, date_.day())); }
bool TDateChoice::SetYear(int year)
{
    // Fewer than four digits are a year still being typed, not the year 20 AD.
    return year >= 1000 && Take(QDate(year, date_.month(), date_.day()));
}

bool TDateChoice::SetWeek(int week)
{
    if (week < 1 || week > 53)
        return false;
    // The date moves by whole weeks: a date in week 10 with week 12 typed moves 14 days.
    return Take(date_.addDays(7 * qint64(week - Week())));
}
