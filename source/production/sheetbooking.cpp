/*
 * Makes one sheet booking durable in stages, stJournal, stCount, stRSheet, stRSheet2 and stCommit,
 * with Run advancing stage_ only after a stage's write succeeded. Retry therefore re-enters Run at
 * the stage that failed. The journal, written first to the settings file, holds the whole request
 * as 18 "|"-separated fields, and CompletePending parses it back at start-up and picks the stage
 * from what the files already show. pending_ holds the request from Book until Run gets through
 * stCommit, and a second Book in between is refused.
 */
#include "production/sheetbooking.h"

#include "orders/rolls.h"
#include "production/cycleports.h"
#include "settings/inireadorder.h"
#include "tables/queryops.h"
#include "platform/textfile.h"

#include <QFile>
#include <QStringList>

namespace {

const QString kSection = QStringLiteral("Orders");
const QString kJournal = QStringLiteral("PendingSheet");

// "%" is escaped before "|", so an input "%7C" becomes "%257C" and never reads back as a bar.
// Unesc undoes the replacements in the reverse order.
QString Esc(const QString &s)
{
    QString r = s;
    r.replace(QLatin1Char('%'), QStringLiteral("%25")).replace(QLatin1Char('|'), QStringLiteral("%7C"));
    return r;
}

QString Unesc(const QString &s)
{
    QString r = s;
    r.replace(QStringLiteral("%7C"), QStringLiteral("|")).replace(QStringLiteral("%25"), QStringLiteral("%"));
    return r;
}

// 17 significant digits let a double come back from the text unchanged.
QString Num(double v) { return QString::number(v, 'g', 17); }

} // namespace

TSheetBooking::TSheetBooking(TDataM *data, TCycleLine *line) : data_(data), line_(line) {}

// Field order is what CompletePending reads by index. The flags are Count 1, WriteRecord 2 and
// CutModel 4, so counting and recording without the model gives 3.
QString TSheetBooking::JournalText(const TSheetBookingRequest &q, double doneBefore)
{
    const TSheetRecord &r = q.Record;
    return QStringList{DTimeText(r.Time), Esc(r.OrderNr), QString::number(r.Nr), Num(doneBefore),
                       QString::number(int(q.Count) | int(q.WriteRecord) << 1 | int(q.CutModel) << 2),
                       Num(r.Len), Num(r.Cut), Num(r.Brutto), Esc(r.Material), Esc(r.Color), Esc(r.RollNr),
                       Esc(r.UserNic), Esc(r.MachineNr), Num(r.TimeInv), Num(r.TimeRun), Num(q.TolPlus),
                       Num(q.Reading), Num(q.Correction)}
        .join(QLatin1Char('|'));
}

// An order line with no Done value reads as 0 but still counts as found when its Nr is there.
double TSheetBooking::LineDone(const QString &order, int nr, bool *found) const
{
    TMemTable *all = data_->QueryAllOrderln();
    // One pass over the lines; a second only when the line has no Done at all.
    const QVariant done = all->Lookup(QStringLiteral("OrderNr;Nr"), {order, nr}, QStringLiteral("Done"));
    *found = done.isValid() || all->Lookup(QStringLiteral("OrderNr;Nr"), {order, nr}, QStringLiteral("Nr")).isValid();
    return done.toDouble();
}

// A file that cannot be opened counts as lacking the record, so the record is written again. A
// match needs the stamp, quoted or bare and followed by the separator, with the order number and
// the separated line number within the 200 characters from the stamp.
bool TSheetBooking::RecordPresent(const QString &table, const TSheetRecord &r) const
{
    QFile f(TablePath(table + QStringLiteral(".txt")));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.readAll());
    // The stamp, order and line begin the record in either separator.
    const QString stamp = DTimeText(r.Time);
    for (const QString &sep : {QStringLiteral(","), QStringLiteral("\t")}) {
        if (text.contains(QLatin1Char('"') + stamp + QLatin1Char('"') + sep) ||
            text.contains(stamp + sep)) {
            int at = 0;
            while ((at = text.indexOf(stamp, at)) >= 0) {
                const QString rest = text.mid(at, 200);
                if (rest.contains(r.OrderNr) && rest.contains(sep + QString::number(r.Nr) + sep))
                    return true;
                at += stamp.size();
            }
        }
    }
    return false;
}

bool TSheetBooking::Book(const TSheetBookingRequest &request)
{
    if (pending_) {
        error_ = QStringLiteral("an earlier booking is pending");
        return false;
    }
    pending_ = request;
    stage_ = stJournal;
    return Run();
}

bool TSheetBooking::Retry()
{
    // With nothing pending there is nothing to retry, which counts as success.
    if (!pending_)
        return true;
    return Run();
}

