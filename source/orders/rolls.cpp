/*
 * Checks coils against the rolls and reservation masters, books their use, and removes empty ones.
 * Every lookup goes through Filtered, a fresh exact-match clone cursor, so the masters' own
 * cursors and filters stay as they are; after an edit the master itself is saved. CheckRoll's
 * result codes drive RollOkStep, which decides what OK does on the coil window. TDeleteRoll writes
 * the coil's record to two text tables before deleting the coil and its reservations. The helpers
 * at the end split and rebuild trailing numbers.
 */
#include "orders/rolls.h"

#include "dialogs/numtext.h"
#include "errors/errorlog.h"
#include "orders/datam.h"
#include "orders/mastertables.h"
#include "orders/formmaterial.h"
#include "orders/materialcolor.h"
#include "orders/tablefiles.h"
#include "shell/windowregistry.h"
#include "tables/memtable.h"
#include "tables/queryops.h"
#include "toolkit/prompt.h"

#include <QDate>
#include <QMetaObject>
#include <cmath>
#include <memory>

namespace {

const QString kRolls = QStringLiteral("QueryAllRolls");
const QString kOrderRoll = QStringLiteral("QueryAllOrderRoll");

// A fresh cursor over a master, filtered exactly: a "*" in a coil number is a character, never
// a partial compare. nullptr when the master is missing or the filter does not parse.
std::unique_ptr<TMemTable> Filtered(const QString &master, const QString &filter, QString *error = nullptr)
{
    TMemTable *m = MasterTable(master);
    if (!m) {
        if (error)
            *error = QStringLiteral("no table %1").arg(master);
        return nullptr;
    }
    auto c = std::make_unique<TMemTable>();
    c->CloneCursor(m, true);
    TFilterExpr::Options o;
    o.NoPartialCompare = true;
    c->SetFilterOptions(o);
    if (!c->SetFilter(filter)) {
        if (error)
            *error = c->LastError();
        return nullptr;
    }
    // An empty filter leaves the clone unfiltered, giving every record; RollCount relies on this.
    c->SetFiltered(!filter.isEmpty());
    c->First();
    return c;
}

QString RollFilter(const QString &coil) { return QStringLiteral("RollNr=") + QuoteStr(coil); }

bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

TChooseMaterialHook &ChooseHook()
{
    static TChooseMaterialHook hook;
    return hook;
}

} // namespace

// This is a plain string comparison: "", "0" and "-5" are not above "0", but "00" and any text
// starting with a letter are.
bool OrderAboveZero(const QString &order) { return order > QLatin1String("0"); }

int CheckRoll(const QString &coil, const QString &order, const TMaterialColor *wanted)
{
    auto roll = Filtered(kRolls, RollFilter(coil));
    if (!roll || roll->IsEmpty())
        return rcNoRoll;
    // When IsIncomplete(wanted) holds, wanted is not read and any material counts as right.
    // Otherwise material and color must both match, ignoring case.
    const bool materialRight = TMaterialColor::IsIncomplete(wanted) ||
                               (SameText(roll->Text(QStringLiteral("Material")), wanted->Material) &&
                                SameText(roll->Text(QStringLiteral("Color")), wanted->Color));
    // Reservations come first. A coil reserved for this order is right whatever its material. If
    // the order has other reservations, a coil with the right material gets rcNotReserved, the
    // yellow page.
    if (OrderAboveZero(order)) {
        auto reserved = Filtered(kOrderRoll, QStringLiteral("OrderNr=") + QuoteStr(order));
        if (reserved && !reserved->IsEmpty()) {
            if (reserved->Locate(QStringLiteral("RollNr"), {coil}))
                return rcRight;
            if (materialRight)
                return rcNotReserved;
        }
    }
    // A wrong material is reported as rcNoOrder when the order number names no order at all. A
    // right material with no matching reservation falls through to rcRight.
    if (!materialRight) {
        if (OrderAboveZero(order)) {
            auto orders = Filtered(QStringLiteral("QueryAllOrderNr"), QStringLiteral("OrderNr=") + QuoteStr(order));
            if (!orders || orders->IsEmpty())
                return rcNoOrder;
        }
        return rcWrongMaterial;
    }
    return rcRight;
}

