/*
 * Wraps a QLineEdit as the inner widget: Text and ReadOnly live only in the line. MaxLength,
 * PasswordChar and BorderStyle keep their own copy and push it to the line.
 */
#include "edit.h"

#include <QLineEdit>

TEdit::TEdit(QObject *owner) : TControl(owner), line_(new QLineEdit)
{
    SetInner(line_);
    resize(121, 21);
    SetParentColor(false);
    SetColor(clWindow);
    // Fires for typed and programmatic changes alike.
    connect(line_, &QLineEdit::textChanged, this, [this] { Changed(); });
}

QString TEdit::Text() const { return line_->text(); }

void TEdit::SetText(const QString &t)
{
    if (t != line_->text())
        line_->setText(t);
}

bool TEdit::ReadOnly() const { return line_->isReadOnly(); }
void TEdit::SetReadOnly(bool v) { line_->setReadOnly(v); }

void TEdit::SetMaxLength(int v)
{
    maxLength_ = v;
    // Zero or below means no limit and is stored as given, while the line gets 32767.
    line_->setMaxLength(v > 0 ? v : 32767);
}

void TEdit::SetPasswordChar(const QString &c)
{
    passwordChar_ = c;
    line_->setEchoMode(HasPasswordChar() ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::SetBorderStyle(TBorderStyle v)
{
    borderStyle_ = v;
    line_->setFrame(v == bsSingle);
}

void TEdit::Changed() { emit OnChange(this); }
