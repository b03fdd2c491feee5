// The coil window "Select roll" (TFormSelectRoll, "FormSelectRoll"): the operator picks or
// types the coil for an order; the window checks it against the order's reservations and the
// material and colour the order needs, tells what is wrong on a message page, adds an unknown
// coil ("A&dd roll") and switches to "Select roll that has became empty" for a coil that ran
// out. Created once; every SelectRoll works on fresh clones of the master coil tables.
#pragma once

#include "orders/materialcolor.h"
#include "orders/rolls.h"
#include "toolkit/form.h"

#include <memory>

class QAction;
class TButton;
class TDBGridIni;
class TEdit;
class TGroupBox;
class TLabel;
class TMemTable;
class TNotebook;
class TPage;
class TPanel;
class TSpeedButton;
class TTableModel;

class TFormSelectRoll : public TForm
{
    Q_OBJECT
public:
    enum TShowMode { smOrder, smMaterial, smAll };

    explicit TFormSelectRoll(QObject *owner = nullptr);
    ~TFormSelectRoll() override;

    // Shows the window modally for `order` and the material `wanted` (nullptr: none).
    // `showMode` other than 0 shows the list in the Material and All views from the start (2:
    // a click there only shows a coil). `acceptAtOnce` presses OK once the window is up.
    // `coilText` is the coil to start from ("-…": empty mode) and afterwards what was chosen:
    // empty for the needed material without a coil, "-" + number for a coil that became
    // empty, else the coil. True when the window closed with OK.
    bool SelectRoll(const QString &order, const TMaterialColor *wanted, int showMode, bool acceptAtOnce,
                    QString &coilText);

    int CheckRoll(const QString &coil, const QString &order, const TMaterialColor *wanted) const
    {
        return ::CheckRoll(coil, order, wanted);
    }
    bool MaterialFromRoll(const QString &coil, TMaterialColor *value) const { return ::MaterialFromRoll(coil, value); }
    int RollCount() const { return ::RollCount(); }

    QString RollText() const { return rollText_; }
    // Whether the operator asked for the coil from the external database ("&Query roll").
    bool QueryRoll() const { return queryRoll_; }
    const TMaterialColor &Wanted() const { return wanted_; }
    bool EmptyMode() const { return emptyMode_; }
    TShowMode ShowMode() const { return view_; }
    TRollPage ShownPage() const { return page_; }
    // The banner's text, empty while none is shown.
    QString Banner() const;
    TMemTable *Rolls() const { return rolls_.get(); }

public slots:
    void ButtonOKClick(QObject *Sender);
    void ButtonCancelClick(QObject *Sender);
    void ButtonNeededMaterialClick(QObject *Sender);
    void ButtonUseRollClick(QObject *Sender);
    void ButtonAddRollClick(QObject *Sender);
    void ButtonQueryRollClick(QObject *Sender);
    // The actions "Ask roll" and "Coil empty".
    void AskRollAction();
    void RollEmptyAction();
    // Shows a view as the operator chose it in the "Show" group.
    void ShowView(int mode);

private:
    void Build();
    TPage *AddMessagePage(const char *name, TColor color, const QStringList &lines);
    void SetEmptyMode();
    // Shows a view; a view without coils puts up its banner and moves on to the next one.
    void ApplyView(TShowMode mode, bool byOperator);
    bool ListShown() const;
    void ShowPage(TRollPage page);
    void TakeRowIntoEdit();
    void SortByColumn(int column);
    void Finish(const QString &coil);

    TMaterialColor wanted_;
    QString order_;
    QString rollText_;
    int showMode_ = 0;
    bool emptyMode_ = false;
    bool queryRoll_ = false;
    bool showTouched_ = false;
    TShowMode view_ = smOrder;
    TRollPage page_ = TRollPage::None;
    QString sortField_;
    bool sortDesc_ = false;

    std::unique_ptr<TMemTable> rolls_, reservations_;
    TLabel *labelOrder_ = nullptr;
    TMatLabel *labelMaterial_ = nullptr;
    TGroupBox *groupShow_ = nullptr;
    TSpeedButton *showButtons_[3] = {};
    TEdit *editRoll_ = nullptr;
    TNotebook *pages_ = nullptr;
    TDBGridIni *grid_ = nullptr;
    TTableModel *model_ = nullptr;
    TPanel *banner_ = nullptr;
    TLabel *bannerText_ = nullptr;
    QAction *askRoll_ = nullptr;
    QAction *rollEmpty_ = nullptr;
};

// The default coil window's operations for callers that hold no window: the registry's
// "FormSelectRoll".
TFormSelectRoll *SelectRollWindow();
