// TFormReadOrder ("FormReadOrder", "Read order"): the operator reads order files of a machine's
// exchange folder into the tables. The file list shows the files of the folder that match the
// mask, all selected when shown; "&Read" reads the selected ones in list order (TOrderFiles),
// with the progress window "Reading files!", and stops after an Abort answer or a Cancel. The
// options panel ("&Options") holds the mount places, the folder list, the mask `EditFile` and
// the folder `EditDir`, both kept in the settings; `EditDir` follows the folder list.
//
// The window reads into clones of the master tables (TOrderTableSet): every read is saved at
// once, and the masters that changed are saved again when the window goes. Folders are listed
// by absolute path: the process's working folder never changes.
#pragma once

#include "toolkit/form.h"

#include <QStringList>
#include <memory>

class TComboBox;
class TEdit;
class TLabel;
class TListBox;
class TMenuItem;
class TOrderFiles;
class TOrderTableSet;
class TPanel;

class TFormReadOrder : public TForm
{
    Q_OBJECT
    Q_PROPERTY(QString Path READ Path WRITE SetPath)

public:
    explicit TFormReadOrder(QObject *owner = nullptr);
    ~TFormReadOrder() override;

    // The folder shown, absolute with "/".
    QString Path() const { return path_; }
    // A text sorting before seven blanks takes EditDir's text; one trailing "\" is dropped, "\"
    // is read as "/", a relative folder is taken from the program's folder. The lists move
    // there, EditDir follows, and every file is selected.
    void SetPath(const QString &text);
    // The mask of EditFile ("*.ord"); setting it applies it as "C&hange" does.
    QString Mask() const;
    void SetMask(const QString &mask);

    // The file names listed, in list order, and those selected.
    QStringList Files() const;
    QStringList SelectedFiles() const;
    void SelectAll();
    // Lists the folder again; files still there keep their selection.
    void Refresh();
    // The "&Read" run over the selected files; how many were read.
    int ReadSelected();
    // The number of the last order read, empty when none.
    QString LastOrder() const;
    bool OptionsShown() const;

    void Loaded() override;

public slots:
    void FormShow(QObject *Sender);
    void ReadClick(QObject *Sender);
    void SelectAllClick(QObject *Sender);
    void RefreshClick(QObject *Sender);
    void CloseClick(QObject *Sender);
    void ChangeClick(QObject *Sender);
    void OptionsClick(QObject *Sender);
    void DriveChange(QObject *Sender);

private:
    void ListFolders();
    void ListDrives();
    void ListFiles(bool selectAll);
    void ShowOptions(bool on);
    void FolderChosen(int row);
    // The folder as EditDir keeps it: below the program's folder relative to it.
    static QString StoredFolder(const QString &absolute);

    std::unique_ptr<TOrderTableSet> tables_;
    std::unique_ptr<TOrderFiles> files_;
    QString path_;
    QString lastRead_;
    TLabel *labelFile_ = nullptr, *labelPath_ = nullptr;
    TListBox *fileList_ = nullptr, *dirList_ = nullptr;
    TComboBox *drives_ = nullptr;
    TEdit *editFile_ = nullptr, *editDir_ = nullptr;
    TPanel *options_ = nullptr;
    TMenuItem *menuOptions_ = nullptr;
    bool reading_ = false;
    bool optionsOn_ = false; // the menu item may toggle itself before its click arrives
    bool listingDrives_ = false;
};

// The reading window built from its layout, owned by `owner` too (the program's windows are
// the application object's); nullptr when the layout does not read (logged).
std::unique_ptr<TFormReadOrder> MakeReadOrderWindow(QObject *owner = nullptr);
// Shows the reading window modally on `folder` with the mask "*" + extension (".ord" or
// ".rdy"), frees it (saving the tables it changed) and returns the number of the last order
// read, or empty.
QString ShowReadOrder(const QString &folder, const QString &extension);
