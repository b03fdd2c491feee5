/*
 * Shows, logs and times the line's state on a status bar. Each setter rewrites one panel through
 * SetPanel, which keeps that panel's width and alignment. It sends the English text to the
 * context's log hook and stores the new state. Speed is the distance since a start mark (a time
 * and a cutter reading) divided by the time since that mark. SetMain with any state but runStop
 * resets the mark, and so does the end of a cut. FollowReading, driven by a 150 ms timer, also
 * restarts it after stand-stills and counter leaps. Run time accumulates only while the main state
 * is not runStop.
 */
#include "qstatus.h"

#include <QCoreApplication>
#include <QPainter>
#include <cmath>

#include "dialogs/numtext.h"
#include "toolkit/statusbar.h"

namespace {

// Indexed by eMain, so the order must match the enum's; QT_TRANSLATE_NOOP only marks the English
// for extraction, and Tr translates later.
const char *const kMainTexts[] = {
    QT_TRANSLATE_NOOP("TqStatus", "Stop"), QT_TRANSLATE_NOOP("TqStatus", "Single"),
    QT_TRANSLATE_NOOP("TqStatus", "Batch"), QT_TRANSLATE_NOOP("TqStatus", "Run in"),
    QT_TRANSLATE_NOOP("TqStatus", "Loading1"), QT_TRANSLATE_NOOP("TqStatus", "Loading2"),
    QT_TRANSLATE_NOOP("TqStatus", "To hole"),
};

// Indexed by eRun, with entry 0 empty for runNo; the fourteen entries must stay in the enum's
// order.
const char *const kRunTexts[] = {
    "", QT_TRANSLATE_NOOP("TqStatus", "Run sheet"), QT_TRANSLATE_NOOP("TqStatus", "Run tile"),
    QT_TRANSLATE_NOOP("TqStatus", "To rearcut"), QT_TRANSLATE_NOOP("TqStatus", "Waiting"),
    QT_TRANSLATE_NOOP("TqStatus", "Prg.Wait"), QT_TRANSLATE_NOOP("TqStatus", "CoG"),
    QT_TRANSLATE_NOOP("TqStatus", "Move conv."), QT_TRANSLATE_NOOP("TqStatus", "Run punch"),
    QT_TRANSLATE_NOOP("TqStatus", "Cut pos"), QT_TRANSLATE_NOOP("TqStatus", "Back"),
    QT_TRANSLATE_NOOP("TqStatus", "Near hole"), QT_TRANSLATE_NOOP("TqStatus", "To hole"),
    QT_TRANSLATE_NOOP("TqStatus", "Run punch2"),
};

QString Tr(const QString &english)
{
    // Translates in the same "TqStatus" context the marks above use, so marked texts find their
    // translations.
    return QCoreApplication::translate("TqStatus", english.toUtf8().constData());
}

} // namespace

QString TqStatus::MainText(eMain value)
{
    // Out-of-range values give an empty string; fromLatin1 means the table texts must stay
    // Latin-1.
    return int(value) >= 0 && int(value) < int(std::size(kMainTexts)) ? QString::fromLatin1(kMainTexts[value]) : QString();
}

QString TqStatus::RunText(eRun value)
{
    // The colon lets SetRun append the wait mask to the logged text, e.g. mask 5 logs "Line run:
    // Prg.Wait:5".
    if (value == runProgWait)
        return QStringLiteral("Prg.Wait:");
    return int(value) >= 0 && int(value) < int(std::size(kRunTexts)) ? QString::fromLatin1(kRunTexts[value]) : QString();
}

QString TqStatus::RunTextByNumber(int number)
{
    if (number < 0 || number >= int(std::size(kRunTexts)))
        return QStringLiteral("???");
    return QString::fromLatin1(kRunTexts[number]);
}

