/*
 * Runs the link to the external order database: the window stores the module's settings, owns a
 * TCommModule and turns each Comm* operation into a call on it. Every operation first asks Ready,
 * which may load the module lazily while armed_ is set. It then calls the entry and refreshes the
 * last message from CommLastError, and order and coil requests also read the file the answer
 * names. Used material is handed over by moving table files to where the module asks, and
 * InstallCommLogWriter forwards log lines to the module. Instance returns the first window
 * constructed.
 */
#include "orders/communicate.h"

#include "errors/errorlog.h"
#include "orders/commmodule.h"
#include "orders/datam.h"
#include "orders/informchange.h"
#include "orders/orderfiles.h"
#include "settings/checkboxini.h"
#include "settings/editini.h"
#include "settings/editpanel.h"
#include "settings/inisave.h"
#include "settings/savepanel.h"
#include "tables/queryops.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/memo.h"
#include "toolkit/pagecontrol.h"
#include "toolkit/panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Set by the first window constructed and cleared only when that window is destroyed.
TFormCommunicate *gInstance = nullptr;

constexpr int kRow = 48;        // touch-friendly rows
constexpr int kLabelWidth = 200;

using E = TCommModule;

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

// Registered on first use and kept for the program's life; the constructor calls both getters so
// the types exist before any report.
TCommError *CommModuleError()
{
    static TCommError *type = nullptr;
    if (!type)
        RegisterError(type, QStringLiteral("cme"), QStringLiteral("Comm module error"), false, false, true);
    return type;
}

TCommError *CommModuleDebug()
{
    static TCommError *type = nullptr;
    if (!type)
        RegisterError(type, QStringLiteral("cmd"), QStringLiteral("Comm module debug"), false, false, false);
    return type;
}

