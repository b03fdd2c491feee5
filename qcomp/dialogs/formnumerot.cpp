/*
 * Runs the numeric keypad window. Each click, typed key and limit gesture changes the TKeypad
 * member and then calls Refresh, which redraws the entry, the start value, the limits and the OK
 * button from the keypad's state. Ask and Answer prepare a question and loop on ShowModal until
 * the keypad accepts the result or the user cancels. One window per run is held in a QPointer.
 * Deleting that window lets FormNumerotTR() build a new one, and a TFormNumerotTR made through the
 * class registry fills the slot when it is empty.
 */
#include "dialogs/formnumerot.h"

#include "toolkit/classregistry.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/panel.h"

static void InitDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace {

// The keys by component name: captions may be translated, names are not.
struct KeyName { const char *name; const char *key; };
// Each key string is one that TKeypad::Key understands, so a button added to the layout needs an
// entry here under its component name.
constexpr KeyName kKeys[] = {
    {"ButtonKey0", "0"}, {"ButtonKey1", "1"}, {"ButtonKey2", "2"}, {"ButtonKey3", "3"},
    {"ButtonKey4", "4"}, {"ButtonKey5", "5"}, {"ButtonKey6", "6"}, {"ButtonKey7", "7"},
    {"ButtonKey8", "8"}, {"ButtonKey9", "9"}, {"ButtonDivide", "/"}, {"ButtonTimes", "x"},
    {"ButtonMinus", "-"}, {"ButtonPlus", "+"}, {"ButtonPoint", "."}, {"ButtonSign", "+/-"},
    {"ButtonBack", "<="}, {"ButtonEquals", "="},
};

// Marks a limit the result breaks: red with white bold text when on, and the button face with
// plain window text when off. A missing panel is ignored.
void Light(TPanel *panel, bool on)
{
    if (!panel)
        return;
    panel->SetColor(on ? clRed : clBtnFace);
    panel->Font()->SetColor(on ? clWhite : clWindowText);
    panel->Font()->SetStyle(on ? TFont::TFontStyles(TFont::fsBold) : TFont::TFontStyles());
}

// The QPointer goes null when the window is deleted, which is how FormNumerotTR() knows it must
// build a new one.
QPointer<TFormNumerot> &TheKeypad()
{
    static QPointer<TFormNumerot> form;
    return form;
}

} // namespace

TFormNumerot::TFormNumerot(QObject *owner) : TForm(owner)
{
    InitDialogResources();
    SetName(QStringLiteral("FormNumerot"));
    QString error;
    // A layout that fails to load only logs a warning; the lookups below check each part for null.
    if (!LoadLayoutFile(QStringLiteral(":/dialogs/formnumerot.lay"), &error))
        qWarning("FormNumerot layout: %s", qPrintable(error));
    setFocusPolicy(Qt::StrongFocus);
    // The limit panels go through this form's eventFilter, so it sees the Ctrl+right-click on
    // them.
    for (const char *name : {"LabelOver", "LabelUnder"})
        if (TPanel *p = Panel(name))
            p->installEventFilter(this);
    // Until Prepare is called, the keypad holds 0 with no decimals, and the ±1e300 limits count as
    // none.
    keypad_.Start(0, 0, 1e300, -1e300);
    Refresh();
}

TPanel *TFormNumerot::Panel(const char *name) const
{
    return qobject_cast<TPanel *>(FindComponent(this, QString::fromLatin1(name)));
}

void TFormNumerot::Prepare(const QString &prompt, double value, int decimals, double upper, double lower)
{
    keypad_.Start(value, decimals, upper, lower);
    if (auto *label = qobject_cast<TLabel *>(FindComponent(this, QStringLiteral("LabelPrompt"))))
        label->SetCaption(prompt);
    Refresh();
}

void TFormNumerot::SetMasked(bool on)
{
    keypad_.SetMasked(on);
    Refresh();
}

bool TFormNumerot::Ask(const QString &prompt, double &value, int decimals, double upper, double lower)
{
    Prepare(prompt, value, decimals, upper, lower);
    // Any result other than mrOk returns false and leaves `value` untouched. OK returns only once
    // CanAccept holds.
    for (;;) {
        const int result = ShowModal();
        if (result != mrOk)
            return false;
        if (keypad_.CanAccept()) {
            value = keypad_.Result();
            return true;
        }
        // An OK the limits refuse: shown again, the pending operation folded in.
        keypad_.CalcResult();
        Refresh();
    }
}