void TqStatus::SetUpStatusBar(TStatusBar *bar)
{
    struct Design { const char *text; int width; TPanel::TAlignment align; bool ownerDraw; };
    // One row per Panel in enum order; Hydr starts at width 0, the width SetHydr gives it while
    // hydraulics are on.
    const Design design[PanelCount] = {
        {"Stop", 100, TPanel::taCenter, false},        {"", 90, TPanel::taCenter, false},
        {"", 50, TPanel::taLeftJustify, false},        {"", 50, TPanel::taLeftJustify, false},
        {"Hydr", 0, TPanel::taCenter, false},          {"Front correction", 150, TPanel::taRightJustify, true},
        {"Speed", 100, TPanel::taRightJustify, false}, {"", 100, TPanel::taRightJustify, false},
        {"User", 50, TPanel::taRightJustify, false},
    };
    // The count is set first so every index written below exists.
    bar->SetPanelCount(PanelCount);
    for (int i = 0; i < PanelCount; ++i) {
        // A fresh panel per index, unlike SetPanel, which edits the panel already on the bar.
        TStatusPanel p;
        p.text = Tr(QString::fromLatin1(design[i].text));
        p.width = design[i].width;
        p.alignment = design[i].align;
        p.ownerDraw = design[i].ownerDraw;
        bar->SetPanel(i, p);
    }
    // Alarm panels: red with yellow text, two pixels in from the left edge.
    QObject::connect(bar, &TStatusBar::OnDrawPanel, bar, [](QObject *sender, int panel, QPainter *canvas, const QRect &r) {
        // The text drawn is read back from the bar that raised the signal, so it is whatever the
        // last SetPanel or SetPanelText wrote.
        auto *sb = qobject_cast<TStatusBar *>(sender);
        canvas->fillRect(r, Qt::red);
        canvas->setPen(Qt::yellow);
        canvas->drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, sb->PanelText(panel));
    });
}

TqStatus::TqStatus(TStatusBar *statusBar, TqStatusContext context, QObject *parent)
    : QObject(parent), bar_(statusBar), ctx_(std::move(context))
{
    // The first texts and log lines appear although the states start at their first values.
    shown_ = false;
    // main_ and run_ already hold runStop and runNo, so with shown_ true these two calls would
    // return early; runStartedAt_ is -1, so the run timer stays stopped.
    SetMain(runStop);
    SetRun(runNo);
    shown_ = true;
    // SetCutting(false) also sets the first speed mark.
    SetCutting(false);
    // pressing_ is already false, so no press time is taken; the later lines zero the press times
    // anyway.
    SetPressing(false);
    SetFrontCorrection(0);
    pressStart_ = 0;
    lastPressTime_ = 0;
    StartMark();
    // A zero reading puts "0 m/min" on both the speed panel and the last-speed panel.
    ShowLastSpeed(0);
    followReading_ = Reading();
    followTime_ = Now();
    // Without a bar or either hook FollowReading never runs; the timer is a child of this object
    // and dies with it.
    if (bar_ && ctx_.cutterReading && ctx_.clock) {
        follow_ = new QTimer(this);
        follow_->setInterval(150);
        connect(follow_, &QTimer::timeout, this, &TqStatus::FollowReading);
        follow_->start();
    }
}

void TqStatus::FollowReading()
{
    const double reading = Reading();
    const double now = Now();
    // A reading that leaps further than any strip runs between two looks was set, not run
    // (the counter re-based after a cut): the measurement starts afresh from the new reading.
    // So is any change while the blade is down: the strip stands while it is cut, and the
    // counter is re-based there (a leap of a sheet's length in one look is no speed).
    const double dt = now - followTime_;
    // dt > 0 avoids dividing by zero when the clock has not advanced or is missing. At 10000 mm/s,
    // a look 0.15 s later accepts up to 1500 mm, so 3000 to 0 is a re-base.
    if (reading != followReading_ && (cutting_ || (dt > 0 && std::abs(reading - followReading_) / dt > kMaxStripSpeed))) {
        // The panel is not refreshed here; the new speed first shows on the next real move.
        startTime_ = now;
        startReading_ = reading;
        followReading_ = reading;
        followTime_ = now;
        lastMove_ = now;
        standing_ = false;
        return;
    }
    if (reading != followReading_) {
        // standing_ starts true, so the very first move also starts the measurement from the
        // previous look.
        if (standing_) {
            // Measured from where and when the strip last stood.
            startTime_ = followTime_;
            startReading_ = followReading_;
            standing_ = false;
        }
        lastMove_ = now;
        followReading_ = reading;
        UpdateSpeed();
    } else if (!standing_ && now - lastMove_ >= 1.0) {
        standing_ = true;
    }
    // Updated on every look, so after a stand the measurement starts at most one timer interval
    // before the move began.
    followTime_ = now;
}

void TqStatus::Log(const QString &text) const
{
    if (ctx_.log)
        ctx_.log(text);
}