TFormCommunicate::TFormCommunicate(QObject *owner) : TForm(owner), module_(std::make_unique<TCommModule>())
{
    SetName(QStringLiteral("FormCommunicate"));
    SetCaption(tr("Communication with extrenal database"));
    SetBounds(Left(), Top(), 640, 600);
    CommModuleError();
    CommModuleDebug();
    // Answer faults found by the module reach the "cme" log through Fault.
    module_->Fault = [this](const QString &text) { Fault(text); };

    pages_ = new TPageControl(this);
    pages_->SetName(QStringLiteral("PageControl1"));
    pages_->SetParentControl(this);
    pages_->SetAlign(TControl::alClient);
    pages_->SetTabHeight(40);
    optionsPage_ = new TTabSheet(this);
    optionsPage_->SetName(QStringLiteral("TabOptions"));
    optionsPage_->SetParentControl(pages_);
    optionsPage_->SetCaption(tr("Options"));
    errorPage_ = new TTabSheet(this);
    errorPage_->SetName(QStringLiteral("TabError"));
    errorPage_->SetParentControl(pages_);
    errorPage_->SetCaption(tr("Error"));

    // The rows of the options page, top down (each placed below the last before it is aligned
    // to the top); a row is a caption and its control.
    int nextTop = 0;
    // Each control gets a top position below the previous one before alTop is applied, so rows
    // stack in creation order.
    auto top = [&nextTop](TControl *c) {
        c->SetBounds(0, nextTop, 600, kRow);
        c->SetAlign(TControl::alTop);
        nextTop += kRow;
    };
    // Builds a borderless panel holding a fixed-width, vertically centred caption on the left,
    // with the control filling the rest.
    auto row = [this, &top](const QString &name, const QString &caption, TControl *control) {
        auto *panel = new TPanel(this);
        panel->SetName(QStringLiteral("Panel") + name);
        panel->SetParentControl(optionsPage_);
        top(panel);
        panel->SetBevelOuter(TPanel::bvNone);
        auto *label = new TLabel(this);
        label->SetName(QStringLiteral("Label") + name);
        label->SetParentControl(panel);
        label->SetAutoSize(false);
        label->SetBounds(0, 0, kLabelWidth, kRow);
        label->SetAlign(TControl::alLeft);
        label->SetLayout(TLabel::tlCenter);
        label->SetCaption(caption);
        control->SetParentControl(panel);
        control->SetAlign(TControl::alClient);
    };
    auto box = [this, &top](const QString &name, const QString &caption, const QString &hint, bool on) {
        auto *b = new TCheckBoxIni(this);
        b->SetChecked(on); // the default, set while unnamed: nothing is stored for it
        b->SetName(name);
        b->SetParentControl(optionsPage_);
        top(b);
        b->SetCaption(caption);
        b->SetHint(hint);
        return b;
    };

    // Defaults are set before a control has its name, so that they are not stored over what
    // the settings hold.
    editName_ = new TEditIni(this);
    editName_->SetText(QStringLiteral("commorder.dll"));
    editName_->SetName(QStringLiteral("EditDLLName"));
    editName_->SetHint(tr("Name for the communication dll-module"));
    row(QStringLiteral("DLLName"), tr("Module name"), editName_);
    useComm_ = box(QStringLiteral("CBUseCommunication"), tr("Use communication"), tr("Use communication at all"), false);
    loadLib_ = box(QStringLiteral("CBLoadLibrary"), tr("Load library"),
                   tr("Load library on startup, otherwise when first needed"), false);
    sendMat_ = box(QStringLiteral("CBSendMaterial"), tr("Send material"),
                   tr("Send also material when asking coil list"), true);

    importMask_ = new TEditPanel(this);
    importMask_->SetText(QStringLiteral("*.ord"));
    importMask_->SetName(QStringLiteral("EditImportMask"));
    importMask_->SetParentControl(optionsPage_);
    top(importMask_);
    importMask_->SetLabelWidth(kLabelWidth);
    importMask_->SetCaption(tr("Import mask"));
    importMask_->SetHint(tr("The mask for files to import before reading order file"));
    importMask_->Ini()->SetAutoSave(false); // read from the settings, never written from here

    currentOrder_ = new TSavePanel(this);
    // The counter starts at "0" before it has a name, so a stored order number replaces it.
    currentOrder_->SetCaption(QStringLiteral("0"));
    currentOrder_->SetName(QStringLiteral("CounterOrderNr"));
    currentOrder_->Ini()->SetAutoSave(true);
    row(QStringLiteral("OrderNr"), tr("Current order"), currentOrder_);
    lastMessage_ = new TSavePanel(this);
    lastMessage_->SetName(QStringLiteral("PanelError"));
    lastMessage_->SetAlignment(TPanel::taLeftJustify);
    lastMessage_->Ini()->SetAutoSave(true);
    row(QStringLiteral("Error"), tr("Last message"), lastMessage_);
    lastInformed_ = new TEditIni(this);
    lastInformed_->SetName(QStringLiteral("LastInformed"));
    row(QStringLiteral("LastInformed"), tr("Last Informed"), lastInformed_);

    auto *buttons = new TPanel(this);
    buttons->SetName(QStringLiteral("PanelButtons"));
    buttons->SetParentControl(optionsPage_);
    buttons->SetAlign(TControl::alBottom);
    buttons->SetHeight(kRow + 12);
    buttons->SetBevelOuter(TPanel::bvNone);
    auto *options = new TButton(this);
    options->SetName(QStringLiteral("ButtonOptions"));
    options->SetParentControl(buttons);
    options->SetAlign(TControl::alLeft);
    options->SetWidth(220);
    options->SetCaption(tr("Module options"));
    connect(options, &TControl::OnClick, this, &TFormCommunicate::OptionsClick);
    auto *ok = new TButton(this);
    ok->SetName(QStringLiteral("ButtonOK"));
    ok->SetParentControl(buttons);
    ok->SetAlign(TControl::alRight);
    ok->SetWidth(160);
    ok->SetCaption(tr("OK"));
    connect(ok, &TControl::OnClick, this, &TFormCommunicate::OkClick);

    errorMemo_ = new TMemo(this);
    errorMemo_->SetName(QStringLiteral("MemoError"));
    errorMemo_->SetParentControl(errorPage_);
    errorMemo_->SetAlign(TControl::alClient);
    errorMemo_->SetReadOnly(true);
    connect(errorMemo_, &TControl::OnClick, this, &TFormCommunicate::ErrorMemoClick);
    pages_->SetActivePage(optionsPage_);

    connect(useComm_, &TControl::OnClick, this, &TFormCommunicate::UseCommunicationClick);
    connect(loadLib_, &TControl::OnClick, this, &TFormCommunicate::LoadLibraryClick);
    connect(this, &TForm::OnHide, this, &TFormCommunicate::FormHide);

    // Stored values are read only after every control has been named, replacing the defaults set
    // above.
    for (TIniSave *ini : {editName_->Ini(), useComm_->Ini(), loadLib_->Ini(), sendMat_->Ini(),
                          importMask_->Ini(), currentOrder_->Ini(), lastMessage_->Ini(), lastInformed_->Ini()})
        ini->Load();

    if (!gInstance)
        gInstance = this;
    // The click handlers check built_, so they act only after construction; armed_ then follows
    // the stored "Use communication" setting.
    built_ = true;
    armed_ = UseCommunication();
    // With "Load library" off, Ready loads the module on the first operation instead.
    if (loadLib_->Checked())
        Load();
}

