// TCommModule: the order communication module, a shared library loaded at run time, and its
// twenty C entries (sdk/commorder.h). It only loads, looks up and calls: which calls to make
// and what to do with the answers is the link window's (TFormCommunicate).
//
// Texts go to the module as Latin-1 bytes and answers come back as Latin-1. An answer buffer
// is the module's 256 bytes followed by a guard zone: the answer is read up to its first zero
// within the 256 bytes and never beyond them, and an answer that is not terminated there or
// that wrote into the guard zone is reported through `Fault`. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLibrary;

class TCommModule
{
public:
    enum TEntry {
        GetNextOrder, GetOrderFileName, GetCoilList, GetCoilInfo, InformOrderIn,
        InformOrderReadyInMachine, InformOrderReady, PrintOrder, InformStartProduction,
        InformRollChange, InformRearCutDone, CancelOrder, PrepareForUsedMaterial,
        InformUsedMaterial, LastError, Options, TellErrorPointer, StartRemote, GetCommand,
        TellString, EntryCount
    };
    static constexpr int kBufferSize = 256;
    static constexpr int kGuardSize = 4096;

    TCommModule();
    ~TCommModule();
    TCommModule(const TCommModule &) = delete;
    TCommModule &operator=(const TCommModule &) = delete;

    // The library file a stored module name stands for: a name with "/" as it is; otherwise
    // "lib<name without .dll or .so>.so" beside the program when it is there, else the bare
    // name, which the loader looks for as "lib<name>.so" in the library path.
    static QString LibraryFile(const QString &name);
    // The entry's exported name ("CommGetNextOrder").
    static const char *EntryName(TEntry entry);

    // Unloads, then loads the module and looks every entry up. False with `error` set when the
    // library cannot be loaded.
    bool Load(const QString &name, QString *error = nullptr);
    void Unload();
    bool Loaded() const { return loaded_; }
    bool Has(TEntry entry) const { return entries_[entry] != nullptr; }
    // The entries the module lacks, by name.
    QStringList Missing() const;

    // A fault of an answer (unterminated, overrun), for the "cme" log.
    std::function<void(const QString &)> Fault;

    // Calls (the entry must be present). Results are the low byte of the module's answer.
    bool CallAnswer(TEntry entry, QString *answer);                        // (answer)
    bool CallText(TEntry entry, const QString &text);                      // (text)
    bool CallTextAnswer(TEntry entry, const QString &text, QString *answer); // (text, answer)
    bool CallTwoTexts(TEntry entry, const QString &a, const QString &b);   // (text, text)
    bool CallVoid(TEntry entry);                                           // ()
    bool CallPrepare(QString *fileName, QString *text);                    // (answer, answer)
    bool CallStartRemote(int handle);
    void CallTellErrorPointer();

private:
    struct TBuffer;
    QString ReadAnswer(TBuffer &buffer, TEntry entry);

    std::unique_ptr<QLibrary> library_;
    void *entries_[EntryCount] = {};
    bool loaded_ = false;
};
