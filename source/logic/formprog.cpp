/*
 * Runs the logic programs window. It builds a top bar with run, pause and save buttons and a
 * timer-period field above a list of programs. It owns a TAllSteps, which it loads from the
 * program file and restarts at once. The main list also registers itself as the main steps and as
 * the handler of the shell's program events, then runs the events that came in before it existed.
 * A 5-second timer saves changed parameters, and a 500 ms timer refreshes the list only while the
 * window is shown. Destruction undoes the registration first, then ends the program threads, saves
 * and drops the timer-period request.
 */
#include "logic/formprog.h"

#include <QSet>
#include <QTimer>

#include "io/iodriver.h"
#include "logic/allsteps.h"
#include "logic/cmpprog.h"
#include "logic/stepprogram.h"
#include "logic/timerperiod.h"
#include "params/param.h"
#include "settings/inireadorder.h"
#include "shell/programevents.h"
#include "toolkit/button.h"
#include "toolkit/listbox.h"
#include "toolkit/panel.h"

namespace {

// Section of the settings that holds the timer field and the PrgFileName key.
const QString kSection = QStringLiteral("Logic Programs");

// Events whose program a site may leave out without being told.
const QSet<QString> &SilentEvents()
{
    // An event in this set starts its program with askToAdd false, so a missing program is not
    // offered for adding; any other event name asks.
    static const QSet<QString> names = {QStringLiteral("BeforeApplicationRun"), QStringLiteral("RunNoMove"),
                                        QStringLiteral("RunWrongDir"), QStringLiteral("OnStartRun"),
                                        QStringLiteral("UserChange")};
    return names;
}

// The program states as the window shows them.
const char *const kStates[] = {QT_TRANSLATE_NOOP("TFormProg", "No thread"), QT_TRANSLATE_NOOP("TFormProg", "Running"),
                               QT_TRANSLATE_NOOP("TFormProg", "Waiting"), QT_TRANSLATE_NOOP("TFormProg", "Paused"),
                               QT_TRANSLATE_NOOP("TFormProg", "Held"), QT_TRANSLATE_NOOP("TFormProg", "Stopped"),
                               QT_TRANSLATE_NOOP("TFormProg", "Ended")};

// Compares the state text with the untranslated names and returns the translation, so "Paused"
// shows as tr("Paused"); an unknown state text is shown unchanged.
QString StateCaption(const QString &state)
{
    for (const char *s : kStates)
        if (state == QLatin1String(s))
            return TFormProg::tr(s);
    return state;
}

} // namespace

// The default window is the main list over the file named in the settings.
TFormProg::TFormProg(QObject *owner) : TFormProg(owner, ProgramFileName(), true) {}

TFormProg::TFormProg(QObject *owner, const QString &fileName, bool mainList)
    : TForm(owner), steps_(std::make_unique<TAllSteps>()), mainList_(mainList)
{
    // Build comes first because the paused handler and RefreshList use run_, pause_ and list_.
    Build();
    // Run is enabled only while paused and Pause only while running; Build starts Run disabled to
    // match programs that run at once.
    steps_->SetPausedHandler([this](bool paused) {
        run_->SetEnabled(paused);
        pause_->SetEnabled(!paused);
        RefreshList();
    });
    // Programs wait on the machine's clock, the one positioning and the log lines use.
    steps_->SetClock([] { return ClockValue(); });
    steps_->SetWindow(this);
    // Parameters the programs change (counts, settings) reach the disk within seconds, not
    // only when the program ends.
    auto *paramsSave = new QTimer(this);
    // Every 5000 ms; nothing is written unless ParamsChanged reports a change.
    paramsSave->setInterval(5000);
    connect(paramsSave, &QTimer::timeout, this, [this] {
        if (steps_->ParamsChanged())
            steps_->SaveParams();
    });
    paramsSave->start();
    // Every program in the file starts over from here.
    steps_->LoadFromFile(fileName);
    steps_->RestartAll();
    if (mainList_) {
        // The destructor clears the main steps only while they are still this list's.
        SetMainSteps(steps_.get());
        // The handler returns whether the program was found.
        SetProgramEventHandler([this](const QString &name) { return StartProgram(name, !SilentEvents().contains(name)); });
        ExtraComponentErrorType(); // the bound controls' channel is listed from the start
        // Controls made before this window (a button restored down, the tab shown) had
        // nowhere to start their programs: each runs its pending event once now.
        RunPendingProgramEvents();
    }
    // First fill, before any show event.
    RefreshList();
}

TFormProg::~TFormProg()
{
    // The event handler goes first, so no event starts a program while the threads are ended
    // below.
    if (mainList_) {
        SetProgramEventHandler({});
        if (MainSteps() == steps_.get())
            SetMainSteps(nullptr);
    }
    refresh_->stop();
    // Threads end before Save, so the saved file and parameters are those left when every program
    // has stopped.
    steps_->TerminateAll();
    Save();
    // Withdraws this window's timer-period request by asking for 0.
    RequestTimerPeriod(0);
    DestroyComponents();
}