TFormCommunicate::~TFormCommunicate()
{
    // Unload closes the module's windows before its code is released, and the global pointer is
    // cleared only if it points here.
    Unload();
    if (gInstance == this)
        gInstance = nullptr;
    DestroyComponents();
}

TFormCommunicate *TFormCommunicate::Instance() { return gInstance; }

// ---------------------------------------------------------------------------- settings

bool TFormCommunicate::Loaded() const { return module_->Loaded(); }
// Empty while nothing is loaded, even though loadedName_ keeps the last name.
QString TFormCommunicate::LoadedModule() const { return module_->Loaded() ? loadedName_ : QString(); }
QString TFormCommunicate::CurrentOrder() const { return currentOrder_->AsString(); }
QString TFormCommunicate::LastMessage() const { return lastMessage_->AsString(); }
QString TFormCommunicate::LastInformed() const { return lastInformed_->Text(); }
QString TFormCommunicate::ModuleName() const { return editName_->Text().trimmed(); }
QString TFormCommunicate::ImportMask() const { return importMask_->Text().trimmed(); }
bool TFormCommunicate::UseCommunication() const { return useComm_->Checked(); }
bool TFormCommunicate::SendMaterial() const { return sendMat_->Checked(); }
void TFormCommunicate::SetModuleName(const QString &name) { editName_->SetText(name); }
void TFormCommunicate::SetUseCommunication(bool on) { useComm_->SetChecked(on); }
void TFormCommunicate::SetLoadLibrary(bool on) { loadLib_->SetChecked(on); }
void TFormCommunicate::SetSendMaterial(bool on) { sendMat_->SetChecked(on); }
void TFormCommunicate::SetImportMask(const QString &mask) { importMask_->SetText(mask); }
QStringList TFormCommunicate::ErrorLines() const { return errorMemo_->Lines(); }
bool TFormCommunicate::ErrorPageShown() const { return pages_->ActivePage() == errorPage_; }

// Turning communication on only arms a lazy load; turning it off disarms and unloads at once,
// closing the module's windows.
void TFormCommunicate::UseCommunicationClick(QObject *)
{
    if (!built_)
        return;
    if (useComm_->Checked())
        armed_ = true;
    else
        Unload();
}

void TFormCommunicate::LoadLibraryClick(QObject *)
{
    // Checking "Load library" loads at once, armed only if communication is on; unchecking it
    // leaves a loaded module alone.
    if (built_ && loadLib_->Checked()) {
        armed_ = UseCommunication();
        Load();
    }
}

void TFormCommunicate::OptionsClick(QObject *) { CommOptions(); }
void TFormCommunicate::ShowSubModulePage() { CommOptions(); }
void TFormCommunicate::OkClick(QObject *) { Close(); }

// A click on the error text returns to the options page and closes the window.
void TFormCommunicate::ErrorMemoClick(QObject *)
{
    pages_->SetActivePage(optionsPage_);
    Close();
}

// The window reopens on the options page, even after a load error switched to the error page.
void TFormCommunicate::FormHide(QObject *) { pages_->SetActivePage(optionsPage_); }

// ---------------------------------------------------------------------------- loading

