// The order window "Orders - <user>" (TFormOrderText, "FormOrderText"): the order book with
// its lines, the order as a sheet, the coils reserved for an order and the options. It holds
// the master copies of the order tables (orders/mastertables.h) for the whole run and answers
// them by name; its working views are clones of them, so what it posts shows everywhere.
//
// The main window opens it through ShowOrders to choose the current order and hands SortText
// to the data module. Archiving, sums and numbering live in orderarchive.h and ordernumbers.h
// and work without the window. GUI thread only.
#pragma once

#include "orders/materialcolor.h"
#include "toolkit/form.h"

#include <QHash>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;
class TButton;
class TCheckBoxIni;
class TDBGridIni;
class TEditPanel;
class TLabel;
class TMemTable;
class TPageControl;
class TqParam;
class TSavePanel;
class TSpeedButton;
class TTabSheet;

struct TOrderWindowHooks
{
    std::function<bool(const QString &order, const QString &what)> Print; // "ORDER" / "LABEL"
    std::function<bool()> NextOrder;                                       // "&Import" by Get Next Order
    std::function<bool(const QString &order)> Delete;                     // false refuses a deletion
};

class TFormOrderText : public TForm
{
    Q_OBJECT
public:
    explicit TFormOrderText(QObject *owner = nullptr);
    ~TFormOrderText() override;

    // The window of the program (the last one made), or nullptr.
    static TFormOrderText *Instance();
    TOrderWindowHooks &Hooks() { return hooks_; }
    // The master copy of that name ("QueryAllOrderNr" …), or nullptr.
    TMemTable *Master(const QString &name) const;

    // Opens the window on a machine and an order (machine in and out); true when an order was
    // chosen (OK, or silent) and *chosen set to it.
    bool ShowOrders(QString *machine, const QString &order, QString *chosen, bool silent, const QString &user);
    // " order by …" for the data module, or empty.
    QString SortText() const;
    bool ArchiveOrder(TMemTable *orders, bool del);
    bool ArchiveOrderByNumber(const QString &order, bool del);
    void ExportReadyOrders();

    // ---- Operations of the buttons (also driven by tests)
    TMemTable *Orders() const { return orders_; }    // QueryOrderNrUse
    TMemTable *Lines() const { return lines_; }      // QueryNrOrderln
    TMemTable *Machines() const { return machine_; } // QueryMachine
    TMemTable *Rolls() const { return rolls_; }      // QueryRolls
    TMemTable *OrderRolls() const { return orderRoll_; }
    bool Option(const QString &name) const;
    void SetOption(const QString &name, bool on);
    void SetParam(const QString &name, double value);
    QString CurrentMaxOrderNr() const;
    void SetCurrentMaxOrderNr(const QString &value);
    // "N&ew order": false when no number fits or the list refuses the insert.
    bool NewOrder();
    void CancelOrder();
    // "&Add sheet".
    bool AddSheet();
    // Deletes the current line (the next tick sums again).
    bool DeleteSheet();
    // Editing by pointing on a field of the current record of a view.
    void EditField(TMemTable *view, const QString &field);
    // A click on the order number: find or add.
    void FindOrAddOrder();
    // "&Sum" (also the timer's tick); returns the text shown.
    QString Sum();
    QString SumText() const;
    // The order list's title click, "+", "-".
    void TitleClick(const QString &field);
    void SortAdd();
    void SortRemove();
    QString SortList() const;
    QString LastTitle() const;
    // Deletes the current order (archived first); false when refused.
    bool DeleteOrder();
    void ImportClick();
    void ExportClick();
    void CheckStateClick();
    void ImportReadyClick();
    void ExportAllClick();
    // The machine folder's save dialog (double click on the folder edit).
    void ChooseMachineFolder();
    // The save dialog used there: (start file, start folder, filter) → chosen file or empty.
    std::function<QString(const QString &, const QString &, const QString &)> &SaveDialog() { return saveDialog_; }
    // ---- "Rolls" tab
    void ShowRollsTab();
    void ShowAllRolls(bool on);
    void ShowAllOrders(bool on);
    void InsertRolls();
    void RemoveRoll();
    bool NewRoll();
    void SelectAllRolls();
    void RollIsEmpty();
    bool DeleteRollRecord();
    void RollTitleClick(const QString &field);
    void OrderRollTitleClick(const QString &field);

