#include "logic/availablesteps.h"

#include "logic/stepbasic.h"
#include "logic/stepcomment.h"
#include "logic/stepcounter.h"
#include "logic/stepgoto.h"
#include "logic/stepio.h"
#include "logic/stepinverter.h"
#include "logic/stepkeep.h"
#include "logic/steppara.h"
#include "logic/stepprogram.h"

namespace {

struct TLaterCommand
{
    const char *name;
    const char *explanation;
    TStepKeep::TKind kind;
};

// The commands after "SetPriority", in registry order; their modules give them behaviour.
constexpr TLaterCommand kLater[] = {
    {"Post", "Message to post", TStepKeep::Number},
    {"ParaSave", "Saves named parameter to ini-file and EEPROM", TStepKeep::Condition},
    {"ParaWrite", "Writes named parameter.", TStepKeep::Condition},
    {"ParaRead", "Read named parameter to stack.", TStepKeep::Condition},
    {"ParaSetBits", "Sets specified bits in named parameter.", TStepKeep::Condition},
    {"ParaResetBits", "Clears specified bits in named parameter.", TStepKeep::Condition},
    {"ParaCondIsBitsSet", "Checks if specified bits are set", TStepKeep::Condition},
    {"ParaCondIsBitsReset", "Checks if specified bits are reset", TStepKeep::Condition},
    {"Calc", "Operates to the parameter", TStepKeep::Number},
    {"ParamCond", "Condition for parameter", TStepKeep::Condition},
    {"CalcStack", "Operates to the stack", TStepKeep::Number},
    {"StackCond", "Condition for stack", TStepKeep::Condition},
    {"CalcQParam", "Operates to the QParam", TStepKeep::Number},
    {"QParamCond", "Condition for QParam", TStepKeep::Condition},
    {"Inverter", "Set frequency to inverter", TStepKeep::Condition},
    {"CondAskPasswd", "True when user gives a right password.", TStepKeep::Condition},
    {"SetExtraProg", "Set program to component", TStepKeep::Plain},
    {"SetTextProg", "Set new text to component", TStepKeep::Plain},
};

} // namespace

TAvailableSteps &TAvailableSteps::Instance()
{
    static TAvailableSteps registry;
    return registry;
}

TAvailableSteps::TAvailableSteps()
{
    // The order is the command indexes: never change it, only append.
    Register(std::make_unique<TStepBlockComment>());
    Register(std::make_unique<TStepProgComment>());
    Register(std::make_unique<TStepComment>());
    Register(std::make_unique<TStepLabel>());
    Register(std::make_unique<TStepProgram>());
    Register(std::make_unique<TStepGoto>());
    Register(std::make_unique<TStepIfTrueGoto>());
    Register(std::make_unique<TStepIfFalseGoto>());
    Register(std::make_unique<TStepRepeat>());
    Register(std::make_unique<TStepPause>());
    Register(std::make_unique<TStepRun>());
    Register(std::make_unique<TStepStart>());
    Register(std::make_unique<TStepWait>());
    Register(std::make_unique<TStepCall>());
    Register(std::make_unique<TStepDouble>());
    Register(std::make_unique<TStepCondAInpOn>());
    Register(std::make_unique<TStepCondAInpOff>());
    Register(std::make_unique<TStepDoAOutOn>());
    Register(std::make_unique<TStepDoAOutOff>());
    Register(std::make_unique<TStepIOSimuOn>());
    Register(std::make_unique<TStepIOSimuOff>());
    Register(std::make_unique<TStepCondMeasureGT>());
    Register(std::make_unique<TStepCondMeasureLT>());
    Register(std::make_unique<TStepCondMove>());
    Register(std::make_unique<TStepSetCnt>());
    Register(std::make_unique<TStepGetCnt>());
    Register(std::make_unique<TStepSetPrio>());
    dummy_ = std::make_unique<TStepDummy>();
    for (const TLaterCommand &c : kLater)
        Register(std::make_unique<TStepKeep>(QString::fromLatin1(c.name), QString::fromLatin1(c.explanation), c.kind));
    Replace(std::make_unique<TStepParaSave>());
    Replace(std::make_unique<TStepParaWrite>());
    Replace(std::make_unique<TStepParaRead>());
    Replace(std::make_unique<TStepParaSetBits>());
    Replace(std::make_unique<TStepParaResetBits>());
    Replace(std::make_unique<TStepParaCondIsBitsSet>());
    Replace(std::make_unique<TStepParaCondIsBitsReset>());
    Replace(std::make_unique<TStepInverter>());
}

const TStepBasic *TAvailableSteps::At(int index) const
{
    return index >= 0 && index < Count() ? prototypes_[size_t(index)].get() : nullptr;
}

int TAvailableSteps::IndexOfName(const QString &name) const
{
    const QString n = name.trimmed();
    for (int i = 0; i < Count(); ++i)
        if (prototypes_[size_t(i)]->CommandName().compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TAvailableSteps::Names() const
{
    QStringList names;
    for (const auto &p : prototypes_)
        names << p->CommandName();
    return names;
}

int TAvailableSteps::Register(std::unique_ptr<TStepBasic> prototype)
{
    if (!prototype || IndexOfName(prototype->CommandName()) >= 0)
        return -1;
    prototypes_.push_back(std::move(prototype));
    return Count() - 1;
}

bool TAvailableSteps::Replace(std::unique_ptr<TStepBasic> prototype)
{
    if (!prototype)
        return false;
    const int index = IndexOfName(prototype->CommandName());
    if (index < 0)
        return false;
    prototypes_[size_t(index)] = std::move(prototype);
    return true;
}

bool TAvailableSteps::Replace(int index, std::unique_ptr<TStepBasic> prototype)
{
    if (!prototype || index != IndexOfName(prototype->CommandName()) || index < 0)
        return false;
    prototypes_[size_t(index)] = std::move(prototype);
    return true;
}
