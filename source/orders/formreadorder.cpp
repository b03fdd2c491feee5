/*
 * Lets the user browse folders and pick order files to read into the order tables. SetPath is the
 * hub: it resolves a folder, writes it back to EditDir and LabelPath, and refills the drive box,
 * the folder list and the file list in that order. ReadSelected hands each selected file to the
 * TOrderFiles reader, which works on the tables of the TOrderTableSet owned here, and remembers
 * the last order read. ShowReadOrder builds the window from its layout, sets folder and mask,
 * shows it modally and returns that last order. Loaded must have found the layout's controls
 * before any of this is wired.
 */
#include "orders/formreadorder.h"

#include "errors/errorlog.h"
#include "orders/orderfiles.h"
#include "orders/tablefiles.h"
#include "settings/inireadorder.h"
#include "shell/windowregistry.h"
#include "toolkit/combobox.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/listbox.h"
#include "toolkit/menu.h"
#include "toolkit/panel.h"
#include "toolkit/prompt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>

namespace {

// Shown at the top of the folder list except at a root; FolderChosen joins it to path_ and
// cleanPath turns that into the parent folder.
const QString kParent = QStringLiteral("..");

// The folder of ProgramFilePath, or the application's folder when that path is empty; it is both
// the default path and the base for stored relative folders.
QString ProgramFolder()
{
    const QString program = ProgramFilePath();
    return program.isEmpty() ? QCoreApplication::applicationDirPath() : QFileInfo(program).absolutePath();
}

// Enter on the folder list opens the folder under the cursor.
class TEnterFilter : public QObject
{
public:
    TEnterFilter(QObject *parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}
    // Takes only Return and Enter key presses and swallows them, so the list does not act on them
    // itself; every other event passes on.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        onEnter_();
        return true;
    }

private:
    std::function<void()> onEnter_;
};

} // namespace

// files_ is built on the tables that tables_ owns.
TFormReadOrder::TFormReadOrder(QObject *owner)
    : TForm(owner), tables_(std::make_unique<TOrderTableSet>()),
      files_(std::make_unique<TOrderFiles>(tables_->Tables()))
{
    SetName(QStringLiteral("FormReadOrder"));
    SetCaption(tr("Read order"));
}

// Components go first, then files_ before tables_, because the reader works on those tables.
TFormReadOrder::~TFormReadOrder()
{
    DestroyComponents();
    files_.reset();
    tables_.reset(); // saves the masters that changed
}

// Binds the layout's controls by name. Without the file list, folder list or both edits it returns
// before wiring anything, and path_ stays unset.
void TFormReadOrder::Loaded()
{
    TForm::Loaded();
    auto find = [this](const char *name) { return FindComponent(this, QLatin1String(name)); };
    labelFile_ = qobject_cast<TLabel *>(find("LabelFile"));
    labelPath_ = qobject_cast<TLabel *>(find("LabelPath"));
    fileList_ = qobject_cast<TListBox *>(find("FileListBox1"));
    dirList_ = qobject_cast<TListBox *>(find("DirectoryListBox1"));
    drives_ = qobject_cast<TComboBox *>(find("DriveComboBox1"));
    editFile_ = qobject_cast<TEdit *>(find("EditFile"));
    editDir_ = qobject_cast<TEdit *>(find("EditDir"));
    options_ = qobject_cast<TPanel *>(find("PanelOptions"));
    menuOptions_ = qobject_cast<TMenuItem *>(find("MenuOptions"));
    if (!fileList_ || !dirList_ || !editFile_ || !editDir_)
        return; // made without its layout

    QListWidget *files = fileList_->List();
    // A tap or Space toggles a file; a double click reads.
    files->setSelectionMode(QAbstractItemView::MultiSelection);
    // Forces the double-clicked file into the selection, whatever the two clicks toggled, so it is
    // always among the files read.
    connect(files, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item)
            item->setSelected(true);
        ReadSelected();
    });
    QListWidget *dirs = dirList_->List();
    connect(dirs, &QListWidget::itemClicked, this, [this, dirs](QListWidgetItem *item) { FolderChosen(dirs->row(item)); });
    // The filter is parented to the list, so it lives exactly as long as the list.
    dirs->installEventFilter(new TEnterFilter(dirs, [this, dirs] { FolderChosen(dirs->currentRow()); }));
    // A folder typed into EditDir is taken when the edit is left or Enter is pressed there.
    connect(editDir_->Line(), &QLineEdit::editingFinished, this, [this] {
        // Only a different folder calls SetPath, because SetPath relists and selects every file,
        // which would drop the user's selection.
        if (ResolveOrderFolder(editDir_->Text()) != path_)
            SetPath(editDir_->Text());
    });
    connect(editFile_->Line(), &QLineEdit::returnPressed, this, [this] { ChangeClick(nullptr); });
    if (drives_)
        drives_->Combo()->setMinimumHeight(40);
    // The program's folder until a folder is given.
    path_ = QDir::cleanPath(ProgramFolder());
}