bool TFormCommunicate::Load()
{
    // Each load starts from nothing: a loaded module is unloaded first, and toldIn_ is cleared so
    // the new module hears the current order again.
    if (module_->Loaded()) {
        module_->Unload();
        Report(QStringLiteral("Module \"%1\" unloaded").arg(loadedName_));
    }
    toldIn_.clear();
    const QString name = ModuleName();
    // An empty name, or communication switched off, gives false without changing armed_, so while
    // armed each later Ready tries again.
    if (name.isEmpty() || !UseCommunication())
        return false;
    QString error;
    if (!module_->Load(name, &error)) {
        // Disarming after a failure stops Ready from retrying on every call; clicking either
        // option box arms it again.
        armed_ = false;
        const QString text = QStringLiteral("Module \"%1\" can not be loaded!").arg(name);
        lastMessage_->SetCaption(text);
        AddError(CommModuleError(), text);
        AddError(CommModuleDebug(), QStringLiteral("CommModule: ") + error);
        ShowLoadError(text);
        return false;
    }
    loadedName_ = name;
    armed_ = true;
    Report(QStringLiteral("Module \"%1\" loaded!").arg(name));
    const QStringList missing = module_->Missing();
    // Missing entries are only logged; those operations then return true without calling anything.
    if (!missing.isEmpty())
        AddError(CommModuleDebug(), QStringLiteral("CommModule: without ") + missing.join(QStringLiteral(", ")));
    // Called right after loading, before any other entry, so the module can register and post
    // errors from its first call on.
    if (module_->Has(E::TellErrorPointer))
        module_->CallTellErrorPointer();
    // A module loaded anew hears the current order again.
    if (!orderIn_.isEmpty())
        CommInformOrderIn(orderIn_);
    return true;
}

void TFormCommunicate::Unload()
{
    // Disarmed even when nothing is loaded, so no operation loads the module until an option box
    // arms it again.
    armed_ = false;
    toldIn_.clear();
    if (!module_->Loaded())
        return;
    // The module's own windows cannot outlive its code: they go before it is released.
    QList<QPointer<QWidget>> windows;
    // Windows are collected as QPointers and deleted afterwards; if deleting one also destroys
    // another, that pointer turns null, and deleting null does nothing.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName().contains(QLatin1String("CommunicationFor")))
            windows << top;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    module_->Unload();
    Report(QStringLiteral("Module \"%1\" unloaded").arg(loadedName_));
}

void TFormCommunicate::ShowLoadError(const QString &text)
{
    // The text is appended after a blank line, so earlier load errors stay visible above it.
    errorMemo_->SetLines(errorMemo_->Lines() << QString() << text);
    pages_->SetActivePage(errorPage_);
    // Shown, never modally: the line runs on without the link and nothing waits here.
    if (!Visible())
        Show();
}

// Worked cases: an entry that is present gives true; an absent entry while loaded gives false
// without reloading; not loaded and not armed gives false; not loaded and armed tries Load, which
// may itself send the pending order, then checks the entry.
bool TFormCommunicate::Ready(int entry)
{
    const auto e = E::TEntry(entry);
    if (module_->Has(e))
        return true;
    if (!armed_ || module_->Loaded())
        return false;
    return Load() && module_->Has(e);
}

void TFormCommunicate::Report(const QString &text)
{
    lastMessage_->SetCaption(text);
    AddError(CommModuleDebug(), QStringLiteral("CommModule: ") + text);
}

// Reads CommLastError into the last-message panel; post false keeps it out of the debug log.
// Nothing happens when the module lacks the entry.
void TFormCommunicate::ReportLastError(bool post)
{
    if (!module_->Has(E::LastError))
        return;
    QString text;
    module_->CallAnswer(E::LastError, &text);
    lastMessage_->SetCaption(text);
    if (post && !text.isEmpty())
        AddError(CommModuleDebug(), QStringLiteral("CommModule: ") + text);
}

void TFormCommunicate::Fault(const QString &text) { AddError(CommModuleError(), QStringLiteral("CommModule: ") + text); }

// ---------------------------------------------------------------------------- answers

