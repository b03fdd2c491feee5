// TEdit: a one-line text field. OnChange follows every change of the text.
#pragma once

#include "control.h"

class QLineEdit;

class TEdit : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)
    Q_PROPERTY(bool AutoSelect MEMBER autoSelect_)
    Q_PROPERTY(bool AutoSize MEMBER autoSize_)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)

public:
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)

    explicit TEdit(QObject *owner = nullptr);

    QString Text() const;
    void SetText(const QString &t);
    bool ReadOnly() const;
    void SetReadOnly(bool v);
    // Returns the stored value, which can be 0, not the line's 32767.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int v);
    // "" or "#0": none; otherwise the first character masks the text.
    QString PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(const QString &c);
    // A one-character NUL string counts as no mask, as an empty string does.
    bool HasPasswordChar() const { return !passwordChar_.isEmpty() && passwordChar_ != QLatin1String("\0", 1); }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v);
    // Changes made straight on the line bypass maxLength_, passwordChar_ and borderStyle_.
    QLineEdit *Line() const { return line_; }

signals:
    void OnChange(QObject *Sender);

protected:
    // Raises OnChange; virtual so subclasses can act on every text change.
    virtual void Changed();

private:
    QLineEdit *line_;
    QString passwordChar_;
    int maxLength_ = 0;
    // AutoSelect and AutoSize are kept only as published values; this class never reads them.
    bool autoSelect_ = true;
    bool autoSize_ = true;
    TBorderStyle borderStyle_ = bsSingle;
};