void TFormProg::Build()
{
    SetBounds(120, 120, 640, 420);
    auto *top = new TPanel(this);
    top->SetName(QStringLiteral("PanelTop"));
    top->SetParentControl(ClientWidget());
    top->SetAlign(alTop);
    top->SetHeight(44);

    // Makes an 84×28 button in the top panel at the given left edge, wires its click to the given
    // member slot and returns it.
    auto button = [this, top](const char *name, const QString &caption, int left, void (TFormProg::*click)(QObject *)) {
        auto *b = new TButton(this);
        b->SetName(QLatin1String(name));
        b->SetParentControl(top);
        b->SetCaption(caption);
        b->SetBounds(left, 8, 84, 28);
        connect(b, &TControl::OnClick, this, click);
        return b;
    };
    run_ = button("ButtonRun", tr("&Run"), 8, &TFormProg::ButtonRunClick);
    pause_ = button("ButtonPause", tr("Pau&se"), 100, &TFormProg::ButtonPauseClick);
    button("ButtonSave", tr("S&ave"), 192, &TFormProg::ButtonSaveClick);
    // Programs run from the start, so Run has nothing to do until Pause is pressed.
    run_->SetEnabled(false);

    timer_ = new TqParam(this);
    timer_->SetName(QStringLiteral("Timer"));
    timer_->SetParentControl(top);
    timer_->SetCaption(tr("Timer"));
    timer_->SetHint(tr("Timer period in ms"));
    timer_->SetLabelWidth(50);
    timer_->SetBounds(300, 8, 130, 28);
    timer_->SetMinValue(1);
    // The period is kept between 1 and 20 ms. The 10 shown before Load is replaced by a saved
    // value.
    timer_->SetMaxValue(20);
    timer_->ShowValue(10);
    timer_->Ini()->SetIniSection(kSection);
    timer_->Ini()->SetSaveName(QStringLiteral("Timer"));
    timer_->Ini()->Load();
    // int() truncates the value. Each later change of the field sends a new request through
    // AfterSet.
    RequestTimerPeriod(int(timer_->GetValue()));
    connect(timer_, &TqParam::AfterSet, this, [](QObject *, double &value, bool &) { RequestTimerPeriod(int(value)); });

    list_ = new TListBox(this);
    list_->SetName(QStringLiteral("ListPrograms"));
    list_->SetParentControl(ClientWidget());
    list_->SetAlign(alClient);

    // Started only by showEvent and stopped by hideEvent.
    refresh_ = new QTimer(this);
    refresh_->setInterval(500);
    connect(refresh_, &QTimer::timeout, this, &TFormProg::RefreshList);
}

QString TFormProg::ProgramFileName()
{
    const QString name = IniReadOrder().ReadString(QString(), kSection, QStringLiteral("PrgFileName"));
    // A blank or missing PrgFileName gives IniName(".prg"); otherwise the trimmed name goes to
    // IniName with ".prg".
    return name.trimmed().isEmpty() ? IniName(QStringLiteral(".prg")) : IniName(name.trimmed(), QStringLiteral(".prg"));
}

QString TFormProg::PrgFileName() const { return steps_->FileName(); }

int TFormProg::AutoAdd() const { return int(steps_->AutoAdd()); }

void TFormProg::SetAutoAdd(int state)
{
    // 1 means checked, 2 means grayed, and any other value, such as 0 or 7, means unchecked.
    steps_->SetAutoAdd(state == 1 ? TAllSteps::aaChecked : state == 2 ? TAllSteps::aaGrayed : TAllSteps::aaUnchecked);
}

QStringList TFormProg::ProgramLines() const
{
    QStringList lines;
    for (TStepProgram *p : steps_->Programs())
        lines << tr("%1   %2   line %3").arg(p->Id, StateCaption(p->StateText())).arg(p->GetCurNr() + 1);
    return lines;
}

bool TFormProg::StartProgram(const QString &name, bool askToAdd)
{
    const bool found = steps_->StartProgram(name, askToAdd);
    // A hidden window skips the refresh; showEvent fills the list when it appears.
    if (isVisible())
        RefreshList();
    return found;
}

bool TFormProg::StopProgram(const QString &name)
{
    const bool found = steps_->StopProgram(name);
    if (isVisible())
        RefreshList();
    return found;
}

bool TFormProg::SetProgramParam(const QString &name, double value) { return steps_->SetParamByName(name, value); }

void TFormProg::SetAllPaused(bool paused) { steps_->SetAllPaused(paused); }

bool TFormProg::Save() { return steps_->SaveToFile(); }

void TFormProg::RefreshList()
{
    // list_ stays null until Build creates it.
    if (!list_)
        return;
    const int keep = list_->ItemIndex();
    list_->SetItems(ProgramLines());
    // Keeps the selection but clamps it to the new end. Index 4 with three programs becomes 2; an
    // empty list, or no selection, gives -1.
    list_->SetItemIndex(std::min(keep, list_->Count() - 1));
}

// Unpauses every program; the paused handler then swaps the buttons' enabled states.
void TFormProg::ButtonRunClick(QObject *) { SetAllPaused(false); }

void TFormProg::ButtonPauseClick(QObject *) { SetAllPaused(true); }

void TFormProg::ButtonSaveClick(QObject *) { Save(); }

void TFormProg::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Refreshes at once, then every 500 ms while shown.
    RefreshList();
    refresh_->start();
}

void TFormProg::hideEvent(QHideEvent *event)
{
    refresh_->stop();
    TForm::hideEvent(event);
}
