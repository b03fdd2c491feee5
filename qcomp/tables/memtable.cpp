/*
 * Keeps tables in memory as shared TTableData that several TMemTable cursors may open at once,
 * each with its own filter, sort, master-detail range, calculated fields and current record. A
 * cursor reads through view_, a list of record pointers that EnsureView rebuilds lazily when it is
 * marked dirty, when the data's Version moved or when the master's key changed; MendView patches
 * it in place for single-record changes passed to DataTouched. Editing copies values into buffer_
 * (Edit or Insert), SetValue coerces into that buffer, and Post writes it back, updates unique
 * keys and calls Touch with the change. Files are read and written as data packets by LoadFromFile
 * and SaveToFile.
 */
#include "tables/memtable.h"

#include "platform/textfile.h"
#include "tables/xmlpacket.h"

#include <QFile>
#include <algorithm>

// Looks the name up among stored fields only, so a calculated field's name gives an empty value;
// also empty when the row, table or data is missing.
QVariant TRowRef::Value(const QString &field) const
{
    if (!record_ || !table_ || !table_->Data())
        return {};
    const int f = FindFieldDef(table_->Data()->Fields, field);
    return f >= 0 ? record_->Values.value(f) : QVariant();
}

TMemTable::TMemTable(QObject *owner) : TNonVisual(owner) {}

// Leaving the data's cursor list means AddField on another cursor of the same data never reaches
// this object once it is gone.
TMemTable::~TMemTable()
{
    if (data_)
        data_->Cursors.removeAll(this);
}

// Switches this cursor to other data, or none: it moves between Cursors lists, drops any edit
// buffer and cached calculated values, recompiles the filter against the new fields and rebuilds
// the sort, then goes to the first record.
void TMemTable::SetData(std::shared_ptr<TTableData> data)
{
    if (data_)
        data_->Cursors.removeAll(this);
    data_ = std::move(data);
    if (data_)
        data_->Cursors << this;
    state_ = data_ ? TDataSetState::Browse : TDataSetState::Inactive;
    buffer_.clear();
    current_.reset();
    recNo_ = -1;
    calcCache_.clear();
    CompileFilter();
    // An index name wins over index field names; with null data SetIndexName only stores the name.
    if (!indexName_.isEmpty())
        SetIndexName(indexName_);
    else
        SetIndexFieldNames(indexFieldNames_);
    // Marks the view dirty without a signal; DataChanged is sent once below, after First has
    // placed the cursor.
    Invalidate(false);
    First();
    emit DataChanged();
    emit StateChanged();
}

// FileName() is read before SetData, so the new data keeps the old data's name or the pending one.
void TMemTable::CreateDataSet(const TFieldDefs &fields)
{
    auto d = std::make_shared<TTableData>();
    d->Fields = fields;
    d->FileName = FileName();
    cloneSource_ = nullptr;
    SetData(d);
}

// The data is replaced even when the file is missing or unreadable: the cursor then opens empty
// data with the fallback fields, and the return value and lastError_ report the failure.
bool TMemTable::LoadFromFile(const QString &fileName, const TFieldDefs &fallback, QString *error)
{
    auto d = std::make_shared<TTableData>();
    d->FileName = fileName;
    QFile f(fileName);
    QString err;
    bool ok = false;
    if (!f.exists()) {
        err = QStringLiteral("file not found");
    } else if (!f.open(QIODevice::ReadOnly)) {
        err = f.errorString();
    } else {
        ok = ReadDataPacket(f.readAll(), *d, &err);
    }
    // A file that gave no field list takes the fallback fields whole, so the loop below adds
    // nothing.
    if (d->Fields.isEmpty())
        d->Fields = fallback;
    // Fields the program needs that an older file lacks are added empty.
    for (const TFieldDef &def : fallback)
        if (FindFieldDef(d->Fields, def.Name) < 0) {
            // Each added field widens every record by one empty value at the end, matching its
            // place at the end of Fields.
            d->Fields << def;
            for (TRecordPtr &r : d->Records)
                r->Values.resize(d->Fields.size());
        }
    // Indexes defined before the load stay.
    if (data_)
        for (const TIndexDef &idx : data_->Indexes)
            if (FindFieldDef(d->Fields, idx.Fields.value(0)) >= 0)
                d->AddIndex(idx, nullptr);
    // An index from the old data is carried over only when its first field exists in the new field
    // list; keys are rebuilt once after that, on the final fields and indexes.
    d->RebuildKeys();
    PrepareFileRows(*d);
    // The name is also kept as pending, so FileName still returns it after a Close.
    pendingFileName_ = fileName;
    cloneSource_ = nullptr;
    SetData(d);
    if (!ok && error)
        *error = err;
    lastError_ = ok ? QString() : err;
    return ok;
}

// Writes to the given name or, when that is empty, to the data's own name.
bool TMemTable::SaveToFile(const QString &fileName, QString *error)
{
    if (!data_) {
        if (error)
            *error = QStringLiteral("table not open");
        return false;
    }
    const QString name = fileName.isEmpty() ? data_->FileName : fileName;
    if (name.isEmpty()) {
        if (error)
            *error = QStringLiteral("no file name");
        return false;
    }
    QString err;
    if (!WriteFileAtomic(name, WriteDataPacket(*data_), &err)) {
        lastError_ = err;
        if (error)
            *error = err;
        return false;
    }
    // The data takes the name and clears Changed only when saving to its own name or when it had
    // none, so saving under another name acts as a copy and leaves Changed as it was.
    if (name == data_->FileName || data_->FileName.isEmpty()) {
        data_->FileName = name;
        data_->Changed = false;
    }
    return true;
}

