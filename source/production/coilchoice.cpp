/*
 * Carries out the operator's coil and material changes on the production cycle. The coil choices
 * stop the cycle's motion first, open the program's coil window modally and pass the answer to
 * TakeCoil. TakeCoil sets the cycle's roll, tells the simulator window when it exists, and stores
 * the coil's material as the cycle text "material/colour". The coil and both materials live in the
 * cycle; this class keeps only its pointers and hooks. A hook left empty is skipped: no log line,
 * default options, no redraw.
 */
#include "production/coilchoice.h"

#include "errors/errorlog.h"
#include "orders/datam.h"
#include "orders/materialcolor.h"
#include "orders/rolls.h"
#include "orders/rollscanner.h"
#include "orders/selectroll.h"
#include "orders/tablefiles.h"
#include "production/productioncycle.h"
#include "shell/windowregistry.h"
#include "simulator/fsimu.h"
#include "tables/memtable.h"

QString MaterialCycleText(const TMaterialColor &m) { return m.Material + QLatin1Char('/') + m.Color; }

// Splits at the last slash, so "A/B/C" gives material "A/B" and colour "C"; a text without a slash
// is all material with an empty colour.
TMaterialColor MaterialFromCycleText(const QString &text)
{
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? TMaterialColor(text, QString()) : TMaterialColor(text.left(slash), text.mid(slash + 1));
}

TCoilChoice::TCoilChoice(TProductionCycle *cycle, TDataM *data, TCoilChoiceHooks hooks)
    : cycle_(cycle), data_(data), hooks_(std::move(hooks))
{
}

void TCoilChoice::Log(const QString &kind, const QString &line) const
{
    if (hooks_.Log)
        hooks_.Log(kind, line);
}

TCoilOptions TCoilChoice::Options() const { return hooks_.Options ? hooks_.Options() : TCoilOptions(); }

void TCoilChoice::Changed() const
{
    if (hooks_.Changed)
        hooks_.Changed();
}

bool TCoilChoice::TakeCoil(const QString &coil, const TMaterialColor *needed)
{
    // A roll the cycle refuses returns at once and leaves the simulator, the material and the
    // window as they were.
    if (!cycle_->SetRoll(coil))
        return false;
    TMaterialColor strip;
    if (needed)
        strip = *needed;
    // The strip starts as `needed` (or empty); fromCoil is set only when a coil is given and
    // MaterialFromRoll returns true, and that call may overwrite the strip.
    const bool fromCoil = !coil.isEmpty() && MaterialFromRoll(coil, &strip);
    if (auto *simu = FindWindowAs<TFSimu>(QStringLiteral("FSimu"))) {
        simu->SetRollNr(coil);
        // The simulator's material changes only when there is one to show: the needed material or
        // the coil's own.
        if (needed || fromCoil)
            simu->SetMaterial(strip);
    }
    // Only a coil's own material becomes the cycle's current material here; callers that pass just
    // `needed` set it themselves afterwards, as AskCoil and ChangeMaterialOrCoil do.
    if (fromCoil)
        cycle_->SetCurrentMaterial(MaterialCycleText(strip));
    Changed();
    return true;
}

void TCoilChoice::StoreInOrder(const QString &coil)
{
    TMemTable *orders = data_ ? data_->QueryOrderNr() : nullptr;
    const QString order = cycle_->Counters().OrderNr;
    // Stored only when the table's current record is the cycle's order and holds another coil; no
    // data module, an empty table or the same coil does nothing.
    if (!orders || orders->IsEmpty() || orders->Text(QStringLiteral("OrderNr")) != order ||
        orders->Text(QStringLiteral("RollNr")) == coil)
        return;
    // The data module saves "ordernr.xml" on every post of its orders.
    if (!(orders->Edit() && orders->SetValue(QStringLiteral("RollNr"), coil) && orders->Post())) {
        AddError(ReadOrderError(), QStringLiteral("Order %1: coil %2 not stored: %3").arg(order, coil, orders->LastError()));
        // The edit is cancelled after a failed edit, set or post, so the record does not stay in
        // edit mode.
        orders->Cancel();
    }
}

