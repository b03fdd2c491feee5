/*
 * Shows the date question and keeps the day, month, year and week edits, the month list, the date
 * label and the calendar in step with one TDateChoice. Every change (calendar click, step button,
 * typed part, month list, key) updates choice_ and then calls Refresh. Refresh writes the date
 * back to every view with refreshing_ set, so the change handlers fired by those writes return
 * early. Answer fills the form from a request, runs it modally, and returns choice_'s date on OK.
 */
#include "dialogs/formaskdate.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "toolkit/button.h"
#include "toolkit/combobox.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/panel.h"

// Kept in a static function at file scope because Q_INIT_RESOURCE cannot be used inside a
// namespace; the constructor calls it before loading the layout from the resource.
static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace {

// The order in which "." and "," move the focus between the parts.
const char *const kParts[] = {"EditDay", "EditMonth", "EditYear"};

} // namespace

TFormAskDate::TFormAskDate(QObject *owner) : TForm(owner)
{
    InitDialogResources();
    SetName(QStringLiteral("FormAskDate"));
    QString error;
    if (!LoadLayoutFile(QStringLiteral(":/dialogs/formaskdate.lay"), &error))
        qWarning("FormAskDate layout: %s", qPrintable(error));
    setFocusPolicy(Qt::StrongFocus);

    // The calendar is made only when the layout has this panel; every later use checks calendar_
    // for null.
    if (auto *host = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("PanelCalendar")))) {
        calendar_ = new QCalendarWidget(host);
        calendar_->setFirstDayOfWeek(Qt::Monday);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
        calendar_->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
        calendar_->setNavigationBarVisible(false); // the month list and the buttons move it
        calendar_->setGridVisible(true);
        // Neither the calendar nor any of its children take focus, so keys stay with the edits,
        // where the event filter handles them.
        calendar_->setFocusPolicy(Qt::NoFocus);
        for (QWidget *w : calendar_->findChildren<QWidget *>())
            w->setFocusPolicy(Qt::NoFocus);
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(calendar_);
        // A clicked date replaces the choice through SetDate, so even a click on the current date
        // refreshes.
        connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) {
            choice_.SetDate(d);
            Refresh();
        });
    }
    if (auto *months = qobject_cast<TComboBox *>(FindComponent(this, QStringLiteral("ComboMonth")))) {
        QStringList names;
        for (int m = 1; m <= 12; ++m)
            names << QLocale().standaloneMonthName(m);
        months->SetItems(names);
        months->SetDropDownCount(12);
    }
    for (const char *name : {"EditDay", "EditMonth", "EditYear", "EditWeek"}) {
        if (TEdit *e = Edit(name)) {
            e->Line()->setAlignment(Qt::AlignCenter);
            // The filter lets the arrows, the page keys, "." and "," reach HandleKey before the
            // edit itself handles them.
            e->Line()->installEventFilter(this);
        }
    }
    Refresh();
}

TEdit *TFormAskDate::Edit(const char *name) const
{
    return qobject_cast<TEdit *>(FindComponent(this, QString::fromLatin1(name)));
}

