// TDataM ("DataM"): the data module that serves the main window. It holds the current order
// (QueryOrderNr, a clone of the master orders), its lines (QueryOrderln, a detail clone of the
// master lines with the calculated Material, Color, RollNr and Inside) and customer
// (QueryCustomer), the per-line materials (QueryOrdMat) and the per-material settings
// (QuerySetting), books made sheets, steps to the next order and appends the production
// record tables.
//
// The master copies (QueryAllOrderNr, QueryAllOrderln, QueryAllCustomer, QueryOrdMat) are the
// program's shared masters (orders/mastertables.h); QueryRolls and QueryOrderRoll are clones
// of the coil and reservation masters. All clones share the master data, so an
// edit made in one shows in every other at once. Every booked sheet is saved to "orderln.xml"
// (and the order's new DTime to "ordernr.xml") before the booking returns.
//
// What later parts give (the line model's sheets inside, the press's sheet length, the
// external database link) comes through TDataMHooks with neutral defaults.
#pragma once

#include "tables/memtable.h"

#include <QDateTime>
#include <functional>

class TIlvoDataSet;

struct TDataMHooks
{
    // Sheets of the line (order, line number, length) in the machine now. Default 0.
    std::function<int(const QString &order, int nr, double len)> Inside;
    // The press's total length of a sheet of length `len`; false when there is no press.
    std::function<bool(double len, double *total)> PressSheetLength;
    // The current order changed (the external database link is told). Default nothing.
    std::function<void(const QString &order)> OrderChanged;
    // Shows a posting error to the operator. Default: a message box through the prompt service.
    std::function<void(const QString &text)> ShowError;
};

// The time stamp text "yyyymmdd hhnnss.hh" (hundredths), 18 characters.
QString DTimeText(const QDateTime &time = QDateTime::currentDateTime());

// Header lines of the record tables.
extern const char *const kSheetHeader;   // rsheet, rsheet2 (tabs there)
extern const char *const kOrderLnHeader; // rorderln

struct TSheetRecord
{
    QDateTime Time = QDateTime::currentDateTime();
    QString OrderNr;
    int Nr = 0;
    double Len = 0, Cut = 0, Brutto = 0;
    QString Material, Color, RollNr, UserNic, MachineNr;
    double TimeInv = 0, TimeRun = 0;
};
// The comma text of a sheet record (texts quoted, Cut and Brutto with one decimal).
QString SheetRecordLine(const TSheetRecord &r);

class TDataM : public TNonVisual
{
    Q_OBJECT

public:
    explicit TDataM(QObject *owner = nullptr);
    ~TDataM() override;

    // The data module of the program (the last one made), or nullptr.
    static TDataM *Instance();

    TDataMHooks &Hooks() { return hooks_; }

    TMemTable *QueryAllOrderNr() const { return allOrderNr_; }
    TMemTable *QueryAllOrderln() const { return allOrderln_; }
    TMemTable *QueryAllCustomer() const { return allCustomer_; }
    TMemTable *QueryOrderNr() const { return orderNr_; }
    TMemTable *QueryOrderln() const { return orderln_; }
    TMemTable *QueryCustomer() const { return customer_; }
    TMemTable *QueryOrdMat() const { return ordMat_; }
    TMemTable *QuerySetting() const { return setting_; }
    TMemTable *QueryRolls() const { return rolls_; }
    TMemTable *QueryOrderRoll() const { return orderRoll_; }
    TMemTable *QueryIncDone() const { return incDone_; }

    // The fields of the main window's order-line grid, in grid order.
    static QStringList OrderlnGridFields();

    // ---- Current order and line
    QString GetOrderNr() const;
    QString SetOrderNr(const QString &order, const QString &machine = {}, QString *current = nullptr,
                       const QString &filter = {});
    int SetOrderlnNr(int nr, int *current = nullptr);
    int GetOrderlnNr() const;
    // Whether single lines of the current order carry their own material (S above "0").
    bool SingleLineMaterials() const;

    // ---- Booking
    bool IncDoneOrder(const QString &order, int nr, const QString &user);
    bool IncDone(int nr, const QString &user);
    // Books through a fresh clone of the master lines: Done = `done` (own value + 1 when
    // negative), the user and DTime; saves "orderln.xml"; the order's DTime; saves
    // "ordernr.xml". Whether the line existed and "orderln.xml" was saved; when the save
    // fails, the line is put back as it was.
    bool BookOrderLine(const QString &order, int nr, double done, const QString &user);
    bool SetDone(int nr, double done, const QString &user);

    // ---- Order navigation and sums
    bool NextOrder(bool wrap = true);
    void NextIfManual();
    void SetOrderlnSort(const QString &text);
    QString OrderlnSort() const { return sortText_; }
    double SumUntil(int last, const QString &skippedOrder = {}, int skippedLine = -1);
    bool FindFirstUndone(int *inside = nullptr);
    QString OrderField(const QString &order, const QString &field) const;
    bool OrderExists(const QString &order);
    int CountLines(const QString &order) const;

    // ---- Record tables and per-material settings
    // Appends to "<data folder>/<name>.txt"; a failure is logged under "roe" and gives false.
    bool AppendTextTable(const QString &name, const QString &header, const QString &separator,
                         const QString &line);
    // A sheet record to "rsheet" and "rsheet2"; an order-line record to "rorderln".
    bool AppendSheetRecord(const TSheetRecord &r);
    bool AppendOrderLnRecord(const QString &line);
    // Per-material settings: material number, settings name (empty is kept as "-") and key, each
    // cut to its field. Whether the record exists; a record without a readable value gives NaN.
    bool GetSetting(const QString &nr, const QString &setting, const QString &param, double *value);
    // Changes or adds a setting and saves "setting.xml"; whether anything changed (a value that
    // is no number changes nothing).
    bool SetSetting(const QString &nr, const QString &setting, const QString &param, double value);

    // Saves every table that has unsaved changes.
    void SaveAll();

signals:
    void OrderChanged(const QString &order);
    void LineChanged(int nr);

private:
    // Books the located line of the current order through its view (the grid follows); a
    // failed booking puts the view back as the file holds it.
    bool BookShownLine(int nr, double done, const QString &user);
    TMemTable *Clone(const char *name, TMemTable *master);
    TMemTable *OwnTable(const char *name, const char *file);
    void CalcLine(const TRowRef &row, QVector<QVariant> &calc) const;
    bool PostOrShow(TMemTable &t);
    QString SettingText(const QString &field, const QString &text) const;
    QString SettingFilter(const QString &nr, const QString &setting, const QString &param) const;

    TDataMHooks hooks_;
    TMemTable *allOrderNr_ = nullptr, *allOrderln_ = nullptr, *allCustomer_ = nullptr;
    TMemTable *orderNr_ = nullptr, *orderln_ = nullptr, *customer_ = nullptr;
    TMemTable *ordMat_ = nullptr, *setting_ = nullptr, *rolls_ = nullptr, *orderRoll_ = nullptr;
    TMemTable *incDone_ = nullptr;
    TMemTable *ordMatLookup_ = nullptr;
    QString lastOrder_, machine_, filter_;
    bool filterSet_ = false;
    QString sortText_;
    int lastLine_ = -1;
};
