// TMemTable: a cursor over an in-memory table. A table is read whole from its file (the XML
// data-packet form, see xmlpacket.h), filtered, sorted and edited in memory, and written back
// whole. Clones (CloneCursor) share the data of their source: an edit posted through one
// shows in every other at once (each cursor tells its listeners through DataChanged).
//
// A cursor has its own position, filter, sort, master link and calculated fields. States as
// the forms know them: inactive, browse, edit, insert; edits go to a buffer until Post.
// Errors (bad values, key violations, filter syntax) are returned as false with LastError().
// GUI thread only.
#pragma once

#include "tables/filterexpr.h"
#include "tables/tabledata.h"
#include "toolkit/control.h"

#include <QPointer>
#include <functional>

class TMemTable;

// A record seen by a calculation: the values of its stored fields by name.
class TRowRef
{
public:
    TRowRef(const TMemTable *table, const TRecord *record) : table_(table), record_(record) {}
    QVariant Value(const QString &field) const;
    QString Text(const QString &field) const { return ValueToText(Value(field)); }
    const TRecord *Record() const { return record_; }

private:
    const TMemTable *table_;
    const TRecord *record_;
};

enum class TDataSetState { Inactive, Browse, Edit, Insert };

class TMemTable : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilterProp)
    Q_PROPERTY(bool Filtered READ Filtered WRITE SetFilteredProp)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNamesProp)
    Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexNameProp)