TPromptAnswer TFormNumerot::Answer(const TPromptRequest &request)
{
    // A missing "value" or "decimals" gives 0, and a missing "max" or "min" gives ±1e300, which
    // means no limit. A "prompt" entry overrides request.text. Masking is switched off again
    // afterwards so that it does not carry into the next question.
    const QVariantMap &v = request.values;
    double value = v.value(QStringLiteral("value")).toDouble();
    SetMasked(v.value(QStringLiteral("masked")).toBool());
    const QString prompt = v.contains(QStringLiteral("prompt")) ? v.value(QStringLiteral("prompt")).toString() : request.text;
    const bool ok = Ask(prompt, value, v.value(QStringLiteral("decimals")).toInt(),
                        v.value(QStringLiteral("max"), 1e300).toDouble(), v.value(QStringLiteral("min"), -1e300).toDouble());
    SetMasked(false);
    return ok ? TPromptAnswer{mrOk, value} : TPromptAnswer{mrCancel, QVariant()};
}

void TFormNumerot::Refresh()
{
    // Every part is rebuilt from the keypad, so each handler here only changes the keypad and then
    // calls this. OK stays hidden while the result is out of range or not finite.
    if (TPanel *entry = Panel("PanelEntry")) {
        entry->SetCaption(keypad_.EntryText());
        // A given value is shown selected: the next digit replaces it.
        const bool selected = keypad_.EntrySelected();
        entry->SetColor(selected ? clHighlight : clWhite);
        entry->Font()->SetColor(selected ? clHighlightText : clWindowText);
    }
    if (TPanel *start = Panel("PanelStart"))
        start->SetCaption(keypad_.StartText());
    TPanel *over = Panel("LabelOver");
    TPanel *under = Panel("LabelUnder");
    if (over)
        over->SetCaption(keypad_.UpperText().isEmpty() ? tr("no maximum") : tr("max. %1").arg(keypad_.UpperText()));
    if (under)
        under->SetCaption(keypad_.LowerText().isEmpty() ? tr("no minimum") : tr("min. %1").arg(keypad_.LowerText()));
    Light(over, keypad_.Over());
    Light(under, keypad_.Under());
    if (auto *ok = qobject_cast<TButton *>(FindComponent(this, QStringLiteral("ButtonOK"))))
        ok->SetVisible(keypad_.CanAccept());
}

void TFormNumerot::KeyClick(QObject *Sender)
{
    const QString name = Sender ? Sender->objectName() : QString();
    for (const KeyName &k : kKeys) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) {
            keypad_.Key(QString::fromLatin1(k.key));
            break;
        }
    }
    Refresh();
}

void TFormNumerot::StartClick(QObject *)
{
    keypad_.InitOrig();
    Refresh();
}

void TFormNumerot::SpinUpClick(QObject *)
{
    keypad_.Spin(1);
    Refresh();
}

void TFormNumerot::SpinDownClick(QObject *)
{
    keypad_.Spin(-1);
    Refresh();
}

void TFormNumerot::LimitClick(QObject *Sender)
{
    // Any sender other than LabelOver, null included, counts as the lower limit. A removed limit
    // has empty text and leaves the entry as it is.
    const bool upper = Sender && Sender->objectName() == QLatin1String("LabelOver");
    const QString text = upper ? keypad_.UpperText() : keypad_.LowerText();
    if (!text.isEmpty())
        keypad_.SetStrVal(text);
    Refresh();
}

bool TFormNumerot::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl with a right click on a limit removes that limit for this question.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::RightButton && (me->modifiers() & Qt::ControlModifier)) {
            if (watched == Panel("LabelOver") || watched == Panel("LabelUnder")) {
                keypad_.RemoveLimit(watched == Panel("LabelOver"));
                Refresh();
                return true;
            }
        }
    }
    return TForm::eventFilter(watched, event);
}

void TFormNumerot::keyPressEvent(QKeyEvent *event)
{
    // Every key belongs to the keypad.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter does nothing while the result is refused, just as the OK button is hidden then.
        if (keypad_.CanAccept())
            SetModalResult(mrOk);
        return;
    case Qt::Key_Escape:
        SetModalResult(mrCancel);
        return;
    case Qt::Key_Backspace:
        keypad_.BS();
        break;
    case Qt::Key_Delete:
        keypad_.InitOrig();
        break;
    // Other keys go by their text, so digits, '.', ',', operators and '=' typed on a keyboard act
    // like the buttons. Keys the keypad does not know change nothing.
    default:
        if (!event->text().isEmpty())
            keypad_.Key(event->text());
        break;
    }
    Refresh();
}

void TFormNumerot::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // Focus goes to the form itself so that typed keys reach keyPressEvent.
    setFocus();
}

TFormNumerot *FormNumerotTR()
{
    if (!TheKeypad())
        TheKeypad() = new TFormNumerot();
    return TheKeypad();
}

void ReleaseFormNumerot()
{
    // On an empty pointer this deletes null, which does nothing.
    delete TheKeypad().data();
}

TFormNumerotTR::TFormNumerotTR(QObject *owner) : TFormNumerot(owner)
{
    SetName(QStringLiteral("FormNumerotTR"));
    // Only the first keypad made by the registry becomes the run's window; later ones stay
    // separate.
    if (!TheKeypad())
        TheKeypad() = this;
}

void RegisterDialogsClasses(TClassRegistry &registry)
{
    registry.Register<TFormNumerotTR>();
}