// reset clears filter, sort and master link; otherwise keepSettings copies them from source; with
// neither, this cursor keeps its own. A null or closed source closes this cursor.
void TMemTable::CloneCursor(TMemTable *source, bool reset, bool keepSettings)
{
    if (!source || !source->data_) {
        Close();
        return;
    }
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        Cancel();
    if (reset) {
        filterText_.clear();
        filtered_ = false;
        indexFieldNames_.clear();
        indexName_.clear();
        SetMasterSource(nullptr, {}, {});
    } else if (keepSettings) {
        filterText_ = source->filterText_;
        filtered_ = source->filtered_;
        filterOptions_ = source->filterOptions_;
        indexFieldNames_ = source->indexFieldNames_;
        indexName_ = source->indexName_;
        if (source->master_)
            SetMasterSource(source->master_, source->masterFields_.join(QLatin1Char(';')),
                            source->detailFields_.join(QLatin1Char(';')));
    }
    // SetData comes after the settings so the copied filter and sort are compiled against the
    // shared fields.
    SetData(source->data_);
    cloneSource_ = source;
}

// Drops cached calculated values and rebuilds the view on next read; the data itself is not
// reloaded.
void TMemTable::Refresh()
{
    calcCache_.clear();
    Invalidate(true);
}

// Reloads from the file when it exists, passing the current fields as fallback so fields added at
// run time survive, then returns to the same row number, clamped, which need not hold the same
// record.
void TIlvoDataSet::Refresh()
{
    const QString name = FileName();
    if (name.isEmpty() || !QFile::exists(name)) {
        TMemTable::Refresh();
        return;
    }
    const TRecordPtr cur = CurrentRecord();
    const int row = RecNo();
    const TFieldDefs fields = Active() ? Data()->Fields : TFieldDefs();
    LoadFromFile(name, fields);
    SetRecNo(row);
    Q_UNUSED(cur);
}

// Only this cursor's share of the data goes; calculated field definitions, filter text and sort
// settings stay for a later SetData.
void TMemTable::Close()
{
    if (data_)
        data_->Cursors.removeAll(this);
    data_.reset();
    state_ = TDataSetState::Inactive;
    view_.clear();
    current_.reset();
    recNo_ = -1;
    emit DataChanged();
    emit StateChanged();
}

// Opens only a closed cursor, with fresh empty data of the pending fields.
void TMemTable::Open()
{
    if (!data_)
        CreateDataSet(pendingFields_);
}

QString TMemTable::FileName() const
{
    return data_ ? data_->FileName : pendingFileName_;
}

void TMemTable::SetFileName(const QString &name)
{
    pendingFileName_ = name;
    if (data_)
        data_->FileName = name;
}

// A closed cursor is first opened on empty data of the pending fields, so the index is defined on
// those.
bool TMemTable::AddIndex(const TIndexDef &def, QString *error)
{
    if (!data_) {
        Open();
    }
    QString err;
    if (!data_->AddIndex(def, &err)) {
        lastError_ = err;
        if (error)
            *error = err;
        return false;
    }
    return true;
}

// Fails for a name already stored; an out-of-range position appends.
bool TMemTable::AddField(const TFieldDef &def, int position)
{
    if (!data_)
        Open();
    if (FindFieldDef(data_->Fields, def.Name) >= 0)
        return false;
    if (position < 0 || position > data_->Fields.size())
        position = data_->Fields.size();
    data_->Fields.insert(position, def);
    for (TRecordPtr &r : data_->Records)
    {
        // Every record gets an empty value at the new position, and its FileRow is cleared as Post
        // does when values change.
        r->Values.insert(position, QVariant());
        r->FileRow.clear();
    }
    data_->RebuildKeys();
    data_->Changed = true;
    // Every cursor of the data re-reads its field numbers.
    for (TMemTable *c : data_->Cursors) {
        c->CompileFilter();
        if (!c->indexName_.isEmpty())
            c->SetIndexName(c->indexName_);
        else
            c->SetIndexFieldNames(c->indexFieldNames_);
    }
    data_->Touch();
    return true;
}

// Calculated fields are numbered after all stored fields, in the order they are added.
void TMemTable::AddCalcField(const TFieldDef &def)
{
    CalcDef c;
    c.Def = def;
    calc_ << c;
    calcCache_.clear();
}

void TMemTable::SetOnCalcFields(TCalcHandler handler)
{
    onCalc_ = std::move(handler);
    calcCache_.clear();
}

// The value is resultField of the first record in lookup's view whose lookupKey equals this
// record's keyField; when lookup's data changes, cached values here are dropped and DataChanged is
// passed on.
void TMemTable::AddLookupField(const TFieldDef &def, const QString &keyField, TMemTable *lookup,
                               const QString &lookupKey, const QString &resultField)
{
    CalcDef c;
    c.Def = def;
    c.KeyField = keyField;
    c.Lookup = lookup;
    c.LookupKey = lookupKey;
    c.ResultField = resultField;
    calc_ << c;
    calcCache_.clear();
    if (lookup)
        connect(lookup, &TMemTable::DataChanged, this, [this] {
            calcCache_.clear();
            emit DataChanged();
        });
}

