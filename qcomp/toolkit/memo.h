// TMemo: a multi-line text field; Lines holds its text line by line.
#pragma once

#include <QStringList>

#include "control.h"

class QPlainTextEdit;

class TMemo : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)

public:
    // Which scroll bars may appear: ssHorizontal and ssVertical each allow one, ssBoth allows
    // both, and a bar not allowed stays off even when the text overflows.
    enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    Q_ENUM(TScrollStyle)

    explicit TMemo(QObject *owner = nullptr);

    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    QString Text() const;
    void SetText(const QString &t);
    void Append(const QString &line);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s);
    // Direct access to the wrapped editor; changes made through it bypass wordWrap_ and
    // scrollBars_, which only the setters keep in step.
    QPlainTextEdit *Editor() const { return edit_; }

signals:
    // Raised for every change of the editor's text, including SetText, SetLines and Append.
    void OnChange(QObject *Sender);

private:
    QPlainTextEdit *edit_;
    bool wordWrap_ = true;
    TScrollStyle scrollBars_ = ssNone;
};
