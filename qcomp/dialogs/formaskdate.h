// TFormAskDate: the date dialog ("Date"). A month calendar starting on Monday with the ISO
// week of each row, the month list, the date in the locale's short form, and day, month, year
// and week fields with buttons to step back ("-") and forward ("+"). It shows a TDateChoice.
#pragma once

#include "dialogs/datechoice.h"
#include "toolkit/form.h"
#include "toolkit/prompt.h"

class QCalendarWidget;
class TEdit;

class TFormAskDate : public TForm
{
    Q_OBJECT

public:
    explicit TFormAskDate(QObject *owner = nullptr);

    // A "date" request of the prompt service: shown modally, the chosen date on OK.
    TPromptAnswer Answer(const TPromptRequest &request);
    // Prepares a question without showing the window (Answer does this first).
    void Prepare(const QString &prompt, const QDate &date);

    TDateChoice &Choice() { return choice_; }
    QDate Date() const { return choice_.Date(); }
    // Shows the choice in every part of the window except `typing` (the field being typed in).
    void Refresh(QObject *typing = nullptr);

public slots:
    void StepClick(QObject *Sender);
    void PartChange(QObject *Sender);
    void MonthChange(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool HandleKey(QKeyEvent *event);
    TEdit *Edit(const char *name) const;

    TDateChoice choice_;
    QCalendarWidget *calendar_ = nullptr;
    bool refreshing_ = false;
};