void TMemTable::RecalcFields()
{
    calcCache_.clear();
    emit DataChanged();
}

// Counts stored and calculated fields; while closed the stored part comes from the pending fields.
int TMemTable::FieldCount() const
{
    return (data_ ? data_->Fields.size() : pendingFields_.size()) + calc_.size();
}

// Settings are keyed by lower-case name and reach both stored and calculated fields through
// FieldDef; an empty label, a width of zero or less, or an empty format leaves the field's own
// setting.
void TMemTable::SetFieldDisplay(const QString &field, const QString &label, int width, const QString &format)
{
    display_.insert(field.toLower(), Display{label, width, format});
    emit DataChanged();
}

// A number past the stored fields selects a calculated field; past both, value() gives a default
// TFieldDef.
TFieldDef TMemTable::FieldDef(int index) const
{
    const TFieldDefs &stored = data_ ? data_->Fields : pendingFields_;
    TFieldDef def = index < stored.size() ? stored.value(index) : calc_.value(index - stored.size()).Def;
    const auto it = display_.constFind(def.Name.toLower());
    if (it != display_.cend()) {
        if (!it->Label.isEmpty())
            def.DisplayLabel = it->Label;
        if (it->Width > 0)
            def.DisplayWidth = it->Width;
        if (!it->Format.isEmpty())
            def.DisplayFormat = it->Format;
    }
    return def;
}

TFieldDefs TMemTable::AllFields() const
{
    TFieldDefs out = data_ ? data_->Fields : pendingFields_;
    for (const CalcDef &c : calc_)
        out << c.Def;
    return out;
}