TRollPage PageOfCheck(int check)
{
    switch (check) {
    case rcNotReserved: return TRollPage::RightMaterial;
    case rcWrongMaterial: return TRollPage::WrongMaterial;
    case rcNoOrder: return TRollPage::NoOrder;
    case rcNoRoll: return TRollPage::NoRoll;
    default: return TRollPage::None;
    }
}

TRollOkStep RollOkStep(const QString &text, bool emptyMode, TRollPage shown,
                       const std::function<int(const QString &coil)> &check)
{
    TRollOkStep step;
    // OK again on a message page: the yellow page accepts, a red page goes back to the list.
    if (shown == TRollPage::RightMaterial) {
        step.Action = TRollOkStep::Close;
        step.Coil = text.trimmed();
        return step;
    }
    if (shown != TRollPage::None) {
        step.Action = TRollOkStep::BackToList;
        return step;
    }
    const QString coil = text.trimmed();
    // For blank text the step is returned as constructed, with no action set here.
    if (coil.isEmpty())
        return step;
    // A lone "-" switches to empty mode. Afterwards each coil closes with a leading "-", so "123"
    // becomes "-123".
    if (coil == QLatin1String("-")) {
        step.Action = TRollOkStep::EmptyMode;
        return step;
    }
    if (emptyMode || coil.startsWith(QLatin1Char('-'))) {
        step.Action = TRollOkStep::Close;
        step.Coil = coil.startsWith(QLatin1Char('-')) ? coil : QStringLiteral("-") + coil;
        return step;
    }
    // Without a check function every coil counts as missing and the NoRoll page is shown.
    const int result = check ? check(coil) : rcNoRoll;
    if (result == rcRight) {
        step.Action = TRollOkStep::Close;
        step.Coil = coil;
        return step;
    }
    step.Action = TRollOkStep::ShowPage;
    step.Page = PageOfCheck(result);
    return step;
}

bool BookRollUse(const QString &coil, double length)
{
    if (coil.trimmed().isEmpty())
        return false;
    auto fail = [&](const QString &why) {
        AddError(ReadOrderError(), QStringLiteral("Roll %1: use of %2 mm not booked: %3").arg(coil).arg(length).arg(why));
        return false;
    };
    if (!std::isfinite(length))
        return fail(QStringLiteral("the length is no number"));
    QString err;
    auto roll = Filtered(kRolls, RollFilter(coil), &err);
    if (!roll)
        return fail(err);
    // A coil that is not in the table returns false without an error line.
    if (roll->IsEmpty())
        return false;
    const double used = roll->Number(QStringLiteral("Used"));
    // The sum is rounded to whole millimetres, and a stored Used that is no number counts as 0.
    // Example: 1200.4 + 50.3 = 1250.7 → 1251.
    const double sum = std::round((std::isfinite(used) ? used : 0) + length);
    // Any failed edit or set cancels the record before logging, so the clone is not left in edit
    // state.
    if (!roll->Edit() || !roll->SetValue(QStringLiteral("Used"), sum) ||
        !roll->SetValue(QStringLiteral("LastUsedDate"), QDate::currentDate()) ||
        !roll->SetValue(QStringLiteral("DTime"), DTimeText())) {
        const QString why = roll->LastError();
        roll->Cancel();
        return fail(why);
    }
    if (!roll->Post()) {
        const QString why = roll->LastError();
        roll->Cancel();
        return fail(why);
    }
    if (!SaveDataSet(*MasterTable(kRolls), &err))
        return fail(err);
    return true;
}

bool MaterialFromRoll(const QString &coil, TMaterialColor *value)
{
    auto roll = Filtered(kRolls, RollFilter(coil));
    if (!roll || roll->IsEmpty() || !value)
        return false;
    value->SetValues(roll->Text(QStringLiteral("Material")), roll->Text(QStringLiteral("Color")));
    return true;
}

int RollCount()
{
    auto all = Filtered(kRolls, QString());
    return all ? all->RecordCount() : 0;
}

// ---------------------------------------------------------------- declaring a coil empty

TDeleteRoll &DeleteRoll()
{
    static TDeleteRoll deleter;
    return deleter;
}