// A folder inside the program folder becomes relative, e.g. program "/opt/app" and
// "/opt/app/orders/in" give "orders/in". Anything else, including the program folder itself (no
// trailing slash matches), stays as it is.
QString TFormReadOrder::StoredFolder(const QString &absolute)
{
    const QString program = QDir::cleanPath(ProgramFolder());
    if (absolute.startsWith(program + QLatin1Char('/')))
        return QDir(program).relativeFilePath(absolute);
    return absolute;
}

void TFormReadOrder::SetPath(const QString &text)
{
    QString folder = text;
    // Text that sorts below seven spaces, such as empty text or a shorter run of spaces, falls
    // back to what EditDir holds.
    if (QString::compare(folder, QString(7, QLatin1Char(' '))) < 0 && editDir_)
        folder = editDir_->Text();
    if (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    folder = ResolveOrderFolder(folder);
    // When the folder does not resolve, the program folder is used.
    path_ = folder.isEmpty() ? QDir::cleanPath(ProgramFolder()) : folder;
    // The edit is rewritten only when it names another folder, so a relative form the user typed
    // survives.
    if (editDir_ && ResolveOrderFolder(editDir_->Text()) != path_)
        editDir_->SetText(StoredFolder(path_));
    // The default folder gets the edit's text as shown, which may be relative.
    if (editDir_)
        files_->SetDefaultFolder(editDir_->Text());
    if (labelPath_)
        labelPath_->SetCaption(QDir::toNativeSeparators(path_));
    ListDrives();
    ListFolders();
    // A new folder starts with all of its files selected.
    ListFiles(true);
}

QString TFormReadOrder::Mask() const
{
    const QString mask = editFile_ ? editFile_->Text().trimmed() : QString();
    // Blank means "*.ord".
    return mask.isEmpty() ? QStringLiteral("*.ord") : mask;
}

void TFormReadOrder::SetMask(const QString &mask)
{
    if (editFile_)
        editFile_->SetText(mask);
    ListFiles(true);
}

QStringList TFormReadOrder::Files() const { return fileList_ ? fileList_->Items() : QStringList(); }

QStringList TFormReadOrder::SelectedFiles() const
{
    QStringList out;
    if (!fileList_)
        return out;
    QListWidget *list = fileList_->List();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            out << list->item(i)->text();
    return out;
}

void TFormReadOrder::SelectAll()
{
    if (fileList_)
        fileList_->List()->selectAll();
}

void TFormReadOrder::Refresh()
{
    ListFolders();
    ListFiles(false);
}

// Selected names are kept across the reload. The mask is split on semicolons and whitespace, so
// "*.ord; *.rdy" lists both kinds, sorted by name.
void TFormReadOrder::ListFiles(bool selectAll)
{
    if (!fileList_)
        return;
    const QSet<QString> kept = [this] {
        const QStringList s = SelectedFiles();
        return QSet<QString>(s.begin(), s.end());
    }();
    QListWidget *list = fileList_->List();
    list->clear();
    const QStringList masks = Mask().split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    const QDir dir(path_);
    QFileIconProvider icons;
    for (const QFileInfo &info : dir.entryInfoList(masks, QDir::Files, QDir::Name)) {
        auto *item = new QListWidgetItem(icons.icon(info), info.fileName(), list);
        item->setSelected(selectAll || kept.contains(info.fileName()));
    }
}

void TFormReadOrder::ListFolders()
{
    if (!dirList_)
        return;
    QListWidget *list = dirList_->List();
    list->clear();
    QFileIconProvider icons;
    const QDir dir(path_);
    if (!dir.isRoot())
        new QListWidgetItem(icons.icon(QFileIconProvider::Folder), kParent, list);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
        new QListWidgetItem(icons.icon(QFileIconProvider::Folder), name, list);
}

void TFormReadOrder::ListDrives()
{
    if (!drives_)
        return;
    // The mount places; the one holding the folder is shown.
    QStringList roots;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            roots << s.rootPath();
    roots.sort();
    roots.removeDuplicates();
    int current = -1, best = -1;
    for (int i = 0; i < roots.size(); ++i) {
        const QString &r = roots[i];
        // The longest root holding path_ wins. For "/home/x" with roots "/" and "/home", "/home"
        // (size 5) beats "/" (size 1). A root already ending in "/" is used as the prefix
        // unchanged.
        const bool holds = path_ == r || path_.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'));
        if (holds && int(r.size()) > best) {
            best = int(r.size());
            current = i;
        }
    }
    // The flag keeps DriveChange from calling SetPath while the box is refilled or reselected.
    listingDrives_ = true;
    if (drives_->Items() != roots)
        drives_->SetItems(roots);
    // -1 clears the choice when no root holds the folder.
    drives_->SetItemIndex(current);
    listingDrives_ = false;
}

void TFormReadOrder::FolderChosen(int row)
{
    if (!dirList_ || row < 0 || row >= dirList_->Count())
        return;
    const QString name = dirList_->List()->item(row)->text();
    SetPath(QDir::cleanPath(QDir(path_).filePath(name)));
}

void TFormReadOrder::ShowOptions(bool on)
{
    optionsOn_ = on;
    if (menuOptions_)
        menuOptions_->SetChecked(on);
    if (options_)
        options_->SetVisible(on);
}

bool TFormReadOrder::OptionsShown() const { return optionsOn_; }

// Returns how many files were read. reading_ blocks a second run started from inside the loop.
// Files are read as ready files only when the mask is "*.rdy", ignoring case. The loop stops when
// the reader reports an abort or the progress returns false from Step.
int TFormReadOrder::ReadSelected()
{
    if (reading_ || !fileList_)
        return 0;
    reading_ = true;
    const QStringList names = SelectedFiles();
    const bool ready = Mask().compare(QLatin1String("*.rdy"), Qt::CaseInsensitive) == 0;
    files_->ClearAbort();
    auto progress = MakeOrderProgress(QStringLiteral("Reading files!"), int(names.size()));
    int read = 0;
    for (int i = 0; i < names.size(); ++i) {
        if (labelFile_) {
            labelFile_->SetCaption(names[i]);
            // Repainted by hand, because the loop keeps events from being processed.
            labelFile_->repaint();
        }
        if (files_->ReadOrderFile(QDir(path_).filePath(names[i]), ready)) {
            ++read;
            lastRead_ = files_->LastOrder();
        }
        if (files_->Aborted() || (progress && !progress->Step(i + 1)))
            break;
    }
    progress.reset();
    // Refresh relists the folder without reselecting everything, keeping the selection by name.
    Refresh();
    if (labelFile_)
        labelFile_->SetCaption(QString());
    reading_ = false;
    return read;
}

QString TFormReadOrder::LastOrder() const { return lastRead_; }

// Opens on the folder already in EditDir, with the options panel following the menu's check.
void TFormReadOrder::FormShow(QObject *)
{
    ShowOptions(menuOptions_ && menuOptions_->Checked());
    SetPath(editDir_ ? editDir_->Text() : QString());
}

void TFormReadOrder::ReadClick(QObject *) { ReadSelected(); }
void TFormReadOrder::SelectAllClick(QObject *) { SelectAll(); }
void TFormReadOrder::RefreshClick(QObject *) { Refresh(); }
void TFormReadOrder::ChangeClick(QObject *) { ListFiles(true); }
void TFormReadOrder::OptionsClick(QObject *) { ShowOptions(!OptionsShown()); }

void TFormReadOrder::CloseClick(QObject *)
{
    // A modal window ends with mrOk so ShowModal returns; otherwise it is closed.
    if (isModal())
        SetModalResult(mrOk);
    else
        Close();
}

void TFormReadOrder::DriveChange(QObject *)
{
    if (!listingDrives_ && drives_ && drives_->ItemIndex() >= 0)
        SetPath(drives_->Text());
}

// Returns nullptr, after logging the layout's error, when the layout cannot be loaded.
std::unique_ptr<TFormReadOrder> MakeReadOrderWindow(QObject *owner)
{
    auto w = std::make_unique<TFormReadOrder>(owner);
    QString error;
    if (!w->LoadLayoutFile(QStringLiteral(":/forms/formreadorder.lay"), &error)) {
        AddError(ReadOrderError(), QStringLiteral("FormReadOrder: ") + error);
        return nullptr;
    }
    return w;
}

QString ShowReadOrder(const QString &folder, const QString &extension)
{
    const QString workingFolder = QDir::currentPath();
    // Owned by the application object while it is shown, as every window of the program.
    QPointer<TFormReadOrder> w = MakeReadOrderWindow(TApplicationObject::Instance()).release();
    if (!w)
        return {};
    w->SetPath(folder);
    w->SetMask(QLatin1Char('*') + extension);
    w->ShowModal();
    QString last;
    if (w) {
        last = w->LastOrder();
        delete w.data(); // saves the tables it changed
    }
    // Nothing here changes it; a file dialog of the platform might.
    if (QDir::currentPath() != workingFolder)
        QDir::setCurrent(workingFolder);
    return last;
}