// Stored names are searched first, so a calculated field named like a stored one is never found;
// calculated names compare without case.
int TMemTable::FieldIndex(const QString &name) const
{
    const TFieldDefs &stored = data_ ? data_->Fields : pendingFields_;
    int f = FindFieldDef(stored, name);
    if (f >= 0)
        return f;
    for (int i = 0; i < calc_.size(); ++i)
        if (calc_[i].Def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return stored.size() + i;
    return -1;
}

// Any number from the stored count upward counts as calculated, even one past the last calculated
// field.
bool TMemTable::IsCalcField(int index) const
{
    return index >= (data_ ? data_->Fields.size() : pendingFields_.size());
}

// ---- Filter and sort

bool TMemTable::CompileFilter()
{
    // The filter is compiled over stored and calculated fields, so it may test calculated values.
    // On failure it is marked broken, which makes PassesFilter reject every record while filtering
    // is on and the text is not blank.
    filterBroken_ = false;
    QString err;
    if (!filter_.Compile(filterText_, AllFields(), filterOptions_, &err)) {
        filterBroken_ = true;
        lastError_ = err;
        return false;
    }
    return true;
}

bool TMemTable::SetFilter(const QString &text)
{
    // The text is kept even when it does not compile; the view is rebuilt only while filtering is
    // on.
    filterText_ = text;
    const bool ok = CompileFilter();
    if (filtered_)
        Invalidate(true), First();
    return ok;
}

void TMemTable::SetFiltered(bool on)
{
    if (filtered_ == on)
        return;
    filtered_ = on;
    Invalidate(true);
    First();
}

void TMemTable::SetFilterOptions(TFilterExpr::Options options)
{
    filterOptions_ = options;
    CompileFilter();
    if (filtered_)
        Invalidate(true), First();
}

// Resolves names to field numbers (calculated fields allowed) and marks a field descending when
// desc names it, compared without case.
bool TMemTable::BuildSort(const QStringList &fields, const QStringList &desc, bool caseInsensitive)
{
    QVector<int> idx;
    QVector<bool> d;
    for (const QString &f : fields) {
        const int i = FieldIndex(f);
        // An unknown name fails before anything is assigned, so the previous sort stays.
        if (i < 0)
            return Fail(QStringLiteral("Sort: field \"%1\" not found").arg(f));
        idx << i;
        bool isDesc = false;
        for (const QString &x : desc)
            isDesc = isDesc || x.compare(f, Qt::CaseInsensitive) == 0;
        d << isDesc;
    }
    sortFields_ = idx;
    sortDesc_ = d;
    sortCaseInsensitive_ = caseInsensitive;
    Invalidate(true);
    return true;
}

bool TMemTable::SetIndexFieldNames(const QString &fields)
{
    // Without data only the text is stored; SetData builds the sort later.
    indexFieldNames_ = fields;
    indexName_.clear();
    if (!data_)
        return true;
    return BuildSort(SplitFieldList(fields), {}, false);
}

// An unknown name fails and keeps the old name and sort; while closed the name is stored
// unchecked.
bool TMemTable::SetIndexName(const QString &name)
{
    if (!data_) {
        indexName_ = name;
        return true;
    }
    if (name.isEmpty()) {
        indexName_.clear();
        return BuildSort({}, {}, false);
    }
    const TIndexDef *def = data_->FindIndex(name);
    if (!def)
        return Fail(QStringLiteral("Index \"%1\" not found").arg(name));
    indexName_ = def->Name;
    indexFieldNames_.clear();
    return BuildSort(def->Fields, def->DescFields, def->CaseInsensitive);
}

void TMemTable::SetMasterSource(TMemTable *master, const QString &masterFields, const QString &detailFields)
{
    // Old connections go first so a previous master no longer moves this cursor; CloneCursor joins
    // the field lists with ';' to pass them here.
    if (master_) {
        disconnect(masterScroll_);
        disconnect(masterData_);
    }
    master_ = master;
    masterFields_ = SplitFieldList(masterFields);
    detailFields_ = SplitFieldList(detailFields);
    if (master_) {
        masterScroll_ = connect(master_, &TMemTable::AfterScroll, this, &TMemTable::MasterMoved);
        masterData_ = connect(master_, &TMemTable::DataChanged, this, &TMemTable::MasterMoved);
    }
    Invalidate(true);
    First();
}

void TMemTable::MasterMoved()
{
    // An unchanged master key keeps this view and position, e.g. when scrolling between master
    // records with equal keys.
    if (MasterKey() == viewMasterKey_)
        return;
    // During an edit the view is left alone; EnsureView compares the key itself and rebuilds on
    // the first read after Post or Cancel.
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        return; // the edit is posted or cancelled first
    // The view is rebuilt when next read, on its first record.
    viewDirty_ = true;
    // With current_ reset, recNo_ 0 makes EnsureView take the first record of the new view, or -1
    // when it is empty.
    current_.reset();
    recNo_ = 0;
    bof_ = true;
    eof_ = false;
    emit DataChanged();
    emit AfterScroll();
}

QVector<QVariant> TMemTable::MasterKey() const
{
    // One value per master field, empty with no master. With no master record each entry is a
    // fixed text instead of null, so that key differs from one of a master record whose key fields
    // are empty.
    QVector<QVariant> key;
    if (!master_)
        return key;
    const TRecordPtr rec = master_->CurrentRecord();
    for (const QString &f : masterFields_)
        key << (rec ? master_->Value(f) : QVariant(QStringLiteral("\x01no master")));
    return key;
}

// ---- View

void TMemTable::Invalidate(bool notify)
{
    // Only marks; the rebuild happens in EnsureView on the next read.
    viewDirty_ = true;
    if (notify)
        emit DataChanged();
}

void TMemTable::DataTouched(TTableData::Change change, const TRecordPtr &record)
{
    // A reset or a change without a record drops every cached calculated value; otherwise only the
    // changed record's entry, keyed by its address.
    if (change == TTableData::Change::Reset || !record)
        calcCache_.clear();
    else
        calcCache_.remove(record.get());
    if (!MendView(change, record))
        viewDirty_ = true;
    emit DataChanged();
}

// A view that was up to date before a single-record change is mended in place instead of
// being built again from every record. The cursor that made the change finds the record at
// its own position; other cursors look for it in their view (one pass at most).
bool TMemTable::MendView(TTableData::Change change, const TRecordPtr &record)
{
    // Mending holds only when exactly one data change happened since the view was built: Version
    // is one past viewVersion_, and the master key still matches with a master record present.
    if (change == TTableData::Change::Reset || !record || viewDirty_ || !data_ ||
        viewVersion_ + 1 != data_->Version)
        return false;
    const QVector<QVariant> mkey = MasterKey();
    if (mkey != viewMasterKey_ || (master_ && !master_->CurrentRecord()))
        return false;
    const int size = int(view_.size());
    // Where the current record stands now (-1: none, or not in the view).
    int cur = current_ && recNo_ >= 0 && recNo_ < size && view_[recNo_] == current_ ? recNo_ : -1;
    // A record this cursor has just inserted is not in its view yet: no need to look.
    const bool ownInsert = change == TTableData::Change::Insert && current_ == record;
    if (current_ && cur < 0 && !ownInsert) {
        auto c = std::find(view_.begin(), view_.end(), current_);
        cur = c != view_.end() ? int(c - view_.begin()) : -1;
    }
    // For Modify and Delete the record's old place is needed; it is tried first at the current
    // row, where the cursor that made the change has it.
    int pos = -1;
    if (change != TTableData::Change::Insert) {
        if (cur >= 0 && view_[cur] == record) {
            pos = cur;
        } else {
            auto it = std::find(view_.begin(), view_.end(), record);
            pos = it != view_.end() ? int(it - view_.begin()) : -1;
        }
    }
    const bool was = pos >= 0;
    const bool sorted = !sortFields_.isEmpty();
    // is: the record belongs in the view now, being neither deleted nor outside the master range
    // nor rejected by the filter.
    const bool is = change != TTableData::Change::Delete && InRange(*record, mkey) && PassesFilter(*record);
    if (change == TTableData::Change::Modify && !sorted && !was && is)
        return false; // its place in file order is not known here
    bool currentGone = false;
    // A sorted view takes the record out and puts it back at its sort place even when it stays; an
    // unsorted one removes it only when it no longer belongs. Example: view A B C, current C at 2,
    // B deleted: pos 1 is erased and cur drops to 1.
    if (was && (!is || sorted)) {
        view_.erase(view_.begin() + pos);
        if (cur == pos) {
            currentGone = true;
            cur = -1;
        } else if (cur > pos) {
            --cur;
        }
    }
    if (is && (sorted || !was)) {
        int at = int(view_.size()); // a new record comes last in file order
        // upper_bound places the record after others with equal keys; for a new record, which
        // stands last in Records, that is the place a rebuild by stable_sort would give.
        if (sorted)
            at = int(std::upper_bound(view_.begin(), view_.end(), record,
                                      [this](const TRecordPtr &a, const TRecordPtr &b) { return SortLess(a, b); }) -
                     view_.begin());
        view_.insert(view_.begin() + at, record);
        // When the changed record is the current one, the cursor follows it to its new row.
        if (current_ == record)
            cur = at, currentGone = false;
        else if (cur >= at)
            ++cur;
    }
    viewVersion_ = data_->Version;
    // The current record is still in the view, so only its row number moves.
    if (cur >= 0) {
        recNo_ = cur;
        return true;
    }
    Q_UNUSED(currentGone);
    // Otherwise the current record left the view: the row number is kept, clamped, and the record
    // now there becomes current. Example: deleting the last of 3 rows at recNo_ 2 gives recNo_ 1.
    if (view_.empty()) {
        recNo_ = -1;
        current_.reset();
    } else {
        recNo_ = qBound(0, recNo_, int(view_.size()) - 1);
        current_ = view_[recNo_];
    }
    return true;
}

bool TMemTable::InRange(const TRecord &r, const QVector<QVariant> &masterKey) const
{
    // With no master or no detail fields every record is in range; a detail field missing from the
    // data keeps every record out.
    if (!master_ || detailFields_.isEmpty())
        return true;
    for (int i = 0; i < detailFields_.size(); ++i) {
        const int f = FindFieldDef(data_->Fields, detailFields_[i]);
        if (f < 0 || CompareValues(r.Values.value(f), masterKey.value(i)) != 0)
            return false;
    }
    return true;
}

bool TMemTable::SortLess(const TRecordPtr &a, const TRecordPtr &b) const
{
    // Field by field, negated for descending fields; equal on all fields gives false, as the
    // strict order for sort and upper_bound needs.
    for (int i = 0; i < sortFields_.size(); ++i) {
        int c = CompareValues(RecordValue(*a, sortFields_[i]), RecordValue(*b, sortFields_[i]), sortCaseInsensitive_);
        if (sortDesc_[i])
            c = -c;
        if (c)
            return c < 0;
    }
    return false;
}

QVariant TMemTable::RecordValue(const TRecord &r, int field) const
{
    // Numbers below the stored count read the record, higher ones are calculated; a record shorter
    // than Fields reaches CalcValue with a negative number and gives empty.
    if (field < r.Values.size() && data_ && field < data_->Fields.size())
        return r.Values[field];
    return CalcValue(r, field - (data_ ? data_->Fields.size() : 0));
}

QVariant TMemTable::CalcValue(const TRecord &r, int calcIndex) const
{
    // All calculated values of a record are computed together on first use and cached until
    // DataTouched, RecalcFields or a definition change clears them. Lookup slots are filled first,
    // left empty while the lookup table is not Active or the key field is unknown; then the
    // handler is called with the values and a TRowRef.
    if (calcIndex < 0 || calcIndex >= calc_.size())
        return {};
    auto it = calcCache_.find(&r);
    if (it == calcCache_.end()) {
        QVector<QVariant> values(calc_.size());
        for (int i = 0; i < calc_.size(); ++i) {
            const CalcDef &c = calc_[i];
            if (c.Lookup && c.Lookup->Active()) {
                const int kf = FindFieldDef(data_->Fields, c.KeyField);
                if (kf >= 0)
                    values[i] = c.Lookup->Lookup(c.LookupKey, {r.Values.value(kf)}, c.ResultField);
            }
        }
        if (onCalc_)
            onCalc_(TRowRef(this, &r), values);
        it = calcCache_.insert(&r, values);
    }
    return it->value(calcIndex);
}

bool TMemTable::PassesFilter(const TRecord &r) const
{
    if (!filtered_ || filterText_.trimmed().isEmpty())
        return true;
    // A filter that failed to compile passes no record.
    if (filterBroken_)
        return false;
    return filter_.Matches([&](int f) { return RecordValue(r, f); });
}

void TMemTable::EnsureView() const
{
    // Builds view_ from Records in file order, keeping records inside the master range that pass
    // the filter, then stable-sorts, so records with equal sort keys stay in file order.
    if (!data_) {
        view_.clear();
        return;
    }
    const QVector<QVariant> mkey = MasterKey();
    if (!viewDirty_ && viewVersion_ == data_->Version && mkey == viewMasterKey_)
        return;
    QVector<int> detailIdx;
    for (const QString &f : detailFields_)
        detailIdx << FindFieldDef(data_->Fields, f);
    const bool ranged = master_ && !detailIdx.isEmpty();
    // A master without a current record gives an empty view.
    const bool noMaster = master_ && !master_->CurrentRecord();
    view_.clear();
    if (!noMaster) {
        view_.reserve(data_->Records.size());
        for (const TRecordPtr &r : data_->Records) {
            if (ranged) {
                bool in = true;
                for (int i = 0; i < detailIdx.size() && in; ++i)
                    in = detailIdx[i] >= 0 && CompareValues(r->Values[detailIdx[i]], mkey.value(i)) == 0;
                if (!in)
                    continue;
            }
            if (!PassesFilter(*r))
                continue;
            view_.push_back(r);
        }
    }
    if (!sortFields_.isEmpty()) {
        std::stable_sort(view_.begin(), view_.end(),
                         [this](const TRecordPtr &a, const TRecordPtr &b) { return SortLess(a, b); });
    }
    viewDirty_ = false;
    viewVersion_ = data_->Version;
    viewMasterKey_ = mkey;
    // Stay on the same record when it is still in the view.
    if (current_) {
        auto it = std::find(view_.begin(), view_.end(), current_);
        if (it != view_.end()) {
            recNo_ = int(it - view_.begin());
            return;
        }
    }
    // The current record is gone: the old row number is clamped into the new view, e.g. recNo_ 7
    // on a view of 5 records becomes 4.
    if (view_.empty()) {
        recNo_ = -1;
        current_.reset();
    } else {
        recNo_ = qBound(0, recNo_, int(view_.size()) - 1);
        current_ = view_[recNo_];
    }
}

int TMemTable::RecordCount() const
{
    EnsureView();
    return int(view_.size());
}

// -1 when the view is empty.
int TMemTable::RecNo() const
{
    EnsureView();
    return recNo_;
}

// Clamps the row into the view, so -1 goes to the first record and a large row to the last. Eof
// and Bof clear even when the row stays; AfterScroll goes out only when the record changes.
void TMemTable::SetRecNo(int row)
{
    EnsureView();
    if (view_.empty())
        return;
    row = qBound(0, row, int(view_.size()) - 1);
    eof_ = bof_ = false;
    if (row == recNo_ && current_ == view_[row])
        return;
    recNo_ = row;
    current_ = view_[row];
    Scrolled();
}

void TMemTable::Scrolled()
{
    emit AfterScroll();
}

bool TMemTable::Browsable()
{
    // A pending edit is posted, or cancelled when Post fails, so moving never leaves the cursor in
    // Edit or Insert.
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) {
        if (!Post()) {
            Cancel();
        }
    }
    return data_ != nullptr;
}

