// TSheetBooking: makes one cut sheet durable — its count on the order line, its records in
// "rsheet" and "rsheet2", the line model without it and the order state — and nothing twice.
//
// A booking runs in stages. Before the first, a journal entry (section "Orders", key
// "PendingSheet") names the sheet with the time stamp its records carry and the line's Done
// before it; the last stage writes the order state and the line model and clears the journal in
// one batched write of the settings file. A stage that fails leaves the booking pending: the
// caller reports it, and Retry() goes on from that stage. After a crash, CompletePending() at
// start-up finishes what the journal names, once: the count only when the line still holds the
// Done from before, a record only when its file lacks it. GUI thread.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "orders/datam.h"

class TCycleLine;

struct TSheetBookingRequest
{
    TSheetRecord Record;   // order, line, lengths, texts; Time is the booking's stamp
    bool Count = true;     // a good sheet: Done + 1 on its own order line
    bool WriteRecord = true;
    bool CutModel = true;  // the line model cuts the sheet off
    double TolPlus = 0;    // for the model's cut
    double Reading = 0;
    double Correction = 0;
};

class TSheetBooking
{
public:
    enum Stage { stJournal, stCount, stRSheet, stRSheet2, stCommit, stDone };

    TSheetBooking(TDataM *data, TCycleLine *line);

    // Writes the order state keys (called inside the batched commit).
    std::function<void()> WriteOrderState;

    // Books the sheet; true when all of it is on disk. False: the booking stays pending and
    // Error() says why ("le" is the caller's to log).
    bool Book(const TSheetBookingRequest &request);
    bool Pending() const { return pending_.has_value(); }
    const TSheetBookingRequest *PendingRequest() const { return pending_ ? &*pending_ : nullptr; }
    Stage PendingStage() const { return stage_; }
    QString Error() const { return error_; }
    // Goes on with the pending booking from the stage that failed.
    bool Retry();

    // Start-up: finishes a booking that a crash cut short; true when there was one and it is
    // done now (or there was none: also true, with `found` false).
    bool CompletePending(bool *found = nullptr);

    // Writes the order state and the line model at once (the auto-save of the timer).
    bool CommitState();

    static QString JournalText(const TSheetBookingRequest &r, double doneBefore);

private:
    bool Run();
    double LineDone(const QString &order, int nr, bool *found) const;
    bool RecordPresent(const QString &table, const TSheetRecord &r) const;

    TDataM *data_;
    TCycleLine *line_;
    std::optional<TSheetBookingRequest> pending_;
    Stage stage_ = stDone;
    double doneBefore_ = 0;
    QString error_;
};
