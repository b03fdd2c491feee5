/*
 * Builds the two fake parameter groups and the recording inverter gate used by the step tests. The
 * constructor writes the same type text to one file per group in the temporary directory,
 * initialises a TFakeSet bound to that group's TFakeDevice and registers it in AllParams at the
 * group's index; the destructor unregisters them before releasing the sets. The gate appends each
 * call as text under a mutex, Take hands the list back and empties it, and the held flag set by
 * pause and continue decides what ResetAll returns.
 */
#include "paratesting.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const char kType[] = "[Params]\nname0=P\nRange0=1-3\n"
                     "[P1]\nt=D\nm=0.1\nn=Speed\nh=Line speed\n[P2]\nt=L\nn=Flags\n[P3]\nt=DR\nn=Monitor\n";

} // namespace

TParaGroups::TParaGroups()
{
    const QByteArray type(kType);
    const char *names[2] = {"Line", "Conveyer"};
    for (int g = 0; g < 2; ++g) {
        const QString typeFile = dir_.filePath(QStringLiteral("type%1.ini").arg(g));
        QFile f(typeFile);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(type);
        f.close();
        sets[g] = std::make_unique<TFakeSet>(&device[g]);
        EXPECT_TRUE(sets[g]->Init(QString::fromLatin1(names[g]), typeFile, QStringLiteral("Params"), ValueFile(g)));
        AllParams().Insert(g, sets[g].get());
    }
}

TParaGroups::~TParaGroups()
{
    // Unregisters the sets from AllParams before freeing them, so the registry never points at a
    // destroyed set.
    AllParams().Clear();
    for (auto &s : sets)
        s.reset();
}

QString TParaGroups::ValueFile(int group) const { return dir_.filePath(QStringLiteral("values%1.ini").arg(group)); }

TParamValue *TParaGroups::Param(int group, const QString &name) const
{
    return sets[group]->Params() ? sets[group]->Params()->ParamByName(name) : nullptr;
}

QString TRecordingGate::Name(int index) const { return QStringList{"Line", "Conveyer"}.value(index); }

void TRecordingGate::Note(const QString &call)
{
    std::lock_guard lock(mutex_);
    calls_ << call;
}

QStringList TRecordingGate::Take()
{
    std::lock_guard lock(mutex_);
    QStringList out = calls_;
    calls_.clear();
    return out;
}

bool TRecordingGate::SetFrequency(int index, double hz, const std::atomic_bool *)
{
    Note(QStringLiteral("hz %1 %2").arg(index).arg(hz));
    return true;
}

bool TRecordingGate::ResetDrive(int index)
{
    Note(QStringLiteral("reset %1").arg(index));
    return !resetFails;
}

void TRecordingGate::PauseWatchdogs(int nr)
{
    Note(QStringLiteral("pause %1").arg(nr));
    // Only -2 or lower holds; -1 pauses without holding, while any negative continue lifts the
    // hold.
    if (nr < -1)
        held_ = true;
}

void TRecordingGate::ContinueWatchdogs(int nr)
{
    Note(QStringLiteral("continue %1").arg(nr));
    if (nr < 0)
        held_ = false;
}

bool TRecordingGate::ResetAll(const std::atomic_bool *)
{
    Note(QStringLiteral("resetall"));
    return !held_;
}

bool TRecordingGate::EnableInverters(int nr, bool on, const std::atomic_bool *)
{
    Note(QStringLiteral("%1 %2").arg(on ? "enable" : "disable").arg(nr));
    return nr >= -1 && nr < 2;
}
