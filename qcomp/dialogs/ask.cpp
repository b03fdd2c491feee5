/*
 * Registers, once, the dialogs that answer the "number", "date", "color" and "texts" prompt kinds,
 * then offers one Ask function per kind. Each Ask function registers first, builds a
 * TPromptRequest, passes it to Prompts().Ask and only writes its out-parameter when the answer is
 * OK and usable. AskNumber normalises its limits and asks again for answers out of range, up to
 * kMaxAsks times. AskInteger is AskNumber with no decimals, and rounds the result.
 */
#include "dialogs/ask.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QCoreApplication>
#include <cmath>
#include <mutex>

#include "dialogs/formaskdate.h"
#include "dialogs/formnumerot.h"
#include "toolkit/graphics.h"
#include "toolkit/prompt.h"

namespace {

// A dialog that keeps answering out of range must not keep us here for ever.
constexpr int kMaxAsks = 50;

} // namespace

void RegisterDialogPrompts()
{
    // call_once makes the registration run a single time, however many Ask calls reach it and from
    // whichever threads.
    static std::once_flag once;
    std::call_once(once, [] {
        TWidgetPrompts::RegisterDialog(QStringLiteral("number"),
                                       [](const TPromptRequest &r) { return FormNumerotTR()->Answer(r); });
        // Each date question gets a fresh TFormAskDate, which is destroyed when the answer
        // returns.
        TWidgetPrompts::RegisterDialog(QStringLiteral("date"), [](const TPromptRequest &r) {
            TFormAskDate form;
            return form.Answer(r);
        });
        TWidgetPrompts::RegisterDialog(QStringLiteral("color"), [](const TPromptRequest &r) {
            // The request's int colour is the dialog's starting colour; a cancelled dialog returns
            // an invalid QColor, which is reported as mrCancel.
            const QColor c = QColorDialog::getColor(ColorToQColor(r.values.value(QStringLiteral("value")).toInt()));
            TPromptAnswer a;
            a.result = c.isValid() ? mrOk : mrCancel;
            a.value = QColorToColor(c);
            return a;
        });
        TWidgetPrompts::RegisterDialog(QStringLiteral("texts"), [](const TPromptRequest &r) {
            // One QLineEdit per label, prefilled by index from "texts"; texts.value(i) gives an
            // empty edit when texts is shorter than labels. The edits and buttons are owned by d
            // through the layout, so they go when d does.
            QDialog d;
            d.setWindowTitle(r.title);
            QFont big = d.font();
            big.setPointSize(std::max(big.pointSize(), 12));
            d.setFont(big);
            auto *form = new QFormLayout(&d);
            const QStringList labels = r.values.value(QStringLiteral("labels")).toStringList();
            const QStringList texts = r.values.value(QStringLiteral("texts")).toStringList();
            QList<QLineEdit *> edits;
            for (int i = 0; i < labels.size(); ++i) {
                auto *edit = new QLineEdit(texts.value(i));
                edit->setMinimumHeight(40);
                form->addRow(labels[i], edit);
                edits << edit;
            }
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            for (QAbstractButton *b : buttons->buttons())
                b->setMinimumSize(120, 44);
            QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
            QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
            form->addRow(buttons);
            TPromptAnswer a;
            // The edits are read whether the dialog was accepted or not; AskTexts ignores the
            // value on cancel.
            a.result = d.exec() == QDialog::Accepted ? mrOk : mrCancel;
            QStringList out;
            for (QLineEdit *e : edits)
                out << e->text();
            a.value = out;
            return a;
        });
    });
}