bool TFormCommunicate::ReadAnswerFile(const QString &answer, bool askFileName)
{
    // An empty answer means no file. With askFileName set, the module is asked for the file name,
    // and that call passes false, so the asking does not repeat.
    if (answer.trimmed().isEmpty()) {
        if (askFileName)
            CommGetOrderFileName();
        return false;
    }
    // The answer may be relative; ResolveOrderFolder places it, and anything that is not an
    // existing regular file is refused.
    const QFileInfo file(ResolveOrderFolder(answer));
    if (!file.isFile()) {
        Fault(QStringLiteral("the answer \"%1\" names no file").arg(answer));
        return false;
    }
    // The folder's other order files first; the answer's own file once, last (a read renames
    // it, so reading it with the folder would leave nothing to read here). A refused file is
    // logged ("roe"), never asked about: the line does not wait for the operator here.
    const QString mask = ImportMask();
    if (!mask.isEmpty())
        ImportFolder(file.absolutePath(), mask, file.fileName(), false);
    const QString order = ReadOneFile(file.absoluteFilePath(), false);
    // An empty order number means nothing was read, and the current order is left unchanged.
    if (order.isEmpty()) {
        Fault(QStringLiteral("no order read from \"%1\"").arg(file.absoluteFilePath()));
        return false;
    }
    currentOrder_->SetCaption(order);
    InformChangeList().Inform(3, 0);
    return true;
}

// ---------------------------------------------------------------------------- operations

bool TFormCommunicate::CommGetNextOrder(QString *answer)
{
    // When not ready (communication off, module not loadable, entry missing) this returns true, so
    // the caller carries on as if the link had succeeded; every operation below follows this rule.
    if (!Ready(E::GetNextOrder))
        return true;
    QString a;
    const bool r = module_->CallAnswer(E::GetNextOrder, &a);
    ReportLastError();
    if (answer)
        *answer = a;
    // False when the module's low byte is zero or when no order could be read from the file its
    // answer names; the raw answer is handed back either way.
    return r && ReadAnswerFile(a, true);
}

bool TFormCommunicate::CommGetOrderFileName(QString *answer)
{
    if (!Ready(E::GetOrderFileName))
        return true;
    QString a;
    const bool r = module_->CallAnswer(E::GetOrderFileName, &a);
    ReportLastError();
    if (answer)
        *answer = a;
    // An empty file name here is not an error and asks nothing further.
    if (!r || a.isEmpty())
        return r;
    return ReadAnswerFile(a, false);
}

bool TFormCommunicate::CommGetCoilList(const QString &orderNr, const QString &material, const QString &color,
                                       QString *answer)
{
    if (!Ready(E::GetCoilList))
        return true;
    // Example: order "1234", material "M1" and colour "C2" send "1234;M1;C2" when materials are
    // sent, else just "1234".
    QString request = orderNr;
    if (SendMaterial())
        request += QLatin1Char(';') + material + QLatin1Char(';') + color;
    QString a;
    const bool r = module_->CallTextAnswer(E::GetCoilList, request, &a);
    ReportLastError();
    if (answer)
        *answer = a;
    return r && ReadAnswerFile(a, true);
}

bool TFormCommunicate::CommGetCoilInfo(const QString &coil, QString *answer)
{
    if (!Ready(E::GetCoilInfo))
        return true;
    QString a;
    const bool r = module_->CallTextAnswer(E::GetCoilInfo, coil, &a);
    ReportLastError();
    if (answer)
        *answer = a;
    return r && ReadAnswerFile(a, true);
}

