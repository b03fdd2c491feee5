/*
 * Asks the operator for a comment and writes it to the error log. AskComment loads the stored
 * comment list, registers the "comment" dialog factory once, and sends a "comment" request through
 * Prompts(). The factory builds a TFormErrorComment on the stack, and its Answer fills the combo
 * box with the earlier comments, runs the dialog modally and returns the typed text along with the
 * list as it stands after deletions. Back in AskComment, an OK answer has its text flattened to
 * one line, reported under the comment error type and added to the list, and the list is saved
 * only when it changed.
 */
#include "errors/formerrorcomment.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <mutex>

#include "errors/commentlist.h"
#include "errors/errorlog.h"
#include "errors/registererrors.h"
#include "toolkit/combobox.h"

TFormErrorComment::TFormErrorComment(QObject *owner) : TForm(owner)
{
    // The layout below is a resource of the static library, so the resources are pulled in before
    // it is loaded.
    InitErrorsResources();
    SetName(QStringLiteral("FormErrorComment"));
    QString error;
    // A failed load only warns and the window is still built; Combo() may then return nullptr,
    // which Answer and ButtonDeleteClick both check.
    if (!LoadLayoutFile(QStringLiteral(":/errors/formerrorcomment.lay"), &error))
        qWarning("FormErrorComment layout: %s", qPrintable(error));
    TranslateWindowTexts(this, "TFormErrorComment");
    if (TComboBox *combo = Combo())
        // A drop-down button a finger can hit: the style sheet takes the whole box over, so
        // the arrow is a picture of ours.
        combo->Combo()->setStyleSheet(QStringLiteral(
            "QComboBox { border: 1px solid palette(dark); padding: 2px 6px; background: palette(base); }"
            "QComboBox::drop-down { width: 56px; border-left: 1px solid palette(dark); background: palette(button); }"
            "QComboBox::down-arrow { image: url(:/errors/dropdown.xpm); }"
            "QComboBox QAbstractItemView::item { min-height: 40px; }"));
}

TComboBox *TFormErrorComment::Combo() const
{
    // Looked up by name on each call; nullptr when the layout has no "ComboBoxComment" or it is
    // not a TComboBox.
    return qobject_cast<TComboBox *>(FindComponent(this, QStringLiteral("ComboBoxComment")));
}

TPromptAnswer TFormErrorComment::Answer(const TPromptRequest &request)
{
    TComboBox *combo = Combo();
    // Without the box the answer is mrCancel, so AskComment neither logs nor saves anything.
    if (!combo)
        return TPromptAnswer{mrCancel, QVariant()};
    combo->SetItems(request.values.value(QStringLiteral("comments")).toStringList());
    // Index -1 and empty text make the box open blank, with no earlier comment preselected.
    combo->SetItemIndex(-1);
    combo->SetText(QString());
    combo->Combo()->setFocus();
    const int result = ShowModal();
    QVariantMap value;
    value.insert(QStringLiteral("text"), combo->Text());
    value.insert(QStringLiteral("comments"), combo->Items());
    return TPromptAnswer{result, value};
}

void TFormErrorComment::ButtonDeleteClick(QObject *)
{
    TComboBox *combo = Combo();
    if (!combo)
        return;
    // TCommentList does the deleting and reports the index to select next; when Delete leaves the
    // list unchanged, the combo box is not touched.
    TCommentList list;
    list.SetItems(combo->Items());
    const int next = list.Delete(combo->ItemIndex());
    if (!list.Changed())
        return;
    combo->SetItems(list.Items());
    combo->SetItemIndex(next);
}

static void RegisterCommentPrompt()
{
    // call_once registers the factory a single time per process, however often AskComment runs;
    // each request still builds a fresh form.
    static std::once_flag once;
    std::call_once(once, [] {
        TWidgetPrompts::RegisterDialog(QStringLiteral("comment"), [](const TPromptRequest &r) {
            TFormErrorComment form;
            return form.Answer(r);
        });
    });
}

bool AskComment()
{
    RegisterCommentPrompt();
    TCommentList list;
    list.Load();
    TPromptRequest request;
    request.kind = QStringLiteral("comment");
    request.title = QCoreApplication::translate("TFormErrorComment", "Comment");
    request.text = QCoreApplication::translate("TFormErrorComment", "Give the comment to log");
    request.values.insert(QStringLiteral("comments"), list.Items());
    const TPromptAnswer answer = Prompts().Ask(request);
    if (answer.result != mrOk)
        return false;
    const QVariantMap value = answer.value.toMap();
    // The loaded list is replaced only when the answer carries "comments", so an answer without it
    // keeps the list as loaded.
    if (value.contains(QStringLiteral("comments")))
        list.SetItems(value.value(QStringLiteral("comments")).toStringList());
    // One comment is one line, in the log and in the list.
    QString text = value.value(QStringLiteral("text")).toString();
    // Carriage returns and line feeds each become a space, so "a\r\nb" is logged as "a  b".
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Text made only of spaces counts as no comment, yet deletions made in the dialog are still
    // saved below.
    const bool given = !text.trimmed().isEmpty();
    if (given) {
        AddError(ErrorTypeComment(), text);
        list.Add(text);
    }
    // Deleting an earlier comment and pressing OK keeps it deleted, new comment or not.
    QString error;
    // A failed save is shown to the operator, but the result still tells only whether a comment
    // was given.
    if (list.Changed() && !list.Save(&error))
        ShowMessage(QCoreApplication::translate("TFormErrorComment", "Can't write %1: %2").arg(list.FileName(), error));
    return given;
}
