// TFormParams: the window of one parameter set: a grid of the parameters, a search by name,
// and the editor of the chosen parameter (number, list or bits) with write, reset and read.
// Closing the window frees it.
#pragma once

#include <QTimer>
#include <memory>

#include "params/parameditor.h"
#include "settings/inifile.h"
#include "toolkit/form.h"

class QListWidget;
class QSlider;
class QTableWidget;
class QTreeWidget;
class TParams;

class TFormParams : public TForm
{
    Q_OBJECT

public:
    explicit TFormParams(TParams *set, QObject *owner = nullptr);
    ~TFormParams() override;

    TParams *Set() const { return set_; }
    TParamEditor &Editor() { return editor_; }
    QTableWidget *Grid() const { return grid_; }
    // The list position of a grid row, -1 when none.
    int ParamIndex(int row) const { return rows_.value(row, -1); }
    // A click on a row: the title at once, the editor a moment after the last click.
    void SelectRow(int row);
    // Builds the editor of the current row now (the click's delay is over).
    void OpenEditor();
    QString ResultText() const;

public slots:
    void EditNameChange(QObject *Sender);
    void ButtonWriteClick(QObject *Sender);
    void ButtonResetClick(QObject *Sender);
    void ButtonReadClick(QObject *Sender);
    void CheckBoxAutoReadClick(QObject *Sender);
    void ButtonRefreshAllClick(QObject *Sender);
    void ButtonSaveAllClick(QObject *Sender);
    void ButtonWriteAllClick(QObject *Sender);
    void ButtonDoneClick(QObject *Sender);
    void ButtonInvClick(QObject *Sender);
    void ParamValueAfterSet(QObject *Sender, double &val, bool &accept);

private:
    void FillGrid();
    void ShowRow(int row);
    void ShowEditor();
    void ShowResult(const QString &message);
    void AutoRead();
    template <class T>
    T *Part(const char *name) const;

    TParams *set_;
    TParamEditor editor_;
    std::unique_ptr<TIniFile> typeFile_;
    QList<int> rows_;
    QTableWidget *grid_ = nullptr;
    QSlider *track_ = nullptr;
    QListWidget *list_ = nullptr;
    QTreeWidget *bits_ = nullptr;
    QTimer editorDelay_;
    QTimer autoRead_;
    bool showing_ = false;
};