// With no clock every time is 0, so SpeedText's dt is never positive and the speed stays "0".
double TqStatus::Now() const { return ctx_.clock ? ctx_.clock() : 0.0; }
double TqStatus::Reading() const { return ctx_.cutterReading ? ctx_.cutterReading() : 0.0; }

void TqStatus::SetPanel(Panel panel, const QString &text, bool ownerDraw)
{
    // bar_ is a QPointer, so it reads null once the status bar is destroyed.
    if (!bar_)
        return;
    TStatusPanel p = bar_->Panel(panel);
    p.text = text;
    p.ownerDraw = ownerDraw;
    bar_->SetPanel(panel, p);
}

void TqStatus::SetMain(eMain value)
{
    // After construction, repeats are dropped, so only real changes are logged.
    if (value == main_ && shown_)
        return;
    SetPanel(pnMain, Tr(MainText(value)), false);
    Log(QStringLiteral("Line status: ") + MainText(value));
    main_ = value;
    // Any non-stop state restarts the speed mark, including a change from Single to Batch.
    if (value != runStop)
        StartMark();
    // The run timer runs while the line is not stopped.
    if (value != runStop && runStartedAt_ < 0)
        runStartedAt_ = Now();
    else if (value == runStop && runStartedAt_ >= 0) {
        // E.g. started at 100 s and stopped at 160 s adds 60 s; RunTime adds the open stretch
        // while running.
        runAccumulated_ += Now() - runStartedAt_;
        runStartedAt_ = -1;
    }
}

void TqStatus::SetRun(eRun value)
{
    if (value == run_ && shown_)
        return;
    // Waiting states are owner-drawn, so the bar's draw handler paints them red with yellow text.
    const bool red = value == runWait || value == runProgWait;
    QString text = Tr(RunText(value));
    QString logText = RunText(value);
    if (value == runProgWait) {
        // A missing wait mask shows as 0; mask 5 gives the translated "Prg.Wait" then ":5".
        const QString mask = QString::number(ctx_.waitMask ? *ctx_.waitMask : 0);
        text = Tr(QStringLiteral("Prg.Wait")) + QLatin1Char(':') + mask;
        logText += mask;
    }
    SetPanel(pnRun, text, red);
    Log(QStringLiteral("Line run: ") + logText);
    run_ = value;
}

void TqStatus::SetCutting(bool value)
{
    // No equality check: every call logs, even a repeat.
    const QString text = value ? QStringLiteral("Cut") : QString();
    SetPanel(pnCut, value ? Tr(text) : QString(), false);
    Log(QStringLiteral("Cut: ") + text);
    // The end of a cut restarts the mark, so the next sheet's speed counts from there; cutting_
    // also makes FollowReading re-base on any change.
    if (!value)
        StartMark();
    cutting_ = value;
}

void TqStatus::SetPressing(bool value)
{
    const QString text = value ? QStringLiteral("Press") : QString();
    SetPanel(pnPress, value ? Tr(text) : QString(), false);
    Log(QStringLiteral("Press: ") + text);
    // A press time is only taken on a true-to-false change: pressing at 10.0 s and releasing at
    // 12.5 s gives 2.5 s.
    if (value)
        pressStart_ = Now();
    else if (pressing_)
        lastPressTime_ = Now() - pressStart_;
    pressing_ = value;
    // Refreshes the speed and, through RefreshInfo, the shown press time.
    UpdateSpeed();
}

void TqStatus::Setpunching(bool value)
{
    const QString text = value ? QStringLiteral("Punch") : QString();
    // Shares the press panel with Pressing and Punch2, so the last call's text wins; the press
    // timing is untouched.
    SetPanel(pnPress, value ? Tr(text) : QString(), false);
    Log(QStringLiteral("Punch: ") + text);
    punching_ = value;
}

void TqStatus::Setpunching2(bool value)
{
    const QString text = value ? QStringLiteral("Punch2") : QString();
    // Also writes the press panel, without touching the press timing.
    SetPanel(pnPress, value ? Tr(text) : QString(), false);
    Log(QStringLiteral("Punch2: ") + text);
    punching2_ = value;
}