void TMemTable::First()
{
    if (!Browsable())
        return;
    EnsureView();
    bof_ = true;
    eof_ = view_.empty();
    // With an empty view AfterScroll is still sent, so listeners see that there is no record.
    if (view_.empty()) {
        current_.reset();
        recNo_ = -1;
        emit AfterScroll();
        return;
    }
    recNo_ = 0;
    current_ = view_[0];
    Scrolled();
}

void TMemTable::Last()
{
    if (!Browsable())
        return;
    EnsureView();
    eof_ = true;
    bof_ = view_.empty();
    if (view_.empty())
        return;
    recNo_ = int(view_.size()) - 1;
    current_ = view_.back();
    Scrolled();
}

void TMemTable::Next()
{
    if (!Browsable())
        return;
    EnsureView();
    bof_ = false;
    // At the last row Next only sets Eof and stays put.
    if (recNo_ + 1 >= int(view_.size())) {
        eof_ = true;
        return;
    }
    ++recNo_;
    current_ = view_[recNo_];
    eof_ = false;
    Scrolled();
}

void TMemTable::Prior()
{
    if (!Browsable())
        return;
    EnsureView();
    eof_ = false;
    // At the first row Prior only sets Bof and stays put.
    if (recNo_ <= 0) {
        bof_ = true;
        return;
    }
    --recNo_;
    current_ = view_[recNo_];
    bof_ = false;
    Scrolled();
}

