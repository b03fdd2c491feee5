// TEditPanel: a TCtrlPanel holding an edit box (published as Edit). When the edit box masks
// its text with a password character, the value is kept scrambled.
#pragma once

#include "settings/ctrlpanel.h"
#include "toolkit/edit.h"

class TEditPanel : public TCtrlPanel
{
    Q_OBJECT
    Q_PROPERTY(TEdit *Edit READ Edit)

public:
    explicit TEditPanel(QObject *owner = nullptr);
    ~TEditPanel() override;

    TEdit *Edit() const { return edit_; }
    QString AsString() const override;
    void SetAsString(const QString &value) override;

    // The scramble of a password text with a key made of `name` and a fixed filler; the same
    // operation turns it back. Its result may hold any character, control characters too.
    static QString Scramble(const QString &text, const QString &name);
    // The stored form: "hex:" and the hex digits of the scrambled text's UTF-8 bytes, which
    // an ini line always carries.
    static QString EncodePassword(const QString &password, const QString &name);
    // Reads the stored form, and also the plain scrambled text older settings hold.
    static QString DecodePassword(const QString &stored, const QString &name);

private:
    TEdit *edit_;
};
