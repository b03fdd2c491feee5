/*
 * Builds the single registry of command prototypes. The constructor appends one prototype step per
 * command, so each command's position in prototypes_ is its index. Lookups by index or by name
 * read that vector. Register refuses null prototypes and names already present, which keeps names
 * unique. The end-line prototype is held apart in dummy_, so it has no index.
 */
#include "logic/availablesteps.h"

#include "logic/stepbasic.h"
#include "logic/stepcalc.h"
#include "logic/stepcomment.h"
#include "logic/stepcounter.h"
#include "logic/stepextra.h"
#include "logic/stepgoto.h"
#include "logic/stepio.h"
#include "logic/stepinverter.h"
#include "logic/steppara.h"
#include "logic/steppost.h"
#include "logic/stepprogram.h"

TAvailableSteps &TAvailableSteps::Instance()
{
    // A function-local static is built once, on the first call, with thread-safe initialisation;
    // every later call returns the same object.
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
    Register(std::make_unique<TStepPost>());
    Register(std::make_unique<TStepParaSave>());
    Register(std::make_unique<TStepParaWrite>());
    Register(std::make_unique<TStepParaRead>());
    Register(std::make_unique<TStepParaSetBits>());
    Register(std::make_unique<TStepParaResetBits>());
    Register(std::make_unique<TStepParaCondIsBitsSet>());
    Register(std::make_unique<TStepParaCondIsBitsReset>());
    Register(std::make_unique<TStepCalc>());
    Register(std::make_unique<TStepParamCondition>());
    Register(std::make_unique<TStepCalcStack>());
    Register(std::make_unique<TStepStackCondition>());
    Register(std::make_unique<TStepCalcParam>());
    Register(std::make_unique<TStepParamQCondition>());
    Register(std::make_unique<TStepInverter>());
    Register(std::make_unique<TStepAskUserPasswd>());
    Register(std::make_unique<TStepSetExtraProg>());
    Register(std::make_unique<TStepSetTextProg>());
    // The dummy stays outside prototypes_, so Count, At, Names and IndexOfName never see it.
    dummy_ = std::make_unique<TStepDummy>();
}

const TStepBasic *TAvailableSteps::At(int index) const
{
    // An index below 0 or at least Count gives nullptr; for example At(Count()) is nullptr.
    return index >= 0 && index < Count() ? prototypes_[size_t(index)].get() : nullptr;
}

int TAvailableSteps::IndexOfName(const QString &name) const
{
    // The name is trimmed and compared without case, so a name with surrounding blanks or other
    // capitals still matches; the scan returns the first hit.
    const QString n = name.trimmed();
    for (int i = 0; i < Count(); ++i)
        if (prototypes_[size_t(i)]->CommandName().compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TAvailableSteps::Names() const
{
    QStringList names;
    // Names come out in index order, so a position in this list is the command's index.
    for (const auto &p : prototypes_)
        names << p->CommandName();
    return names;
}

int TAvailableSteps::Register(std::unique_ptr<TStepBasic> prototype)
{
    // The duplicate check goes through IndexOfName, so it is trimmed and case-insensitive: a name
    // differing only in capitals or surrounding blanks is refused with -1.
    if (!prototype || IndexOfName(prototype->CommandName()) >= 0)
        return -1;
    prototypes_.push_back(std::move(prototype));
    // The new prototype is the last element, so its index is Count() - 1; the first registration
    // returns 0.
    return Count() - 1;
}