bool TMemTable::Eof() const
{
    EnsureView();
    // An empty view counts as both Eof and Bof.
    return eof_ || view_.empty();
}

bool TMemTable::Bof() const
{
    EnsureView();
    return bof_ || view_.empty();
}

// Searches the view from the top and makes the first match current through SetRecNo. With
// partialKey a string field matches when its text starts with the value, e.g. 'ST' finds 'STEEL';
// other types compare whole.
bool TMemTable::Locate(const QString &fields, const QVariantList &values, bool caseInsensitive, bool partialKey)
{
    if (!Browsable())
        return false;
    EnsureView();
    const QStringList names = SplitFieldList(fields);
    QVector<int> idx;
    for (const QString &n : names) {
        const int f = FieldIndex(n);
        if (f < 0)
            return Fail(QStringLiteral("Locate: field \"%1\" not found").arg(n));
        idx << f;
    }
    // The values are taken in the types of the fields.
    QVector<QVariant> want;
    const TFieldDefs all = AllFields();
    for (int i = 0; i < idx.size(); ++i) {
        QVariant v;
        // A value that does not fit the field's type is compared as given.
        if (!CoerceValue(all[idx[i]], values.value(i), &v))
            v = values.value(i);
        want << v;
    }
    for (int row = 0; row < int(view_.size()); ++row) {
        bool match = true;
        for (int i = 0; i < idx.size() && match; ++i) {
            const QVariant v = RecordValue(*view_[row], idx[i]);
            if (partialKey && all[idx[i]].Type == TFieldType::String)
                match = ValueToText(v).startsWith(ValueToText(want[i]),
                                                  caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            else
                match = CompareValues(v, want[i], caseInsensitive) == 0;
        }
        if (match) {
            SetRecNo(row);
            return true;
        }
    }
    return false;
}

QVariant TMemTable::Lookup(const QString &fields, const QVariantList &values, const QString &resultField) const
{
    // Finds the first record of the view whose fields equal the values and returns its
    // resultField, empty when a field is unknown or nothing matches. The cursor does not move and
    // a pending edit is not posted.
    EnsureView();
    const QStringList names = SplitFieldList(fields);
    const int rf = FieldIndex(resultField);
    if (rf < 0)
        return {};
    QVector<int> idx;
    for (const QString &n : names)
        idx << FieldIndex(n);
    if (idx.contains(-1))
        return {};
    const TFieldDefs all = AllFields();
    QVector<QVariant> want;
    for (int i = 0; i < idx.size(); ++i) {
        QVariant v;
        if (!CoerceValue(all[idx[i]], values.value(i), &v))
            v = values.value(i);
        want << v;
    }
    for (const TRecordPtr &r : view_) {
        bool match = true;
        for (int i = 0; i < idx.size() && match; ++i)
            match = CompareValues(RecordValue(*r, idx[i]), want[i]) == 0;
        if (match)
            return RecordValue(*r, rf);
    }
    return {};
}

// ---- Values

QVariant TMemTable::Value(const QString &field) const
{
    const int f = FieldIndex(field);
    return f >= 0 ? Value(f) : QVariant();
}

QVariant TMemTable::Value(int field) const
{
    // While editing, stored fields come from the buffer, so unposted values show; calculated
    // fields lie past the buffer and come from the current record.
    if (!data_ || field < 0)
        return {};
    if ((state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) && field < buffer_.size())
        return buffer_[field];
    const TRecordPtr rec = CurrentRecord();
    if (!rec) {
        return {};
    }
    return RecordValue(*rec, field);
}

QVariant TMemTable::ValueAt(int row, int field) const
{
    // Only in Edit state does the current row show the buffer; an inserted record is not in the
    // view until Post.
    EnsureView();
    if (row < 0 || row >= int(view_.size()) || field < 0)
        return {};
    if (row == recNo_ && (state_ == TDataSetState::Edit) && field < buffer_.size())
        return buffer_[field];
    return RecordValue(*view_[row], field);
}

TRecordPtr TMemTable::RecordAt(int row) const
{
    EnsureView();
    return row >= 0 && row < int(view_.size()) ? view_[row] : nullptr;
}

TRecordPtr TMemTable::CurrentRecord() const
{
    EnsureView();
    return current_;
}

// ---- Editing

bool TMemTable::Fail(const QString &error) const
{
    // Keeps the text for lastError_ and returns false, so callers can return Fail(...) directly.
    lastError_ = error;
    return false;
}

bool TMemTable::Edit()
{
    // A cursor already in Edit or Insert succeeds without touching its buffer.
    if (!data_)
        return Fail(QStringLiteral("Dataset not open"));
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        return true;
    const TRecordPtr rec = CurrentRecord();
    if (!rec)
        return Fail(QStringLiteral("Cannot edit: no record"));
    buffer_ = rec->Values;
    state_ = TDataSetState::Edit;
    emit StateChanged();
    return true;
}

// Edits a given record without looking it up in the view: it becomes current_ while recNo_ stays,
// and a pending edit is cancelled, not posted.
bool TMemTable::EditRecord(const TRecordPtr &record)
{
    if (!data_)
        return Fail(QStringLiteral("Dataset not open"));
    if (!record || record->Deleted)
        return Fail(QStringLiteral("Cannot edit: no record"));
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        Cancel();
    current_ = record;
    eof_ = bof_ = false;
    buffer_ = record->Values;
    state_ = TDataSetState::Edit;
    emit StateChanged();
    return true;
}

TRecordPtr TMemTable::FindKey(const QString &fields, const QVariantList &values, bool *indexed) const
{
    // *indexed is true once UniqueSlotOf finds a slot for these fields, so a null result may mean
    // no such index or no match.
    if (indexed)
        *indexed = false;
    if (!data_)
        return nullptr;
    const int slot = data_->UniqueSlotOf(SplitFieldList(fields));
    if (slot < 0)
        return nullptr;
    if (indexed)
        *indexed = true;
    QString key;
    if (!data_->KeyOfValues(slot, values, &key))
        return nullptr;
    return data_->FindByKey(slot, key);
}

// Marks every live given record Deleted and takes it out of the keys, then removes all marked
// records from Records in one pass; null and already deleted entries are skipped and not counted.
int TMemTable::DeleteRecords(const std::vector<TRecordPtr> &records)
{
    if (!data_)
        return 0;
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        Cancel();
    int count = 0;
    for (const TRecordPtr &r : records)
        if (r && !r->Deleted) {
            data_->KeysRemove(*r);
            r->Deleted = true;
            ++count;
        }
    if (!count)
        return 0;
    auto &recs = data_->Records;
    recs.erase(std::remove_if(recs.begin(), recs.end(), [](const TRecordPtr &r) { return r->Deleted; }), recs.end());
    data_->Changed = true;
    // A deleted current record is dropped, so the cursor later settles on whatever record stands
    // at its old row, clamped.
    if (current_ && current_->Deleted)
        current_.reset();
    data_->Touch();
    emit AfterScroll();
    return count;
}

bool TMemTable::Insert()
{
    if (!data_)
        Open();
    // A pending edit or insert is posted first, and a failed Post stops the insert.
    if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert)
        if (!Post())
            return false;
    // One empty value per stored field; the record reaches Records only in Post, so a Cancel needs
    // no undo.
    buffer_ = QVector<QVariant>(data_->Fields.size());
    // A detail record starts with its master's key.
    if (master_ && master_->CurrentRecord())
        for (int i = 0; i < detailFields_.size() && i < masterFields_.size(); ++i) {
            const int f = FindFieldDef(data_->Fields, detailFields_[i]);
            if (f >= 0)
                CoerceValue(data_->Fields[f], master_->Value(masterFields_[i]), &buffer_[f]);
        }
    state_ = TDataSetState::Insert;
    emit StateChanged();
    return true;
}