void TqStatus::SetHydr(bool value)
{
    const QString text = value ? QStringLiteral("Hydr. on") : QStringLiteral("Hydr. off");
    // Hydraulics off is owner-drawn and so painted red.
    SetPanel(pnHydr, Tr(text), !value);
    if (bar_) {
        // The widths swap: with hydraulics on the Hydr panel gets 0 and Cut and Press get 50 each,
        // and with them off the reverse, 100 and 0.
        bar_->SetPanelWidth(pnHydr, value ? 0 : 100);
        bar_->SetPanelWidth(pnCut, value ? 50 : 0);
        bar_->SetPanelWidth(pnPress, value ? 50 : 0);
    }
    Log(QStringLiteral("Hydr: ") + text);
    hydr_ = value;
}

int TqStatus::GetFrontCorrection() const
{
    // The hook, when given, wins over the local field.
    return ctx_.frontCorrection ? ctx_.frontCorrection() : frontCorrection_;
}

void TqStatus::SetFrontCorrection(int value)
{
    // Read before storing, so only a changed value is logged.
    const int stored = GetFrontCorrection();
    QString text;
    QString suffix;
    bool red = false;
    bool setPanel = true;
    switch (value) {
    case 0: break;
    case 1: text = QStringLiteral("Front correction"); suffix = QStringLiteral(" 1"); break;
    case 2: text = QStringLiteral("Front correction"); suffix = QStringLiteral(" 2"); red = true; break;
    case 3: text = QStringLiteral("Do front correction!"); red = true; break;
    // Values outside 0 to 3 only clear the text and leave the panel's owner-draw flag as it was.
    default: setPanel = false; break;
    }
    if (setPanel)
        SetPanel(pnInfo, text.isEmpty() ? QString() : Tr(text) + suffix, red);
    else if (bar_)
        bar_->SetPanelText(pnInfo, QString());
    if (value != stored)
        Log(QStringLiteral("Front cor: ") + text + suffix);
    // The value goes either to the hook or to the local field, never both.
    if (ctx_.setFrontCorrection)
        ctx_.setFrontCorrection(value);
    else
        frontCorrection_ = value;
}

void TqStatus::StartMark()
{
    startTime_ = Now();
    startReading_ = Reading();
}

QString TqStatus::SpeedText(double reading)
{
    QString number = QStringLiteral("0");
    // A zero reading is taken as no reading and shows "0".
    if (reading != 0) {
        const double dt = Now() - startTime_;
        if (dt > 0)
            number = FloatToDisplay((reading - startReading_) / dt * 60.0 / 1000.0, 1);
    }
    const QString text = number + QLatin1Char(' ') + Tr(QStringLiteral("m/min"));
    // The speed panel is written even when ShowLastSpeed calls this.
    if (bar_)
        bar_->SetPanelText(pnSpeed, text);
    // Every speed update also refreshes the info panel.
    RefreshInfo();
    return text;
}

QString TqStatus::UpdateSpeed() { return SpeedText(Reading()); }

void TqStatus::ShowLastSpeed(double reading)
{
    // Both speed panels end up with the same text.
    const QString text = SpeedText(reading);
    if (bar_)
        bar_->SetPanelText(pnLastSpeed, text);
}

void TqStatus::RefreshInfo()
{
    // A front correction of 1 or more owns the info panel, so it is left alone.
    if (GetFrontCorrection() >= 1 || !bar_)
        return;
    // The press hook must be present and return true.
    if (!(ctx_.pressInUse && ctx_.pressInUse()))
        return;
    const double speed = ctx_.positioningSpeed ? ctx_.positioningSpeed() : 0.0;
    // Press time, then the positioning speed converted as in SpeedText: 250 mm/s shows as 15
    // m/min.
    bar_->SetPanelText(pnInfo, FloatToDisplay(lastPressTime_, 1) + QStringLiteral(" s  ")
                                   + FloatToDisplay(speed * 60.0 / 1000.0, 1) + QLatin1Char(' ')
                                   + Tr(QStringLiteral("m/min")));
}

double TqStatus::RunTime() const
{
    // While stopped runStartedAt_ is -1, so only the accumulated time counts.
    return runAccumulated_ + (runStartedAt_ >= 0 ? Now() - runStartedAt_ : 0.0);
}

void TqStatus::RestartRunTime()
{
    // A running line restarts its open stretch from now; a stopped one stays stopped.
    runAccumulated_ = 0;
    if (runStartedAt_ >= 0)
        runStartedAt_ = Now();
}
