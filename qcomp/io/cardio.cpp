/*
 * Loads the card's driver library at run time and builds a TIoDriver from the simulated table,
 * with the library's resolved exports written over it. The QLibrary lives in a file-level pointer,
 * so the table's function pointers stay valid until ReleaseCardIo. Any library loaded earlier is
 * released first.
 */
#include "io/cardio.h"

#include "io/simio.h"
#include "settings/inireadorder.h"

#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <memory>

namespace {

// Holds the one loaded library; the entries of a table filled by LoadCardIo point into it.
std::unique_ptr<QLibrary> library;

QString CardBitLinkName(int32_t bit) { return QStringLiteral("Ilvo i/o ") + QString::number(bit); }

// F is deduced from the table field, so each export is cast to that entry's own pointer type. A
// missing name leaves the entry as it was and, when `missing` is given, is recorded.
template <typename F>
void Bind(QLibrary &lib, const char *name, F &entry, QStringList *missing)
{
    if (QFunctionPointer f = lib.resolve(name))
        entry = reinterpret_cast<F>(f);
    else if (missing)
        missing->append(QString::fromLatin1(name));
}

} // namespace

QString CardLibraryFileName() { return QStringLiteral("libq4xdrv.so"); }

bool LoadCardIo(TIoDriver *driver, QString *error, const QString &pathIn)
{
    // Releasing first means a table filled by an earlier call must already be out of use.
    ReleaseCardIo();
    auto lib = std::make_unique<QLibrary>();
    QString path = pathIn;
    if (path.isEmpty()) {
        const QString beside = ProgramDir() + CardLibraryFileName();
        // The bare name "q4xdrv" lets QLibrary add the platform's prefix and suffix and search the
        // library path.
        path = QFileInfo::exists(beside) ? beside : QStringLiteral("q4xdrv");
    }
    lib->setFileName(path);
    if (!lib->load()) {
        // No library anywhere is the usual case without a card: no reason then.
        const bool absent = pathIn.isEmpty() && lib->errorString().contains(QLatin1String("No such file"));
        if (error)
            *error = absent ? QString() : QStringLiteral("I/O card library not loaded: ") + lib->errorString();
        return false;
    }

    TIoDriver d = SimulatedIoDriver();
    QStringList missing;
// The stringised field name doubles as the export name, so the table field and the symbol must
// match.
#define BIND(name) Bind(*lib, #name, d.name, &missing)
    BIND(ReadCounter); BIND(ReadCntSpeed); BIND(SetCounter); BIND(SetCounterAtIndex);
    BIND(SetCounterDirectionInverse); BIND(SetCounterMultiplier); BIND(SetCntSpeedMultiplier);
    BIND(SetCntSpeed); BIND(SetCounterSimulated); BIND(IsCounterSimulated);
    BIND(GetCounterSimulatedDir); BIND(EnableCounter); BIND(IsCardOK); BIND(EnableIO);
    BIND(SetBit); BIND(GetBit); BIND(SetBitInverted); BIND(GetBitInverted); BIND(SetGate);
    BIND(GetGate); BIND(SetBitSimulated); BIND(GetBitSimulated); BIND(LoadQ4xIoCardChips);
    BIND(PossibleBitHWIRQ); BIND(SetBitHWIRQ); BIND(GetBitHWIRQ); BIND(SetBitInputDFilter);
    BIND(GetBitInputDFilter); BIND(WaitBitConditionOn); BIND(WaitBitConditionOff);
    BIND(SendStopEvent); BIND(GetModuleCount); BIND(CreateDriver); BIND(DeleteDriver);
#undef BIND
    if (!missing.isEmpty()) {
        // A table with holes would call through a null pointer somewhere in the run.
        if (error)
            *error = QStringLiteral("I/O card library ") + lib->fileName() + QStringLiteral(" lacks ")
                + missing.join(QStringLiteral(", ")) + QStringLiteral("; the simulated I/O stays");
        lib->unload();
        return false;
    }
    // "GetCountOfBits" gates the whole optional group. Without it, none of the five are bound;
    // with it, each one that is missing still keeps its simulated entry.
    if (lib->resolve("GetCountOfBits")) {
#define BIND(name) Bind(*lib, #name, d.name, nullptr)
        BIND(GetCountOfBits); BIND(GetCountOfBitsOnCard); BIND(GetCountOfCards);
        BIND(GetCountOfFysCounters); BIND(GetCountOfFysCountersOnCard);
#undef BIND
    }
    d.BitLinkName = CardBitLinkName;
    *driver = d;
    library = std::move(lib);
    return true;
}

QString CardIoPath() { return library ? library->fileName() : QString(); }

void ReleaseCardIo()
{
    if (library) {
        library->unload();
        library.reset();
    }
}
