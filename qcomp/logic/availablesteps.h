// TAvailableSteps: the registry of the commands of the logic programs, one prototype step
// each, in a fixed order: the index of a command is what a line keeps, and the order is the
// editor's command list. Created on first use with every command, each of its own class.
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

private:
    TAvailableSteps();
    std::vector<std::unique_ptr<TStepBasic>> prototypes_;
    std::unique_ptr<TStepBasic> dummy_;
};