bool TDeleteRoll::RollEmpty(const QString &text)
{
    // A leading "-" (the empty-mode mark) is dropped. Blank text returns true with nothing
    // removed.
    QString coil = text.trimmed();
    if (coil.startsWith(QLatin1Char('-')))
        coil.remove(0, 1);
    coil = coil.trimmed();
    if (coil.isEmpty())
        return true;
    // With InformBefore the notification is asked first and can refuse. Otherwise it is called
    // after the removal, and its answer becomes the result.
    if (Notification && InformBefore && !Notification(coil))
        return false;

    auto error = [&](const QString &why) {
        const QString line = QStringLiteral("Roll %1 not removed: %2").arg(coil, why);
        AddError(ReadOrderError(), line);
        MessageDlg(line, TPromptIcon::Error, {mrOk});
        return false;
    };
    QString err;
    auto roll = Filtered(kRolls, RollFilter(coil), &err);
    if (!roll)
        return error(err);
    if (roll->IsEmpty())
        return error(QStringLiteral("The roll does not exist!"));

    // The record first: a coil that is gone has always been written down.
    QStringList names, values;
    // The column count comes from the stored field list, and the Empty=1 and Dtime columns are
    // appended after it.
    const int stored = roll->Data()->Fields.size();
    for (int i = 0; i < stored; ++i) {
        const TFieldDef def = roll->FieldDef(i);
        const QVariant v = roll->Value(i);
        names << def.Name;
        // Numbers in full ("300000", never "3e+05"), as the other record tables write them.
        values << (def.Type == TFieldType::Float && !v.isNull() ? FloatToIni(v.toDouble()) : ValueToText(v));
    }
    names << QStringLiteral("Empty") << QStringLiteral("Dtime");
    values << QStringLiteral("1") << DTimeText();
    const QString header = JoinCommaText(names);
    const QString line = JoinCommaText(values);
    // The same record goes to two tables, one comma-separated and one tab-separated. Nothing is
    // deleted unless both appends succeeded.
    if (!AppendTextTable(QStringLiteral("rrolls"), header, QStringLiteral(","), line, &err) ||
        !AppendTextTable(QStringLiteral("rrolls2"), header, QStringLiteral("\t"), line, &err))
        return error(err);

    auto reservations = Filtered(kOrderRoll, RollFilter(coil), &err);
    if (!reservations)
        return error(err);
    // Delete removes the current record of the filtered clone, so looping until it is empty clears
    // every match. A failing delete stops with its error.
    while (!reservations->IsEmpty())
        if (!reservations->Delete())
            return error(reservations->LastError());
    while (!roll->IsEmpty())
        if (!roll->Delete())
            return error(roll->LastError());
    // Reservations are saved before the rolls master.
    if (!SaveDataSet(*MasterTable(kOrderRoll), &err) || !SaveDataSet(*MasterTable(kRolls), &err))
        return error(err);

    if (Notification && !InformBefore)
        return Notification(coil);
    return true;
}

// ---------------------------------------------------------------- helpers of the windows

bool ChooseMaterial(TMaterialColor *value, bool initial)
{
    if (!value)
        return false;
    // A hook set through SetChooseMaterialHook replaces the material window entirely.
    if (ChooseHook())
        return ChooseHook()(value, initial);
    auto *window = FindWindowAs<TFormMaterial>(QStringLiteral("FormMaterial"));
    return window && window->ChooseMaterial(value, initial);
}

void SetChooseMaterialHook(TChooseMaterialHook hook) { ChooseHook() = std::move(hook); }

qint64 TrailingNumber(const QString &text)
{
    int start = text.size();
    while (start > 0 && text.at(start - 1).isDigit() && text.at(start - 1).unicode() < 128)
        --start;
    // Eighteen digits always fit a qint64, so a longer run keeps only its last 18 digits:
    // "X00000000000000000000123" gives 123.
    const QString digits = text.mid(start).right(18); // what a 64-bit number holds
    return digits.isEmpty() ? 0 : digits.toLongLong();
}

QString WithTrailingNumber(const QString &text, qint64 number)
{
    int start = text.size();
    while (start > 0 && text.at(start - 1).isDigit() && text.at(start - 1).unicode() < 128)
        --start;
    const QString head = text.left(start);
    // Negative numbers become 0. The digits are left-padded with zeros to the old run's width, so
    // "AB007" with 8 gives "AB008"; a wider number widens the text, so "AB99" with 100 gives
    // "AB100".
    QString digits = QString::number(number < 0 ? 0 : number);
    const int width = text.size() - head.size();
    if (digits.size() < width)
        digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
    return head + digits;
}
