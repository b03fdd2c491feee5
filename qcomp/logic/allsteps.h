// A program list: the lines of one program file (TOneProgStep, each holding its step) and the
// programs in it, each running in its own thread over the shared lines.
//
// Program file (".prg"): one step a line, "command: [id=]parameters  # comment". Written
// with the command (indented by two blanks unless it is a label or program header) and ":"
// padded to 20 columns, then "id=" and the parameters, and the comment after " # " at column
// 60. The list always ends with one empty line, which is not written. Program parameters
// (steps whose id holds "?") are kept in the section [ProgramParams] of the ini file named
// after the program file.
//
// Threads: the list and its lines are built, edited and saved on the GUI thread; edits hold
// every program paused and parked first. Program threads read the lines. The run operations
// and SetParamByName may be called while programs run.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class TCommError;
class TStepBasic;
class TStepProgram;
class TAllSteps;

class TOneProgStep
{
public:
    // A line with the command of registry index `commandIndex` (-1: the empty end line).
    TOneProgStep(int commandIndex, TAllSteps *steps);
    ~TOneProgStep();
    TOneProgStep(const TOneProgStep &) = delete;
    TOneProgStep &operator=(const TOneProgStep &) = delete;

    int CommandIndex() const { return commandIndex_; }
    TAllSteps *Steps() const { return steps_; }
    TStepBasic *Step() const { return step_.get(); }
    bool IsEmpty() const { return commandIndex_ == -1; }

    int Line = 0;
    QString CarryText; // the old step's parameters, handed to the new one

    // Changes the line's command; the parameter text goes over, id and comment do not.
    // Changing a step into a comment comments it out ("Goto::Label1"); changing such a
    // comment into a comment again restores the step. Nothing on the empty end line, for the
    // same command (unless a comment), or for an index beyond the registry.
    bool SetCommand(int index);
    bool Ask();
    // Command, blank, parameters ("----------" for the empty line), indented by
    // 4 - 2 x Level blanks when asked.
    QString DisplayText(bool indent = false) const;

private:
    int commandIndex_ = -2;
    TAllSteps *steps_;
    std::unique_ptr<TStepBasic> step_;
};

class TAllSteps
{
public:
    enum TAutoAdd { aaUnchecked, aaChecked, aaGrayed };

    TAllSteps();
    ~TAllSteps(); // every program thread ends before a line goes
    TAllSteps(const TAllSteps &) = delete;
    TAllSteps &operator=(const TAllSteps &) = delete;

    int Count() const { return int(lines_.size()); }
    TOneProgStep *At(int index) const;
    TStepBasic *StepAt(int index) const;
    QList<TStepProgram *> Programs() const;

    // The first line whose step has this id (case-sensitive), comment steps skipped unless
    // asked for; -1 when none.
    int IndexOfId(const QString &name, bool withComments = false) const;
    // The program header of that name, or nullptr.
    TStepProgram *ProgramNamed(const QString &name) const;

    void RestartAll();
    void StopAll();
    void PauseAll();
    void TerminateAll();
    void Renumber();
    // Until every program thread is parked; false after `timeoutMs`.
    bool WaitAllParked(int timeoutMs) const;

    // Editing, GUI thread: holds the programs paused and waits until they are parked; false
    // (nothing changes) when they do not park in time. The empty end line stays last.
    TOneProgStep *InsertLine(int index, int commandIndex);
    bool DeleteLine(int index);
    // The line's command changes (TOneProgStep::SetCommand).
    bool ChangeCommand(int index, int commandIndex);

    QString FileName() const { return fileName_; }
    // Reads a program file (replacing the lines; every program thread ends first), then its
    // parameters. A missing file leaves only the empty line (and says so); a file that cannot
    // be read leaves the list as it was and returns false.
    bool LoadFromFile(const QString &fileName, QString *error = nullptr);
    // Writes the parameters when changed, then the file when changed (empty name: FileName).
    bool SaveToFile(const QString &fileName = QString(), QString *error = nullptr);
    bool LoadParams(const QString &fileName = QString());
    bool SaveParams(const QString &fileName = QString(), QString *error = nullptr);
    // The ini file of the parameters: the program file's name with ".ini".
    QString ParamsFileName(const QString &fileName = QString()) const;

    bool Changed() const { return changed_.load(); }
    void SetChanged(bool on = true) { changed_.store(on); }
    bool ParamsChanged() const { return paramsChanged_.load(); }
    void SetParamsChanged(bool on = true) { paramsChanged_.store(on); }
    bool AllPaused() const { return allPaused_.load(); }
    // Pauses every program (true) or restarts them all (false).
    void SetAllPaused(bool paused);

    // The first parameter step of exactly that id gets the value; false when there is none.
    bool SetParamByName(const QString &name, double value);
    TOneProgStep *FindParamStep(const QString &name) const;

    // Program events. A name that is no program's: with `askToAdd`, AutoAdd decides whether
    // that is said (unchecked), the operator is asked to add the program (checked), or
    // nothing happens (grayed); without, nothing is said.
    TStepProgram *FindProgram(const QString &name, bool askToAdd);
    bool StartProgram(const QString &name, bool askToAdd = true);
    bool StopProgram(const QString &name);
    TAutoAdd AutoAdd() const { return autoAdd_; }
    void SetAutoAdd(TAutoAdd autoAdd) { autoAdd_ = autoAdd; }
    // The editor's current line: where an added program goes when the list has no comment
    // with the id "AutoAddEnd" (-1: before the empty end line).
    void SetEditorLine(int line) { editorLine_ = line; }

    // Texts for the operator (a missing file, unknown commands ...). By default they go to
    // the error log as "pe" lines, shown in the error window.
    void SetMessageHandler(std::function<void(const QString &)> handler);
    void Message(const QString &text) const;
    // Told when all programs were paused or let run (the editor's Run and Pause buttons).
    void SetPausedHandler(std::function<void(bool paused)> handler) { pausedHandler_ = std::move(handler); }

    // The "Logic Programs" window that runs this list (nullptr: none). A control that a step
    // of this list rebinds ("SetExtraProg") starts its programs through it. GUI thread.
    void SetWindow(QObject *window) { window_ = window; }
    QObject *Window() const { return window_.data(); }

    // The clock of every wait, in seconds. Default: a steady clock. Set it before programs
    // run. The I/O layer's ClockValue() is the machine's clock; a site runs on either, as
    // the waits only measure spans.
    void SetClock(std::function<double()> clock);
    double Now() const { return clock_(); }
    // Waits look at the clock again (after a virtual clock moved).
    void ClockAdvanced();

private:
    bool HoldForEdit();
    TStepProgram *AddProgram(const QString &name);
    void Clear();

    std::vector<std::unique_ptr<TOneProgStep>> lines_;
    QString fileName_;
    bool crlf_ = false;
    std::atomic_bool changed_{false};
    std::atomic_bool paramsChanged_{false};
    std::atomic_bool allPaused_{false};
    TAutoAdd autoAdd_ = aaUnchecked;
    int editorLine_ = -1;
    std::function<void(const QString &)> messageHandler_;
    std::function<void(bool)> pausedHandler_;
    std::function<double()> clock_;
    QPointer<QObject> window_;
};

// The error types of the logic programs: "pd" Program debug (events started and stopped),
// "pe" Program error (texts for the operator).
TCommError *ProgramDebugType();
TCommError *ProgramErrorType();

// The main program list (the "Logic Programs" window's), for components that start programs
// by name; nullptr when there is none. GUI thread.
TAllSteps *MainSteps();
void SetMainSteps(TAllSteps *steps);