bool TMemTable::SetValue(const QString &field, const QVariant &value)
{
    const int f = FieldIndex(field);
    if (f < 0)
        return Fail(QStringLiteral("Field \"%1\" not found").arg(field));
    return SetValue(f, value);
}

bool TMemTable::SetValue(int field, const QVariant &value)
{
    // Only stored fields can be set, as the buffer has no slots for calculated ones.
    if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
        return Fail(QStringLiteral("Dataset not in edit or insert mode"));
    if (field < 0 || field >= buffer_.size())
        return Fail(QStringLiteral("Field %1 cannot be modified").arg(field));
    const TFieldDef &def = data_->Fields[field];
    QVariant v;
    // A value that does not fit the field's type fails and leaves the buffer unchanged.
    if (!CoerceValue(def, value, &v))
        return Fail(QStringLiteral("'%1' is not a valid value for field '%2'").arg(ValueToText(value), def.Name));
    buffer_[field] = v;
    return true;
}

bool TMemTable::Post()
{
    if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
        return true;
    QString err;
    TRecordPtr touched;
    TTableData::Change change = TTableData::Change::Reset;
    if (state_ == TDataSetState::Edit) {
        const TRecordPtr rec = current_;
        // A record deleted meanwhile, e.g. by another cursor on the same data, cancels the edit.
        if (!rec || rec->Deleted) {
            Cancel();
            return Fail(QStringLiteral("Record was deleted by another user"));
        }
        // A CheckUnique failure keeps the Edit or Insert state so the caller can correct the
        // values and post again.
        if (!data_->CheckUnique(buffer_, rec.get(), &err))
            return Fail(err);
        // The record is changed in place, so every cursor sharing the data sees it; keys are
        // swapped and Changed set only when a value really differs.
        if (rec->Values != buffer_) {
            data_->KeysRemove(*rec);
            rec->Values = buffer_;
            rec->FileRow.clear();
            data_->KeysAdd(*rec);
            data_->Changed = true;
        }
        touched = rec;
        change = TTableData::Change::Modify;
    } else {
        if (!data_->CheckUnique(buffer_, nullptr, &err))
            return Fail(err);
        // A new record goes to the end of Records and becomes current.
        auto rec = std::make_shared<TRecord>();
        rec->Values = buffer_;
        data_->Records.push_back(rec);
        data_->KeysAdd(*rec);
        data_->Changed = true;
        current_ = rec;
        touched = rec;
        change = TTableData::Change::Insert;
    }
    // State is Browse and the buffer gone before the signals, so handlers read the posted record.
    state_ = TDataSetState::Browse;
    buffer_.clear();
    data_->Touch(change, touched);
    emit StateChanged();
    emit AfterPost();
    emit AfterScroll();
    return true;
}