bool AskNumber(const QString &prompt, double &value, int decimals, bool masked, double upper, double lower)
{
    RegisterDialogPrompts();
    // NaN limits fall back to the default wide bounds, and swapped limits are put in order: upper
    // 0 with lower 10 becomes [0, 10].
    if (std::isnan(upper))
        upper = 1e300;
    if (std::isnan(lower))
        lower = -1e300;
    if (lower > upper)
        std::swap(lower, upper);
    TPromptRequest request;
    request.kind = QStringLiteral("number");
    request.title = QCoreApplication::translate("TFormNumerot", "Input");
    request.text = prompt;
    // A NaN or infinite starting value is shown as 0.
    request.values.insert(QStringLiteral("value"), std::isfinite(value) ? value : 0.0);
    request.values.insert(QStringLiteral("min"), lower);
    request.values.insert(QStringLiteral("max"), upper);
    request.values.insert(QStringLiteral("decimals"), decimals);
    request.values.insert(QStringLiteral("masked"), masked);
    request.values.insert(QStringLiteral("prompt"), prompt);
    // Cancel ends at once. A numeric answer outside the limits becomes the value shown on the next
    // ask: with limits [0, 10], an answer of 12 is asked again starting from 12. A non-numeric
    // answer is asked again unchanged. After kMaxAsks refusals the result is false and value is
    // left alone.
    for (int i = 0; i < kMaxAsks; ++i) {
        const TPromptAnswer answer = Prompts().Ask(request);
        if (answer.result != mrOk)
            return false;
        bool ok = false;
        const double v = answer.value.toDouble(&ok);
        if (ok && std::isfinite(v) && v >= lower && v <= upper) {
            value = v;
            return true;
        }
        if (ok && std::isfinite(v))
            request.values.insert(QStringLiteral("value"), v);
    }
    return false;
}

bool AskInteger(const QString &prompt, int &value, int lower, bool masked, int upper)
{
    double v = value;
    // The limits are passed as upper, then lower, to match AskNumber's parameter order.
    if (!AskNumber(prompt, v, 0, masked, upper, lower))
        return false;
    // Half away from zero; the limits are whole numbers, so the result stays within them.
    value = int(std::clamp(std::round(v), double(INT_MIN), double(INT_MAX)));
    return true;
}

bool AskDate(const QString &prompt, QDate &date)
{
    RegisterDialogPrompts();
    TPromptRequest request;
    request.kind = QStringLiteral("date");
    request.title = QCoreApplication::translate("TFormAskDate", "Date");
    request.text = prompt;
    // An invalid date starts the dialog on today.
    request.values.insert(QStringLiteral("date"), date.isValid() ? date : QDate::currentDate());
    request.values.insert(QStringLiteral("prompt"), prompt);
    const TPromptAnswer answer = Prompts().Ask(request);
    if (answer.result != mrOk)
        return false;
    const QDate chosen = answer.value.toDate();
    // An answer that is not a valid date counts as a refusal, so date keeps its old value.
    if (!chosen.isValid())
        return false;
    date = chosen;
    return true;
}

bool AskColor(int &color)
{
    RegisterDialogPrompts();
    TPromptRequest r;
    r.kind = QStringLiteral("color");
    r.values.insert(QStringLiteral("value"), color);
    const TPromptAnswer a = Prompts().Ask(r);
    if (a.result != mrOk)
        return false;
    color = a.value.toInt();
    return true;
}

bool AskTexts(const QString &title, const QStringList &labels, QStringList &texts)
{
    RegisterDialogPrompts();
    TPromptRequest r;
    r.kind = QStringLiteral("texts");
    r.title = title;
    r.text = labels.join(QStringLiteral(", "));
    r.values.insert(QStringLiteral("labels"), labels);
    r.values.insert(QStringLiteral("texts"), texts);
    const TPromptAnswer a = Prompts().Ask(r);
    if (a.result != mrOk)
        return false;
    // The answer's texts are trimmed and padded with empty strings up to the label count, so texts
    // holds at least one entry per label; extra entries are kept.
    QStringList out = a.value.toStringList();
    for (QString &t : out)
        t = t.trimmed();
    while (out.size() < labels.size())
        out << QString();
    texts = out;
    return true;
}