public:
    // Fills the calculated values (in the order the calculated fields were added) of a record.
    using TCalcHandler = std::function<void(const TRowRef &row, QVector<QVariant> &calc)>;

    explicit TMemTable(QObject *owner = nullptr);
    ~TMemTable() override;

    // ---- Structure and opening
    // Makes a new, empty table with these fields (the cursor leaves any data it had).
    void CreateDataSet(const TFieldDefs &fields);
    // Reads a table file (see xmlpacket.h). On failure the cursor holds an empty table with
    // `fallback` fields and the error text says why; `rowsRead` rows that were read before a
    // fault in the file are kept.
    bool LoadFromFile(const QString &fileName, const TFieldDefs &fallback = {}, QString *error = nullptr);
    // Writes the whole table atomically (temporary file, flushed, renamed). An empty name
    // writes to FileName(). Clears Changed on success.
    bool SaveToFile(const QString &fileName = {}, QString *error = nullptr);
    // Shares the data of `source`. `reset`: without the source's filter, sort and master link;
    // otherwise `keepSettings` copies them.
    void CloneCursor(TMemTable *source, bool reset, bool keepSettings = false);
    TMemTable *CloneSource() const { return cloneSource_; }
    // Re-reads the view (a descendant may reload the file).
    virtual void Refresh();
    void Close();
    bool Active() const { return data_ != nullptr; }
    void Open(); // an inactive cursor opens an empty table of its defined fields

    QString FileName() const;
    void SetFileName(const QString &name);
    bool Changed() const { return data_ && data_->Changed; }
    void MergeChangeLog() {} // the change log is not kept: posted edits are the data
    std::shared_ptr<TTableData> Data() const { return data_; }

    // Index definitions live with the data (every clone sees them).
    bool AddIndex(const TIndexDef &def, QString *error = nullptr);
    // Adds a stored field to the table (every record gets an empty value).
    bool AddField(const TFieldDef &def, int position = -1);

    // Calculated fields are the cursor's own; a look-up field reads `resultField` of the record
    // of `lookup` whose `lookupKey` equals this record's `keyField`.
    void AddCalcField(const TFieldDef &def);
    void SetOnCalcFields(TCalcHandler handler);
    void AddLookupField(const TFieldDef &def, const QString &keyField, TMemTable *lookup,
                        const QString &lookupKey, const QString &resultField);
    // Forgets the calculated values so that they are computed again (a calculation input
    // outside the table changed).
    void RecalcFields();

    // ---- Fields
    // How grids show a field of this cursor (label, width in characters, number format such
    // as "0.0"); stored and calculated fields alike.
    void SetFieldDisplay(const QString &field, const QString &label, int width, const QString &format = {});
    int FieldCount() const;
    TFieldDef FieldDef(int index) const;
    TFieldDefs AllFields() const; // stored, then calculated
    int FieldIndex(const QString &name) const; // without case; -1 when missing
    bool IsCalcField(int index) const;

    // ---- Filter and sort
    QString Filter() const { return filterText_; }
    // Sets the filter text; false with LastError() on a syntax error, and then no record
    // passes while the filter is on (never all of them).
    bool SetFilter(const QString &text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    TFilterExpr::Options FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterExpr::Options options);
    QString IndexFieldNames() const { return indexFieldNames_; }
    bool SetIndexFieldNames(const QString &fields);
    QString IndexName() const { return indexName_; }
    bool SetIndexName(const QString &name);

    // Master link: this cursor shows the records whose `detailFields` equal the master's
    // current `masterFields`. nullptr ends the link.
    void SetMasterSource(TMemTable *master, const QString &masterFields, const QString &detailFields);
    TMemTable *MasterSource() const { return master_; }

    // ---- Navigation
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const; // 0-based position in the view, -1 when empty
    void SetRecNo(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    // Moves to the first record (in view order) whose fields equal the values.
    bool Locate(const QString &fields, const QVariantList &values, bool caseInsensitive = false,
                bool partialKey = false);
    // The record whose key under the unique index over exactly `fields` ("A;B") is `values`,
    // found through the index without a scan; nullptr when none holds it. `indexed` tells
    // whether such an index exists (without one the caller must search).
    TRecordPtr FindKey(const QString &fields, const QVariantList &values, bool *indexed = nullptr) const;
    // The value of `resultField` of the first matching record, without moving; null if none.
    QVariant Lookup(const QString &fields, const QVariantList &values, const QString &resultField) const;

    // ---- Values of the current record (the edit buffer while editing)
    QVariant Value(const QString &field) const;
    QVariant Value(int field) const;
    QString Text(const QString &field) const { return ValueToText(Value(field)); }
    double Number(const QString &field) const { return Value(field).toDouble(); }
    // Values of any row of the view.
    QVariant ValueAt(int row, int field) const;
    TRecordPtr RecordAt(int row) const;
    TRecordPtr CurrentRecord() const;

    // ---- Editing
    TDataSetState State() const { return state_; }
    bool Edit();
    // Edits a record of the table found otherwise (FindKey) without looking for its place in
    // the view; Post writes it as after Edit.
    bool EditRecord(const TRecordPtr &record);
    bool Insert();
    bool Append() { return Insert(); }
    bool SetValue(const QString &field, const QVariant &value);
    bool SetValue(int field, const QVariant &value);
    bool Post();
    void Cancel();
    bool Delete();
    // Deletes these records of the table in one pass (not one search per record); the count.
    int DeleteRecords(const std::vector<TRecordPtr> &records);
    // Deletes every record (of the table, not only of the view).
    void EmptyDataSet();

    QString LastError() const { return lastError_; }

    // Called by the shared data when any cursor changed it.
    void DataTouched(TTableData::Change change = TTableData::Change::Reset, const TRecordPtr &record = nullptr);

signals:
    // The records of the view changed (an edit, a new filter or sort, another master record).
    void DataChanged();
    // The cursor moved to another record.
    void AfterScroll();
    void StateChanged();
    void AfterPost();

protected:
    void SetData(std::shared_ptr<TTableData> data);

private:
    struct CalcDef
    {
        TFieldDef Def;
        QString KeyField;
        QPointer<TMemTable> Lookup;
        QString LookupKey;
        QString ResultField;
    };

    void SetFilterProp(const QString &t) { SetFilter(t); }
    void SetFilteredProp(bool on) { SetFiltered(on); }
    void SetIndexFieldNamesProp(const QString &f) { SetIndexFieldNames(f); }
    void SetIndexNameProp(const QString &n) { SetIndexName(n); }

    void EnsureView() const;
    void Invalidate(bool notify);
    QVector<QVariant> MasterKey() const;
    bool PassesFilter(const TRecord &r) const;
    bool InRange(const TRecord &r, const QVector<QVariant> &masterKey) const;
    bool SortLess(const TRecordPtr &a, const TRecordPtr &b) const;
    bool MendView(TTableData::Change change, const TRecordPtr &record);
    QVariant CalcValue(const TRecord &r, int calcIndex) const;
    QVariant RecordValue(const TRecord &r, int field) const;
    bool CompileFilter();
    bool BuildSort(const QStringList &fields, const QStringList &desc, bool caseInsensitive);
    void Scrolled();
    void MasterMoved();
    bool Fail(const QString &error) const;
    bool Browsable();

    std::shared_ptr<TTableData> data_;
    TFieldDefs pendingFields_;
    QString pendingFileName_;
    QPointer<TMemTable> cloneSource_;

    QString filterText_;
    bool filtered_ = false;
    bool filterBroken_ = false;
    TFilterExpr filter_;
    TFilterExpr::Options filterOptions_;

    QString indexFieldNames_;
    QString indexName_;
    QVector<int> sortFields_;
    QVector<bool> sortDesc_;
    bool sortCaseInsensitive_ = false;

    QPointer<TMemTable> master_;
    QStringList masterFields_, detailFields_;
    QMetaObject::Connection masterScroll_, masterData_;

    QList<CalcDef> calc_;
    struct Display
    {
        QString Label;
        int Width = 0;
        QString Format;
    };
    QHash<QString, Display> display_; // by field name in lower case
    TCalcHandler onCalc_;
    mutable QHash<const TRecord *, QVector<QVariant>> calcCache_;

    mutable std::vector<TRecordPtr> view_;
    mutable bool viewDirty_ = true;
    mutable quint64 viewVersion_ = 0;
    mutable QVector<QVariant> viewMasterKey_;
    mutable TRecordPtr current_;
    mutable int recNo_ = -1;
    bool eof_ = false, bof_ = false;

    TDataSetState state_ = TDataSetState::Inactive;
    QVector<QVariant> buffer_;
    mutable QString lastError_;
};

// The program's dataset: a refresh reloads the whole table from its file.
class TIlvoDataSet : public TMemTable
{
    Q_OBJECT
public:
    explicit TIlvoDataSet(QObject *owner = nullptr) : TMemTable(owner) {}
    void Refresh() override;
};
