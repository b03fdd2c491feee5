// The "Logic Programs" window. It owns the main program list: the program file named in the
// settings ([Logic Programs] PrgFileName, default the settings file's name with ".prg"),
// loaded when the window is created, every program in it restarted at once. Other windows
// and the shell start, stop and set programs by name through it; it installs the handler of
// the shell's program events. At this stage it lists the programs with their states.
#pragma once

#include <memory>

#include "toolkit/form.h"

class QTimer;
class TAllSteps;
class TButton;
class TListBox;
class TqParam;

class TFormProg : public TForm
{
    Q_OBJECT
    Q_PROPERTY(QString PrgFileName READ PrgFileName)
    Q_PROPERTY(int AutoAdd READ AutoAdd WRITE SetAutoAdd)

public:
    explicit TFormProg(QObject *owner = nullptr);
    ~TFormProg() override; // every program thread ends, then what changed is saved

    TAllSteps *Steps() const { return steps_.get(); }
    QString PrgFileName() const;
    // 0 unchecked, 1 checked (ask to add a missing program), 2 grayed (say nothing).
    int AutoAdd() const;
    void SetAutoAdd(int state);
    // The main program file's name from the settings.
    static QString ProgramFileName();
    // One line per program: name, state, current line.
    QStringList ProgramLines() const;

public slots:
    bool StartProgram(const QString &name, bool askToAdd = true);
    bool StopProgram(const QString &name);
    bool SetProgramParam(const QString &name, double value);
    void SetAllPaused(bool paused);
    // Writes the program file and the parameters when they changed.
    bool Save();
    void RefreshList();

    void ButtonRunClick(QObject *Sender);
    void ButtonPauseClick(QObject *Sender);
    void ButtonSaveClick(QObject *Sender);

protected:
    // A window over another program file; only the main list takes the program events.
    TFormProg(QObject *owner, const QString &fileName, bool mainList);
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Build();

    std::unique_ptr<TAllSteps> steps_;
    bool mainList_;
    TListBox *list_ = nullptr;
    TButton *run_ = nullptr;
    TButton *pause_ = nullptr;
    TqParam *timer_ = nullptr;
    QTimer *refresh_ = nullptr;
};
