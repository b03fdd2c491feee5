/*
 * Builds the modal "Give roll number" window and reads the number back. The constructor lays out a
 * label, the edit and OK and Cancel buttons. Both the OK button and Enter in the edit set the
 * modal result to OK, while Cancel carries mrCancel itself. AskRollNumber makes the window for one
 * call, shows it modally and returns the edit's trimmed text only when it closed with OK.
 */
#include "orders/rollscanner.h"

#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/label.h"
#include "toolkit/prompt.h"

#include <QLineEdit>

TFormAskRollFromScanner::TFormAskRollFromScanner(QObject *owner) : TForm(owner)
{
    SetName(QStringLiteral("FormAskRollFromScanner"));
    SetCaption(tr("Give roll number"));
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 420, 170);
    auto *label = new TLabel(this);
    label->SetName(QStringLiteral("LabelRollNr"));
    label->SetParentControl(this);
    label->SetCaption(tr("Roll"));
    label->SetLayout(TLabel::tlCenter);
    label->SetBounds(8, 8, 80, 44);
    edit_ = new TEdit(this);
    edit_->SetName(QStringLiteral("EditRollNr"));
    edit_->SetParentControl(this);
    edit_->SetBounds(96, 8, 312, 44);
    // The scanner's Enter ends the number.
    connect(edit_->Line(), &QLineEdit::returnPressed, this, [this] { ButtonOKClick(this); });
    auto *ok = new TButton(this);
    ok->SetName(QStringLiteral("ButtonOK"));
    ok->SetParentControl(this);
    ok->SetCaption(tr("O&K"));
    ok->SetBounds(8, 68, 160, 44);
    connect(ok, &TControl::OnClick, this, &TFormAskRollFromScanner::ButtonOKClick);
    auto *cancel = new TButton(this);
    cancel->SetName(QStringLiteral("ButtonCancel"));
    cancel->SetParentControl(this);
    cancel->SetCaption(tr("&Cancel"));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetBounds(176, 68, 160, 44);
    // Focus starts in the edit, so a scanner's keystrokes land there without a click first.
    SetActiveControl(edit_);
}

TFormAskRollFromScanner::~TFormAskRollFromScanner() { DestroyComponents(); }

// Leading and trailing whitespace is dropped, so "  R12 " gives "R12".
QString TFormAskRollFromScanner::Number() const { return edit_->Text().trimmed(); }

void TFormAskRollFromScanner::ButtonOKClick(QObject *) { SetModalResult(mrOk); }

QString AskRollNumber()
{
    TFormAskRollFromScanner form;
    // Any result but OK gives an empty text, which a caller cannot tell from OK on an empty edit.
    if (form.ShowModal() != mrOk)
        return QString();
    return form.Number();
}
