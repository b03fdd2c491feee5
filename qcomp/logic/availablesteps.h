// TAvailableSteps: the registry of the commands of the logic programs, one prototype step
// each, in a fixed order: the index of a command is what a line keeps, and the order is the
// editor's command list. Created on first use with every command; the commands whose
// behaviour a later module provides are held by steps that keep their parameter text
// (TStepKeep) until that module replaces them by their own class, by name.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TStepBasic;

class TAvailableSteps
{
public:
    // The process-wide registry with the 45 commands. GUI thread (start-up).
    static TAvailableSteps &Instance();

    int Count() const { return int(prototypes_.size()); }
    const TStepBasic *At(int index) const;
    // The prototype of the empty end line (not a command).
    const TStepBasic *Dummy() const { return dummy_.get(); }
    // The command of that name (trimmed, without case); -1 when none.
    int IndexOfName(const QString &name) const;
    QStringList Names() const;

    // Appends a command; its index. Names must be new.
    int Register(std::unique_ptr<TStepBasic> prototype);
    // Gives the command of the prototype's name that class from now on (the index stays).
    // Lines made before keep their steps: replace during start-up, before lists load.
    // False when no command has that name.
    bool Replace(std::unique_ptr<TStepBasic> prototype);
    // The same by index; false unless the prototype has that command's name.
    bool Replace(int index, std::unique_ptr<TStepBasic> prototype);

private:
    TAvailableSteps();
    std::vector<std::unique_ptr<TStepBasic>> prototypes_;
    std::unique_ptr<TStepBasic> dummy_;
};