void TMemTable::Cancel()
{
    // Dropping the buffer is enough, since neither Edit nor Insert changed the data.
    if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
        return;
    state_ = TDataSetState::Browse;
    buffer_.clear();
    emit StateChanged();
    emit DataChanged();
}

bool TMemTable::Delete()
{
    // In Insert, Delete only discards the unposted record; in Edit the edit is dropped and the
    // current record deleted.
    if (state_ == TDataSetState::Insert) {
        Cancel();
        return true;
    }
    if (state_ == TDataSetState::Edit)
        Cancel();
    const TRecordPtr rec = CurrentRecord();
    if (!rec)
        return Fail(QStringLiteral("Cannot delete: no record"));
    auto it = std::find(data_->Records.begin(), data_->Records.end(), rec);
    // A record no longer in Records is left as it is, but Touch still reports it deleted.
    if (it != data_->Records.end()) {
        data_->KeysRemove(*rec);
        rec->Deleted = true;
        data_->Records.erase(it);
        data_->Changed = true;
    }
    // The record after the deleted one becomes current.
    const int row = recNo_;
    // current_ is reset before Touch so the view does not keep the deleted record; then the saved
    // row, clamped, picks the next one. Example: deleting row 4 of 5 leaves rows 0 to 3, and row 3
    // becomes current.
    current_.reset();
    data_->Touch(TTableData::Change::Delete, rec);
    EnsureView();
    if (!view_.empty()) {
        recNo_ = qBound(0, row, int(view_.size()) - 1);
        current_ = view_[recNo_];
    }
    emit AfterScroll();
    return true;
}

void TMemTable::EmptyDataSet()
{
    if (!data_)
        return;
    Cancel();
    // Every record is marked Deleted before the list is cleared, so an edit of one of them on
    // another cursor fails in Post instead of writing into a removed record.
    for (const TRecordPtr &r : data_->Records)
        r->Deleted = true;
    data_->Records.clear();
    data_->RebuildKeys();
    data_->Changed = true;
    current_.reset();
    data_->Touch();
    First();
}
