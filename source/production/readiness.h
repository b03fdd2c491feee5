// TReadiness: the operator's answers on the main window's readiness pages and what follows
// them: the next line, the next order (the finished order archived and reported, the next one
// made current), "Ignore" on a stack that is not empty, "Drive away", "Print label", and the
// answers while the last sheets are still in the machine.
//
// It works on the production cycle, the data module, the line model and the external
// database through the cycle's ports; what only the window can do (the order editor, the run
// options of an order, the "Next line" button, the Manual tab, archiving through the order
// window) comes through hooks with plain defaults. No window; GUI thread.
#pragma once

#include <QString>
#include <functional>

class TCycleLine;
class TCycleLink;
class TDataM;
class TProductionCycle;

struct TReadinessOptions
{
    bool AutoEmptyStack = true;  // "Auto clear simulator stack"
    bool AutoEditOrders = false; // "Automatic Edit orders when possible"
};

struct TReadinessHooks
{
    std::function<TReadinessOptions()> Options;
    // The order editor on this machine (the window's EditOrders).
    std::function<void()> EditOrders;
    // The run options from the data module's current order.
    std::function<void()> OptionsFromOrder;
    // "ButtonOta": the next line into production (its log, TakeLine, EvaluateReady).
    std::function<void()> TakeNextLine;
    // Archives and deletes a finished order; `current` when it is the data module's current
    // order. False when it was not archived (the archiving shows its own message). Default:
    // the order archive on the data module's order view or by number.
    std::function<bool(const QString &order, bool current)> Archive;
    // "Drive away": the Manual tab, where the operator moves the stack by hand.
    std::function<void()> DriveAway;
    // The order list shows what changed.
    std::function<void()> OrdersChanged;
    // A line of the log ("ld" what the operator did, "le" what failed).
    std::function<void(const QString &kind, const QString &line)> Log;
};

class TReadiness
{
public:
    TReadiness(TProductionCycle *cycle, TDataM *data, TReadinessHooks hooks);

    TReadinessHooks &Hooks() { return hooks_; }

    // "Next line" on "Line ready".
    void AnswerLineReady();
    // "Next line" on "Line ready in machine".
    void AnswerLineReadyInMachine();
    // "Next order" on "Order ready".
    void AnswerOrderReady();
    // "Ignore" on "Stack not empty": the next order, the last ready order kept.
    void AnswerIgnore();
    // "Next order" on "Order ready in machine".
    void AnswerOrderReadyInMachine();
    // "Drive away" on "Stack not empty".
    void DriveAway();
    // "Print label": the ready order's label through the database.
    void PrintLabel();
    // "Drive out" on the pages with sheets in the machine.
    void DriveOut();

    // Finishes `order` (empty: the ready order) and makes the next order current.
    void SwitchToNextOrder(const QString &order = QString(), bool clearLastReady = false);
    // The used material to the database; an order without open lines is archived and deleted,
    // and only then reported ready. Failures are logged and never stop the switch. True when
    // the order was archived.
    bool FinishOrder(const QString &order);

    // The order the operator answered "Next order" for, until it has been used.
    QString AskedOrder() const { return asked_; }
    void ClearAskedOrder() { asked_.clear(); }

private:
    void Log(const QString &kind, const QString &line) const;
    TCycleLine *Line() const;
    TCycleLink *Link() const;
    TReadinessOptions Options() const;
    bool PageShown(int page, const char *what) const;
    // With the data module's current order above "0": the database hears of it; otherwise,
    // with "Automatic Edit orders", the order editor opens.
    void TellOrderInOrEdit();
    // The database's current order becomes the data module's, when it has one the tables hold.
    bool TakeDatabaseOrder();

    TProductionCycle *cycle_;
    TDataM *data_;
    TReadinessHooks hooks_;
    QString asked_;
};