bool TFormCommunicate::CommInformOrderIn(const QString &order)
{
    // Remembered before anything else, so a module loaded later still hears this order from Load.
    orderIn_ = order;
    // Repeating the order the loaded module has already heard sends nothing.
    if (module_->Loaded() && order == toldIn_)
        return true;
    // Ready may load the module here; Load then sends orderIn_ itself and sets toldIn_, so the
    // check below stops a second send.
    if (!Ready(E::InformOrderIn))
        return true;
    if (order == toldIn_) // the load just now told it
        return true;
    toldIn_ = order;
    const bool r = module_->CallText(E::InformOrderIn, order);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommInformOrderReadyInMachine(const QString &order)
{
    if (!Ready(E::InformOrderReadyInMachine))
        return true;
    const bool r = module_->CallText(E::InformOrderReadyInMachine, order);
    ReportLastError();
    // After the order is reported, the module is asked for the next order file; that result does
    // not affect the return value.
    CommGetOrderFileName();
    return r;
}

bool TFormCommunicate::CommInformOrderReady(const QString &order)
{
    if (!Ready(E::InformOrderReady))
        return true;
    const bool r = module_->CallText(E::InformOrderReady, order);
    ReportLastError();
    CommGetOrderFileName();
    return r;
}

bool TFormCommunicate::CommPrintOrder(const QString &order, const QString &what)
{
    if (!Ready(E::PrintOrder))
        return true;
    const bool r = module_->CallTwoTexts(E::PrintOrder, order, what);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommInformStartProduction(const QString &order)
{
    if (!Ready(E::InformStartProduction))
        return true;
    const bool r = module_->CallText(E::InformStartProduction, order);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommInformRollChange(const QString &oldCoil, const QString &newCoil)
{
    if (!Ready(E::InformRollChange))
        return true;
    const bool r = module_->CallTwoTexts(E::InformRollChange, oldCoil, newCoil);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommInformRearCutDone(const QString &coil)
{
    if (!Ready(E::InformRearCutDone))
        return true;
    const bool r = module_->CallText(E::InformRearCutDone, coil);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommCancelOrder(const QString &order)
{
    if (!Ready(E::CancelOrder))
        return true;
    const bool r = module_->CallText(E::CancelOrder, order);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommOptions()
{
    if (!Ready(E::Options))
        return true;
    const bool r = module_->CallVoid(E::Options);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommStartRemote(THandle window)
{
    if (!Ready(E::StartRemote))
        return true;
    const bool r = module_->CallStartRemote(window);
    ReportLastError();
    return r;
}

bool TFormCommunicate::CommGetCommand(QString *command)
{
    // Unlike the other operations, this one does not refresh the last message after fetching a
    // command.
    if (!Ready(E::GetCommand))
        return true;
    return module_->CallAnswer(E::GetCommand, command);
}

bool TFormCommunicate::CommTellString(const QString &text)
{
    if (!Ready(E::TellString))
        return true;
    const bool r = module_->CallText(E::TellString, text);
    ReportLastError();
    return r;
}

bool TFormCommunicate::EmptiedCoil(const QString &coil)
{
    // The change is sent with "-" as the old coil and the emptied coil as the new one.
    InformChangeList().Inform(2, 0);
    return CommInformRollChange(QStringLiteral("-"), coil);
}

// ---------------------------------------------------------------------------- used material

bool TFormCommunicate::HandOver(const QString &table, const QString &target)
{
    // Moves the text file of the table to target; false when that file does not exist, since there
    // is nothing to hand over.
    const QString source = TablePath(table + QStringLiteral(".txt"));
    if (!QFileInfo::exists(source))
        return false;
    const QByteArray from = QFile::encodeName(source), to = QFile::encodeName(target);
    const QFileInfo targetInfo(target);
    // A plain rename: never a copy, so records neither cross file systems nor get lost half way.
    if (!targetInfo.exists() || (targetInfo.isFile() && targetInfo.size() == 0)) {
        if (std::rename(from.constData(), to.constData()) != 0) {
            Fault(QStringLiteral("%1 not moved to %2: %3").arg(source, target, SystemError(errno)));
            return false;
        }
        return true;
    }
    if (!targetInfo.isFile()) {
        Fault(QStringLiteral("%1 not moved to %2: not a file").arg(source, target));
        return false;
    }
    // The module has not taken the records there yet: the new ones are appended, without a
    // second header. The table moves beside the target first, so what follows stays on one
    // file system and a failure puts it back.
    QString parked;
    // Picks the first free name among target.moving0, target.moving1 and so on; the empty check
    // makes the loop try at least once.
    for (int n = 0; parked.isEmpty() || QFileInfo::exists(parked); ++n)
        parked = target + QStringLiteral(".moving%1").arg(n);
    const QByteArray park = QFile::encodeName(parked);
    if (std::rename(from.constData(), park.constData()) != 0) {
        Fault(QStringLiteral("%1 not moved to %2: %3").arg(source, target, SystemError(errno)));
        return false;
    }
    QFile in(parked), out(target);
    bool ok = in.open(QIODevice::ReadOnly);
    QByteArray records;
    if (ok) {
        records = in.readAll();
        in.close();
        // The first line is the header: "h\nr1\nr2\n" leaves "r1\nr2\n", while a file with no line
        // end leaves nothing. In that case nothing is appended, and the parked file is removed as
        // a success.
        const qsizetype eol = records.indexOf('\n');
        records = eol < 0 ? QByteArray() : records.mid(eol + 1);
    }
    if (ok && !records.isEmpty()) {
        ok = out.open(QIODevice::WriteOnly | QIODevice::Append);
        if (ok) {
            // A target that does not end its last line gets its line end first.
            if (out.size() > 0) {
                QFile peek(target);
                // Reads the target's last byte through a separate handle, since out is open for
                // appending only.
                if (peek.open(QIODevice::ReadOnly) && peek.seek(peek.size() - 1) && peek.read(1) != "\n")
                    records.prepend('\n');
            }
            ok = out.write(records) == records.size() && out.flush();
            out.close();
        }
    }
    if (!ok) {
        Fault(QStringLiteral("%1 not appended to %2: %3").arg(source, target, out.errorString()));
        // The parked file goes back only when no new table file has appeared at the source
        // meanwhile.
        if (!QFileInfo::exists(source))
            std::rename(park.constData(), from.constData());
        return false;
    }
    QFile::remove(parked);
    return true;
}

// The module answers the file name to use: rsheet2 goes to that file and rrolls2 to the same name
// prefixed with "r" in the same folder, so "used.txt" pairs with "rused.txt".
bool TFormCommunicate::CommPrepareForUsedMaterial()
{
    if (!Ready(E::PrepareForUsedMaterial))
        return true;
    QString name, unused;
    const bool r = module_->CallPrepare(&name, &unused);
    ReportLastError(false);
    if (!r || name.trimmed().isEmpty())
        return r;
    const QString target = ResolveOrderFolder(name);
    const QFileInfo info(target);
    const QString rolls = info.dir().filePath(QStringLiteral("r") + info.fileName());
    const bool sheets = HandOver(QStringLiteral("rsheet2"), target);
    const bool coils = HandOver(QStringLiteral("rrolls2"), rolls);
    // When neither table was moved, the module is not told, and the prepare result is returned.
    if (!sheets && !coils)
        return r;
    // The entry is checked separately, so a module without it returns true with the files already
    // moved.
    if (!Ready(E::InformUsedMaterial))
        return true;
    const bool informed = module_->CallVoid(E::InformUsedMaterial);
    ReportLastError();
    // The time of the last successful inform is shown in Last Informed.
    if (informed)
        lastInformed_->SetText(DTimeText());
    return informed;
}

// ---------------------------------------------------------------------------- log writer

void InstallCommLogWriter(TFormCommunicate *window)
{
    // Held as a QPointer so the writer does nothing once the window is destroyed.
    QPointer<TFormCommunicate> w(window);
    SetExtraWriter(
        [w](const QString &line) {
            // Guards against re-entry: log output caused while a line is being forwarded arrives
            // here with forwarding set and is dropped.
            static bool forwarding = false;
            if (!w || forwarding)
                return true;
            // The link's own lines stay here: one caused by a forwarded line ("cmd", the
            // module's last message) would otherwise go back to the module, and so on.
            const QStringList fields = line.split(QLatin1Char('\t'));
            // Only the first three fields, and never the last one, are checked: "12:00\tcmd\ttext"
            // stays local, while a line with "cmd" only as its last field is forwarded.
            for (int i = 0; i + 1 < fields.size() && i < 3; ++i)
                if (fields[i] == QLatin1String("cmd") || fields[i] == QLatin1String("cme"))
                    return true;
            forwarding = true;
            w->CommTellString(QStringLiteral("Log: ") + line);
            forwarding = false;
            return true;
        },
        window);
}
