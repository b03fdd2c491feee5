// The date dialog's logic, without a window: the chosen date, its moves by day, week, month
// and year, and typed day, month, year and ISO 8601 week numbers.
#pragma once

#include <QDate>

class TDateChoice
{
public:
    // A null or invalid date starts from today.
    explicit TDateChoice(const QDate &date = QDate());

    QDate Date() const { return date_; }
    void SetDate(const QDate &date);

    void MoveDays(int days);
    void MoveMonths(int months); // the day is kept where the month has it, else its last day
    void MoveYears(int years);

    // A typed part: taken when it forms a valid date and differs from the current one. Years
    // below 1000 are not taken (still being typed).
    bool SetDay(int day);
    bool SetMonth(int month);
    bool SetYear(int year);
    // A typed ISO week (1 to 53): the date moves by whole weeks to that week; week 53 of a
    // year with 52 weeks is the first week of the next year.
    bool SetWeek(int week);

    // The ISO week of the date.
    int Week() const { return date_.weekNumber(); }

private:
    bool Take(const QDate &date);

    QDate date_;
};
