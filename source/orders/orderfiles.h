// Order files: one ini-style text file per order in a machine's exchange folder. The office
// writes "<order padded to six>.ord" (export, Prod 1); the machine reads it into its tables
// and renames it ".$$$" (Prod 2); a finished order comes back as ".rdy" (Prod 3), which the
// office reads and renames ".bak". CheckOrderStates turns the extensions found in a folder
// back into Prod values.
//
// Reading is all or nothing: the whole file is parsed and checked first (dates, numbers, text
// lengths), and only a good file changes the tables (its delete statements included). The
// tables are saved before the file is renamed, and a file is written under a temporary name
// and renamed into place before its order becomes "Exported". Lines, orders, customers and
// coils are found through their primary index. Traces go to "rod", faults to "roe".
// GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TMemTable;

// The tables an order file is read into and written from: cursors that are clones of the
// masters, never filtered (filters are applied on clones of them).
struct TOrderTables
{
    TMemTable *Orders = nullptr;
    TMemTable *Lines = nullptr;
    TMemTable *Customers = nullptr;
    TMemTable *Materials = nullptr;
    TMemTable *Rolls = nullptr;
    TMemTable *OrderRolls = nullptr;
};

// Clones of the six master tables; the masters that changed are saved when it goes.
class TOrderTableSet
{
public:
    TOrderTableSet();
    ~TOrderTableSet();
    TOrderTableSet(const TOrderTableSet &) = delete;
    TOrderTableSet &operator=(const TOrderTableSet &) = delete;
    TOrderTables Tables() const { return tables_; }
    // Saves every master with changes; false when one could not be saved (logged under "roe").
    bool Save();

private:
    std::unique_ptr<TMemTable> owned_[6];
    TOrderTables tables_;
};

// A progress window of a long run. Step answers false when the operator cancelled.
class TOrderProgress
{
public:
    virtual ~TOrderProgress() = default;
    virtual bool Step(int done) = 0;
};
using TOrderProgressFactory = std::function<std::unique_ptr<TOrderProgress>(const QString &caption, int total)>;
// Installed by the window layer; without one, runs show no progress.
void SetOrderProgressFactory(TOrderProgressFactory factory);
std::unique_ptr<TOrderProgress> MakeOrderProgress(const QString &caption, int total);

class TOrderFiles
{
public:
    explicit TOrderFiles(const TOrderTables &tables) : t_(tables) {}

    // Reads one order file (ready: a ".rdy" file, renamed ".bak" and its order then removed).
    // False when the file was refused; then no table changed and the file keeps its name.
    bool ReadOrderFile(const QString &file, bool ready);
    // Writes the order to "<folder>/<order padded to six><extension>" and then sets its Prod
    // to 1. The file's full name; empty when nothing was written; "Read error! Abort!" when
    // the operator chose Abort in the error dialog.
    QString WriteOrderFile(const QString &orderNr, const QString &folder, const QString &extension);

    QString LastOrder() const { return lastOrder_; }
    bool Aborted() const { return aborted_; }
    void ClearAbort() { aborted_ = false; }
    // Whether a refused file also asks the operator (OK / Abort); off, it is only logged.
    void SetAskOnError(bool on) { ask_ = on; }
    // The folder used when a folder text is too short (the reading window's folder edit).
    void SetDefaultFolder(const QString &folder) { defaultFolder_ = folder; }

private:
    struct TParsed;
    bool Parse(const QString &file, TParsed *p, QString *error);
    void Apply(const TParsed &p, const QString &file);
    void OrderError(const QString &verb, const QString &orderNr, const QString &error);

    TOrderTables t_;
    QString lastOrder_;
    bool aborted_ = false;
    bool ask_ = true;
    QString defaultFolder_;
};

inline const QString kReadAbort = QStringLiteral("Read error! Abort!");

// ---- Helpers with their own rules (tested on their own)

// A number read leniently: blanks and no-break spaces removed, "," as ".", cut at the first
// character that is no digit, "E", "e", ",", ".", "-" or "+"; the shortest form with ".".
// Empty stays empty; an unreadable number, an infinity or NaN gives "0" and `bad` is set.
QString LenientNumber(const QString &text, bool *bad = nullptr);
// A date "yyyymmdd…" as "yyyymmdd": month and day 1 when they are no numbers; a text of fewer
// than eight characters is no date (empty). False for an impossible date.
bool OrderFileDate(const QString &text, QString *date);
// "TRUE"/"YES" → "1", "FALSE"/"NO" → "" (any case), else a whole number ("0" if none).
QString RearCutValue(const QString &text);
// The order number padded on the left with "0" to six characters.
QString PaddedOrderNr(const QString &orderNr);
// Whether an order number can name a file in a machine folder (no "/", "\", "..", controls).
bool SafeOrderNr(const QString &orderNr);
// A folder text of a machine or an edit: "\" read as "/", relative to the program's folder.
QString ResolveOrderFolder(const QString &folder);

// ---- Runs over the master tables

// The `dir` of the machine (or of the machine with an empty number); the last answer is kept
// until a machine record changes. A machine that is not found is shown as an error.
QString MachineFolder(const QString &machine);
// Over the lines of the order: 1 when a line has Qty − Done above 0, 0 when none, -1 when the
// order number is empty or "0" or the order has no lines.
int OrderHasOpenLines(TMemTable &lines, const QString &orderNr);
// Reads one order file into the masters; the order number read, or empty. Without `ask` a
// refused file is only logged (a caller that must not wait for the operator).
QString ReadOneFile(const QString &file, bool ask = true);
// Reads every file of the folder matching the mask, in name order ("Importing files!"), but
// the file named `except` (a file the caller reads itself afterwards: reading renames it).
void ImportFolder(const QString &folder, const QString &mask, const QString &except = QString(),
                  bool ask = true);
QString WriteOrderByNumber(const QString &orderNr, const QString &folder, const QString &extension);
// Writes every order of the machine not exported yet (Prod not 1), or the one order given
// ("Exporting orders!"), each into its machine's folder.
void ExportOrders(const QString &extension, const QString &machine, const QString &orderNr);
// Sets Prod 1, 2, 3 for the orders whose files in the folder end ".ord", ".$$$", ".rdy".
void CheckOrderStates(const QString &folder);
