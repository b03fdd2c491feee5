// The steps that reach the operator and the windows:
// - "CondAskPasswd" asks the operator for a password (prompt kind "userpassword", answered by
//   the users window; without one the answer is no). The program's thread waits while the
//   user-interface thread asks; a question still open when its program is paused, stopped or
//   ended closes, answered no.
// - "SetExtraProg" binds a program to an event of a program-bound control
//   (`FormQ7100.Frame1.Button1.1 MyProg`): from then on the control starts its programs in the
//   list that ran the step.
// - "SetTextProg" writes a property of a control from a text (`FormQ7100.Label1.Caption New
//   text`), converted as the layout texts are; a text that does not fit is refused and logged.
// Windows and controls are touched on the user-interface thread only; the program's thread
// waits for that, and never longer than its program runs.
#pragma once

#include "logic/stepbasic.h"

class TStepAskUserPasswd : public TStepCond
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    std::atomic<bool> Answer{false};

    QString CommandName() const override { return QStringLiteral("CondAskPasswd"); }
    QString Explanation() const override { return QStringLiteral("True when user gives a right password."); }
    QString GetParamText() const override { return QString(); }
    void SetParamText(const QString &) override {}
    bool Test(TStepContext &context) override;
    bool Ask() override { return true; }
};

// Where "SetExtraProg" binds: window, control path, event number and program.
struct TExtraCValue
{
    QString ControlPath;
    QString FormName;
    qint32 EventNr = 0;
    QString ProgramName;
};

class TStepSetExtraProg : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TExtraCValue Value;

    QString CommandName() const override { return QStringLiteral("SetExtraProg"); }
    QString Explanation() const override { return QStringLiteral("Set program to component"); }
    // "FormName.ControlPath.EventNr ProgramName".
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    int Execute(TStepContext &context) override;
    void Enter(TStepContext &) override {}
    // "Choose component and program".
    bool Ask() override;
    // Binds now (user-interface thread); false when the window, control or binding is missing.
    bool Apply() const;

private:
    TSayOnce said_; // a missing control is said once until it is found
};

// Which property "SetTextProg" writes and the text.
struct TTextCValue
{
    QString ControlPath;
    QString FormName;
    QString PropName;
    QString NewText;
};

class TStepSetTextProg : public TStepBasic
{
public:
    std::unique_ptr<TStepBasic> Create() const override;
    TTextCValue Value;

    QString CommandName() const override { return QStringLiteral("SetTextProg"); }
    QString Explanation() const override { return QStringLiteral("Set new text to component"); }
    // "FormName.ControlPath.PropName NewText".
    QString GetParamText() const override;
    void SetParamText(const QString &text) override;
    int Execute(TStepContext &context) override;
    void Enter(TStepContext &) override {}
    // "Component to assign new text".
    bool Ask() override;
    // Writes now (user-interface thread); false with the reason in *error.
    bool Apply(QString *error = nullptr) const;

private:
    TSayOnce said_;
};
