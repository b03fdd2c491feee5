/*
 * Wraps a QPlainTextEdit as a TControl: text, read-only, wrap and scroll-bar settings go straight
 * to the editor, and OnChange is raised for every text change, whether typed or set by code.
 */
#include "memo.h"

#include <QPlainTextEdit>

TMemo::TMemo(QObject *owner) : TControl(owner), edit_(new QPlainTextEdit)
{
    SetInner(edit_);
    resize(185, 89);
    SetParentColor(false);
    SetColor(clWindow);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] { emit OnChange(this); });
}

QStringList TMemo::Lines() const
{
    const QString t = edit_->toPlainText();
    // Empty text gives an empty list rather than one empty line; "a\nb" gives two lines, and a
    // trailing newline gives a last empty line.
    return t.isEmpty() ? QStringList() : t.split(QLatin1Char('\n'));
}

void TMemo::SetLines(const QStringList &lines) { edit_->setPlainText(lines.join(QLatin1Char('\n'))); }
QString TMemo::Text() const { return edit_->toPlainText(); }
// Carriage returns are dropped, so CR LF text is stored with plain newlines.
void TMemo::SetText(const QString &t) { edit_->setPlainText(QString(t).remove(QLatin1Char('\r'))); }
void TMemo::Append(const QString &line) { edit_->appendPlainText(line); }
bool TMemo::ReadOnly() const { return edit_->isReadOnly(); }
void TMemo::SetReadOnly(bool v) { edit_->setReadOnly(v); }

void TMemo::SetWordWrap(bool v)
{
    wordWrap_ = v;
    edit_->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle s)
{
    scrollBars_ = s;
    const bool h = s == ssHorizontal || s == ssBoth;
    const bool v = s == ssVertical || s == ssBoth;
    edit_->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    edit_->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}