bool TSheetBooking::Run()
{
    TSheetBookingRequest &q = *pending_;
    const TSheetRecord &r = q.Record;
    TIniReadOrder &ini = IniReadOrder();
    error_.clear();
    if (stage_ == stJournal) {
        bool found = false;
        doneBefore_ = q.Count ? LineDone(r.OrderNr, r.Nr, &found) : 0;
        // A counted sheet on a missing line fails before the journal is written, so the booking
        // stays pending at stJournal.
        if (q.Count && !found) {
            error_ = QStringLiteral("order line not found");
            return false;
        }
        // The journal is written before any count or record, so a crash afterwards can be finished
        // by CompletePending.
        if (!ini.WriteString(QString(), kSection, kJournal, JournalText(q, doneBefore_))) {
            error_ = QStringLiteral("journal not written: ") + ini.LastErrorMessage();
            return false;
        }
        stage_ = q.Count ? stCount : stRSheet;
    }
    if (stage_ == stCount) {
        if (!data_->IncDoneOrder(r.OrderNr, r.Nr, r.UserNic)) {
            error_ = QStringLiteral("\"orderln.xml\" not saved");
            return false;
        }
        stage_ = stRSheet;
    }
    const QString line = SheetRecordLine(r);
    const QString header = QLatin1String(kSheetHeader);
    if (stage_ == stRSheet) {
        // Without WriteRecord, the stage advances without writing.
        if (q.WriteRecord && !data_->AppendTextTable(QStringLiteral("rsheet"), header, QStringLiteral(","), line)) {
            error_ = QStringLiteral("\"rsheet\" not written");
            return false;
        }
        stage_ = stRSheet2;
    }
    if (stage_ == stRSheet2) {
        if (q.WriteRecord && !data_->AppendTextTable(QStringLiteral("rsheet2"), header, QStringLiteral("\t"), line)) {
            error_ = QStringLiteral("\"rsheet2\" not written");
            return false;
        }
        // The model cut and the roll use run only in the same step that leaves stRSheet2, so a
        // retry after a failed "rsheet2" write does not repeat them early.
        if (q.CutModel && line_)
            line_->CutDone(q.TolPlus, q.Reading, q.Correction);
        // The strip of a sheet cut off the coil is booked once, with its record; a failure is
        // logged and production goes on.
        if (q.WriteRecord)
            BookRollUse(r.RollNr, r.Brutto);
        stage_ = stCommit;
    }
    if (stage_ == stCommit) {
        // The order state, the cleared journal and the line model go into one batch. If the batch
        // fails, stage_ stays at stCommit for Retry.
        ini.BeginUpdate();
        if (WriteOrderState)
            WriteOrderState();
        ini.WriteString(QString(), kSection, kJournal, QString());
        if (line_)
            line_->SaveState();
        if (!ini.EndUpdate()) {
            error_ = QStringLiteral("order state not saved: ") + ini.LastErrorMessage();
            return false;
        }
        stage_ = stDone;
    }
    // The request is released only here, after all stages are done.
    pending_.reset();
    return true;
}

bool TSheetBooking::CommitState()
{
    TIniReadOrder &ini = IniReadOrder();
    ini.BeginUpdate();
    if (WriteOrderState)
        WriteOrderState();
    if (line_)
        line_->SaveState();
    return ini.EndUpdate();
}

bool TSheetBooking::CompletePending(bool *found)
{
    if (found)
        *found = false;
    const QString text = IniReadOrder().ReadString(QString(), kSection, kJournal);
    const QStringList f = text.split(QLatin1Char('|'));
    // A missing or short entry means there is nothing to finish: the result is true and found
    // stays false.
    if (text.isEmpty() || f.size() < 18)
        return true;
    if (found)
        *found = true;
    TSheetBookingRequest q;
    TSheetRecord &r = q.Record;
    // The first 15 characters are the date and time, and the two digits from position 16 are
    // hundredths: "07" becomes 70 ms.
    r.Time = QDateTime::fromString(f[0].left(15), QStringLiteral("yyyyMMdd HHmmss"))
                 .addMSecs(f[0].mid(16, 2).toInt() * 10);
    r.OrderNr = Unesc(f[1]);
    r.Nr = f[2].toInt();
    const double doneBefore = f[3].toDouble();
    const int flags = f[4].toInt();
    q.Count = flags & 1;
    q.WriteRecord = flags & 2;
    q.CutModel = flags & 4;
    r.Len = f[5].toDouble();
    r.Cut = f[6].toDouble();
    r.Brutto = f[7].toDouble();
    r.Material = Unesc(f[8]);
    r.Color = Unesc(f[9]);
    r.RollNr = Unesc(f[10]);
    r.UserNic = Unesc(f[11]);
    r.MachineNr = Unesc(f[12]);
    r.TimeInv = f[13].toDouble();
    r.TimeRun = f[14].toDouble();
    q.TolPlus = f[15].toDouble();
    q.Reading = f[16].toDouble();
    q.Correction = f[17].toDouble();

    pending_ = q;
    doneBefore_ = doneBefore;
    bool lineFound = false;
    const double done = q.Count ? LineDone(r.OrderNr, r.Nr, &lineFound) : 0;
    // The count was made when the line holds more than before the sheet.
    stage_ = q.Count && lineFound && done <= doneBefore ? stCount : stRSheet;
    if (stage_ == stRSheet && q.WriteRecord && RecordPresent(QStringLiteral("rsheet"), r))
        stage_ = stRSheet2;
    // When "rsheet2" already holds the record, Run starts at stCommit, so the model cut and the
    // roll use of that stage are done here.
    if (stage_ == stRSheet2 && q.WriteRecord && RecordPresent(QStringLiteral("rsheet2"), r)) {
        if (q.CutModel && line_)
            line_->CutDone(q.TolPlus, q.Reading, q.Correction);
        // The strip of a sheet cut off the coil is booked once, with its record; a failure is
        // logged and production goes on.
        if (q.WriteRecord)
            BookRollUse(r.RollNr, r.Brutto);
        stage_ = stCommit;
    }
    return Run();
}