    TPageControl *PageControl() const { return pages_; }

private:
    void Build();
    void BuildOrdersTab();
    void BuildSheetTab();
    void BuildRollsTab();
    void BuildOptionsTab();
    void OpenViews();
    TDBGridIni *MakeGrid(const char *name, QWidget *parentHint, TControl *parent, TMemTable *table,
                         const QStringList &columns);
    TButton *MakeButton(TControl *parent, const char *name, const QString &caption, const QString &hint,
                        std::function<void()> action);
    void ApplyVisibility();
    bool DoneEditable() const;
    void MachineChanged();
    void OrderChanged();
    void ApplySort();
    void RefreshSheet();
    void RefreshRollLists();
    bool PostOrAsk(TMemTable &t);
    static void SaveMaster(TMemTable *master);
    bool PostPending(TMemTable &t);
    void CalcLine(const class TRowRef &row, QVector<QVariant> &calc) const;
    bool AskOrderNrPart(const QString &field);
    void EnsureCustomer();
    QString OrderMachine() const;
    QString SelectedMachine() const;
    QString MachineFolderOf(const QString &machine) const;

    TOrderWindowHooks hooks_;
    QString user_;
    QString startFolder_;
    QString rememberedMachine_;
    TMaterialColor rememberedOrderMat_, rememberedLineMat_, shownMat_;
    QString lastSummed_;
    QString sumText_;
    bool firstShow_ = true;
    bool rollEcho_ = false;
    QString rollSort_, orderRollSort_;

    // The masters as they were when the window was made (gone when the data folder changed).
    QPointer<TMemTable> allOrderNr_, allOrderln_, allCustomer_, allRolls_, allOrderRoll_, allMachine_, ordMat_;
    TMemTable *orders_ = nullptr, *lines_ = nullptr, *customer_ = nullptr, *machine_ = nullptr, *rolls_ = nullptr,
              *orderRoll_ = nullptr;

    TPageControl *pages_ = nullptr;
    TTabSheet *tabOrders_ = nullptr, *tabSheet_ = nullptr, *tabRolls_ = nullptr, *tabOptions_ = nullptr;
    TDBGridIni *gridOrderNr_ = nullptr, *gridOrder_ = nullptr, *gridOrder2_ = nullptr, *gridRolls_ = nullptr,
               *gridOrderRoll_ = nullptr, *gridMachine_ = nullptr;
    TSavePanel *panelSortOrder_ = nullptr, *labelLastOrder_ = nullptr;
    TEditPanel *editMaxOrderNr_ = nullptr;
    TEditPanel *editMachineDir_ = nullptr;
    TLabel *labelSum_ = nullptr, *labelSheetSums_ = nullptr, *labelRollsTitle_ = nullptr,
           *labelOrderRollsTitle_ = nullptr;
    TMatLabel *labelMaterial_ = nullptr;
    QHash<QString, TCheckBoxIni *> options_;
    QHash<QString, TqParam *> params_;
    QHash<QString, TButton *> buttons_;
    QList<TButton *> ordersTopButtons_;
    TControl *ordersTop_ = nullptr;
    QHash<QString, TLabel *> sheetValues_;
    TSpeedButton *buttonAllRolls_ = nullptr, *buttonAllOrders_ = nullptr;
    QTimer *sumTimer_ = nullptr;
    std::function<QString(const QString &, const QString &, const QString &)> saveDialog_;
};