void TFormAskDate::Prepare(const QString &prompt, const QDate &date)
{
    choice_.SetDate(date);
    // An empty prompt leaves the heading's caption from the layout.
    if (auto *heading = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelHeading"))); heading && !prompt.isEmpty())
        heading->SetCaption(prompt);
    Refresh();
}

TPromptAnswer TFormAskDate::Answer(const TPromptRequest &request)
{
    // With no "prompt" value, the request's text is shown.
    const QString prompt = request.values.value(QStringLiteral("prompt"), request.text).toString();
    Prepare(prompt, request.values.value(QStringLiteral("date")).toDate());
    if (TEdit *day = Edit("EditDay"))
        day->Line()->setFocus();
    if (ShowModal() != mrOk)
        return TPromptAnswer{mrCancel, QVariant()};
    return TPromptAnswer{mrOk, choice_.Date()};
}

// The edit being typed in is not rewritten. For example, typing "13" into the day edit takes day
// 13 and updates the other fields, while the day edit's text and cursor stay as typed.
void TFormAskDate::Refresh(QObject *typing)
{
    refreshing_ = true;
    const QDate d = choice_.Date();
    const struct { const char *name; int value; } parts[] = {
        {"EditDay", d.day()}, {"EditMonth", d.month()}, {"EditYear", d.year()}, {"EditWeek", choice_.Week()}};
    for (const auto &p : parts)
        if (TEdit *e = Edit(p.name); e && e != typing)
            e->SetText(QString::number(p.value));
    if (auto *months = qobject_cast<TComboBox *>(FindComponent(this, QStringLiteral("ComboMonth"))))
        months->SetItemIndex(d.month() - 1);
    if (auto *shown = qobject_cast<TPanel *>(FindComponent(this, QStringLiteral("LabelDate"))))
        shown->SetCaption(QLocale().toString(d, QLocale::ShortFormat));
    if (calendar_) {
        calendar_->setCurrentPage(d.year(), d.month());
        calendar_->setSelectedDate(d);
        // The row of the chosen day stands out, as its week number does in the week field.
        calendar_->setDateTextFormat(QDate(), QTextCharFormat());
        QTextCharFormat week;
        week.setBackground(QColor(0xcc, 0xe4, 0xf7));
        // dayOfWeek runs from 1 (Monday) to 7, so for a Wednesday (3) this steps back 2 days.
        const QDate monday = d.addDays(1 - d.dayOfWeek());
        for (int i = 0; i < 7; ++i)
            calendar_->setDateTextFormat(monday.addDays(i), week);
    }
    refreshing_ = false;
}

void TFormAskDate::StepClick(QObject *Sender)
{
    const QString name = Sender ? Sender->objectName() : QString();
    // Names ending "Next" step forward and all other names step back; a sender matching no button
    // prefix only refreshes.
    const int dir = name.endsWith(QLatin1String("Next")) ? 1 : -1;
    if (name.startsWith(QLatin1String("ButtonDay")))
        choice_.MoveDays(dir);
    else if (name.startsWith(QLatin1String("ButtonWeek")))
        choice_.MoveDays(7 * dir);
    else if (name.startsWith(QLatin1String("ButtonMonth")))
        choice_.MoveMonths(dir);
    else if (name.startsWith(QLatin1String("ButtonYear")))
        choice_.MoveYears(dir);
    Refresh();
}

void TFormAskDate::PartChange(QObject *Sender)
{
    auto *edit = qobject_cast<TEdit *>(Sender);
    // Text that is not a whole number, such as an emptied field during typing, leaves the date as
    // is.
    if (refreshing_ || !edit)
        return;
    bool ok = false;
    const int n = edit->Text().trimmed().toInt(&ok);
    if (!ok)
        return;
    const QString name = edit->objectName();
    bool changed = false;
    if (name == QLatin1String("EditDay"))
        changed = choice_.SetDay(n);
    else if (name == QLatin1String("EditMonth"))
        changed = choice_.SetMonth(n);
    else if (name == QLatin1String("EditYear"))
        changed = choice_.SetYear(n);
    else if (name == QLatin1String("EditWeek"))
        changed = choice_.SetWeek(n);
    if (changed)
        Refresh(edit);
}

void TFormAskDate::MonthChange(QObject *Sender)
{
    auto *months = qobject_cast<TComboBox *>(Sender);
    if (refreshing_ || !months || months->ItemIndex() < 0)
        return;
    // A day the month does not have leaves the date, and the list shows its month again.
    choice_.SetMonth(months->ItemIndex() + 1);
    Refresh();
}

bool TFormAskDate::HandleKey(QKeyEvent *event)
{
    // The handled keys move the date and refresh; any other key returns false, so the edit or the
    // form handles it.
    switch (event->key()) {
    case Qt::Key_Left: choice_.MoveDays(-1); break;
    case Qt::Key_Right: choice_.MoveDays(1); break;
    case Qt::Key_Up: choice_.MoveDays(-7); break;
    case Qt::Key_Down: choice_.MoveDays(7); break;
    case Qt::Key_PageUp: choice_.MoveMonths(-1); break;
    case Qt::Key_PageDown: choice_.MoveMonths(1); break;
    case Qt::Key_Period:
    case Qt::Key_Comma: {
        // "." and "," go from day to month to year and back to day, as a date is typed.
        QWidget *focus = focusWidget();
        // at is the index after the focused part, or 0 when none of the three has focus. With
        // focus in EditYear (i = 2), at is 3, and 3 % 3 moves the focus to EditDay.
        int at = 0;
        for (int i = 0; i < 3; ++i)
            if (TEdit *e = Edit(kParts[i]); e && e->Line() == focus)
                at = i + 1;
        if (TEdit *next = Edit(kParts[at % 3])) {
            next->Line()->setFocus();
            next->Line()->selectAll();
        }
        return true;
    }
    default: return false;
    }
    Refresh();
    return true;
}

bool TFormAskDate::eventFilter(QObject *watched, QEvent *event)
{
    // Key presses in the watched edits that HandleKey takes are consumed; everything else goes on
    // to TForm.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return TForm::eventFilter(watched, event);
}

void TFormAskDate::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Escape close the form before HandleKey sees them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        SetModalResult(mrOk);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        return;
    }
    if (!HandleKey(event))
        TForm::keyPressEvent(event);
}
