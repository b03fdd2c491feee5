// TFormCommunicate ("FormCommunicate", "Communication with extrenal database"): the link to a
// site's own production database through a communication module (TCommModule). The window
// holds the link's settings, loads and unloads the module, and offers one operation per
// module function to the rest of the program.
//
// Link states: inactive (every operation returns true at once), armed ("Use communication"
// on: the first operation that needs the module loads it) and loaded. "Load library" loads at
// creation. A module that cannot be loaded leaves the link inactive until one of the two
// boxes is switched on again; the window then shows its "Error" page (not modally: no
// operation waits for anything but the module's own call). An operation whose entry the
// module lacks returns true without a call, so callers go on as if the module had agreed.
//
// After every call but CommGetCommand the module's CommLastError becomes "Last message" and
// goes to "cmd" as "CommModule: <text>". Faults of the link (answers that overrun or are not
// terminated, answer files that are missing or no order file, records that could not be
// handed over) go to "cme". GUI thread only.
#pragma once

#include "toolkit/form.h"
#include "toolkit/handles.h"

#include <memory>

class TCheckBoxIni;
class TCommError;
class TCommModule;
class TEditIni;
class TEditPanel;
class TMemo;
class TPageControl;
class TSavePanel;
class TTabSheet;

class TFormCommunicate : public TForm
{
    Q_OBJECT
    // The name the module was loaded under; empty while none is loaded.
    Q_PROPERTY(QString LoadedModule READ LoadedModule)

public:
    explicit TFormCommunicate(QObject *owner = nullptr);
    ~TFormCommunicate() override;

    // The program's link window or nullptr.
    static TFormCommunicate *Instance();

    bool Load();
    void Unload();
    // Whether the module is loaded (hides the component's Loaded(), which this window does not
    // need: it is built in code).
    bool Loaded() const;
    bool Armed() const { return armed_; }
    QString LoadedModule() const;

    QString CurrentOrder() const; // "Current order"
    QString LastMessage() const;  // "Last message"
    QString LastInformed() const; // "Last Informed"
    QString ModuleName() const;   // "Module name"
    QString ImportMask() const;   // "Import mask"
    // The window's settings, as the boxes and edits hold them (setting a box acts as a click).
    void SetModuleName(const QString &name);
    void SetUseCommunication(bool on);
    void SetLoadLibrary(bool on);
    void SetSendMaterial(bool on);
    void SetImportMask(const QString &mask);
    // The lines of the "Error" page and whether it is the page shown.
    QStringList ErrorLines() const;
    bool ErrorPageShown() const;

    bool CommGetNextOrder(QString *answer = nullptr);
    bool CommGetOrderFileName(QString *answer = nullptr);
    // The request is "order;material;colour" with "Send material", else the order alone.
    bool CommGetCoilList(const QString &orderNr, const QString &material, const QString &color,
                         QString *answer = nullptr);
    bool CommGetCoilInfo(const QString &coil, QString *answer = nullptr);
    // Skipped when the order is the one the loaded module was told last.
    bool CommInformOrderIn(const QString &order);
    bool CommInformOrderReadyInMachine(const QString &order);
    bool CommInformOrderReady(const QString &order);
    bool CommPrintOrder(const QString &order, const QString &what); // "ORDER"/"LABEL"
    bool CommInformStartProduction(const QString &order);
    bool CommInformRollChange(const QString &oldCoil, const QString &newCoil);
    bool CommInformRearCutDone(const QString &coil);
    bool CommCancelOrder(const QString &order);
    // The used-material hand-over: the sheet and emptied-coil records ("rsheet2", "rrolls2")
    // move to the file the module names and "r" + that name. A file already there keeps its
    // records and gets the new ones appended without a second header; nothing is copied
    // across file systems or into a missing folder (then the records stay, "cme").
    bool CommPrepareForUsedMaterial();
    bool CommOptions();
    bool CommStartRemote(THandle window); // 0 = stop
    bool CommGetCommand(QString *command);
    bool CommTellString(const QString &text);
    // A coil declared empty: change notice 2, then CommInformRollChange("-", coil). The
    // module's answer is the result.
    bool EmptiedCoil(const QString &coil);

public slots:
    // "&Sub module params..." of the background window: the module's own options.
    void ShowSubModulePage();
    void OptionsClick(QObject *Sender);
    void OkClick(QObject *Sender);
    void UseCommunicationClick(QObject *Sender);
    void LoadLibraryClick(QObject *Sender);
    void ErrorMemoClick(QObject *Sender);
    void FormHide(QObject *Sender);

private:
    // Makes an entry callable (algorithm of the link): false when the call is to be skipped.
    bool Ready(int entry);
    void ReportLastError(bool post = true);
    void Report(const QString &text);
    void Fault(const QString &text);
    // Reads the order file an answer names; false for an empty answer (then the module's file
    // name is read instead), a missing or unreadable file.
    bool ReadAnswerFile(const QString &answer, bool askFileName);
    // Moves a table's records to `target` (see CommPrepareForUsedMaterial).
    bool HandOver(const QString &table, const QString &target);
    void ShowLoadError(const QString &text);
    bool UseCommunication() const;
    bool SendMaterial() const;

    std::unique_ptr<TCommModule> module_;
    QString loadedName_;
    QString orderIn_;  // the current order as last reported to the link
    QString toldIn_;   // the order the loaded module was told
    bool armed_ = false;
    bool built_ = false;
    TEditIni *editName_ = nullptr, *lastInformed_ = nullptr;
    TCheckBoxIni *useComm_ = nullptr, *loadLib_ = nullptr, *sendMat_ = nullptr;
    TEditPanel *importMask_ = nullptr;
    TSavePanel *currentOrder_ = nullptr, *lastMessage_ = nullptr;
    TPageControl *pages_ = nullptr;
    TTabSheet *optionsPage_ = nullptr, *errorPage_ = nullptr;
    TMemo *errorMemo_ = nullptr;
};

// "cme" Comm module error and "cmd" Comm module debug.
TCommError *CommModuleError();
TCommError *CommModuleDebug();

// Installs the error log's extra writer: every line of a type with "Ext" on goes to the module
// as "Log: " + line through CommTellString. The link's own lines ("cmd", "cme") are not
// forwarded, so the report a forwarded line causes does not come back to the module.
void InstallCommLogWriter(TFormCommunicate *window);