void TCoilChoice::AskCoil(const QString &coil)
{
    cycle_->StopMotion();
    bool given = !coil.isEmpty();
    // A start text beginning with '-' is an empty-coil entry, and for it no coil list is asked
    // from the database.
    QString start = given ? coil : cycle_->Roll();
    const QString order = cycle_->Counters().OrderNr;
    TMaterialColor wanted = MaterialFromCycleText(cycle_->OrderMaterial());
    if (!start.startsWith(QLatin1Char('-')))
        cycle_->Link()->CoilList(order, wanted.Material, wanted.Color);
    // A coil the database refuses is not taken: the choice opens again, until the operator
    // takes one it accepts, another choice or Cancel.
    for (;;) {
        TFormSelectRoll *window = SelectRollWindow();
        if (!window)
            return;
        QString text = start;
        // `text` goes in as the start coil and comes back as the answer; false is Cancel.
        if (!window->SelectRoll(order, &wanted, Options().ShowWrongRolls ? 1 : 0, given, text))
            return;
        // An empty answer means material without a coil: the material the window wanted is taken.
        if (text.isEmpty()) {
            const TMaterialColor needed = window->Wanted();
            TakeCoil(QString(), &needed);
            cycle_->SetCurrentMaterial(MaterialCycleText(needed));
            Changed();
            return;
        }
        if (text.startsWith(QLatin1Char('-'))) {
            ::RollEmpty(text);
            return;
        }
        // When the window asks for a query, a coil without database information ends the choice
        // without being taken.
        if (window->QueryRoll() && !cycle_->Link()->CoilInfo(text)) {
            Log(QStringLiteral("ld"), QStringLiteral("Coil %1: no information from the database, not taken").arg(text));
            return;
        }
        if (TakeCoil(text, &wanted)) {
            StoreInOrder(text);
            return;
        }
        Log(QStringLiteral("ld"), QStringLiteral("Coil %1 refused by the database").arg(text));
        // Each further round starts from the coil in the machine, no longer as a given coil.
        start = cycle_->Roll();
        given = false;
    }
}

void TCoilChoice::AskCoilScanned()
{
    cycle_->StopMotion();
    // Without the scanner dialog the empty string makes AskCoil start from the coil in the
    // machine.
    AskCoil(Options().UseScanner ? AskRollNumber() : QString());
}

void TCoilChoice::CoilEmpty()
{
    cycle_->StopMotion();
    // Without the scanner dialog the coil window asks for the coil itself (in empty mode).
    QString number;
    if (Options().UseScanner) {
        number = AskRollNumber();
        if (number.isEmpty())
            return;
    }
    TFormSelectRoll *window = SelectRollWindow();
    if (!window)
        return;
    TMaterialColor working = MaterialFromCycleText(cycle_->OrderMaterial());
    // The leading '-' opens the window in empty mode; only an answer that still starts with '-' is
    // declared empty.
    QString text = QLatin1Char('-') + number;
    if (window->SelectRoll(QStringLiteral("-"), &working, 1, false, text) && text.startsWith(QLatin1Char('-')))
        ::RollEmpty(text);
}

void TCoilChoice::ChangeMaterialOrCoil()
{
    // A site whose rolls table has records chooses coils; without one only the material is chosen.
    if (data_ && data_->QueryRolls() && !data_->QueryRolls()->IsEmpty()) {
        AskCoil(QString());
        return;
    }
    TMaterialColor m = MaterialFromCycleText(cycle_->CurrentMaterial());
    if (!::ChooseMaterial(&m, false))
        return;
    // The empty coil clears the cycle's roll; the chosen material goes to the simulator and then
    // becomes the cycle's current material.
    TakeCoil(QString(), &m);
    cycle_->SetCurrentMaterial(MaterialCycleText(m));
    cycle_->EvaluateReady();
    Changed();
}

void TCoilChoice::ChangeOrderMaterial()
{
    TMaterialColor m = MaterialFromCycleText(cycle_->OrderMaterial());
    if (!::ChooseMaterial(&m, false))
        return;
    cycle_->SetOrderMaterial(MaterialCycleText(m));
    cycle_->EvaluateReady();
    Changed();
}
