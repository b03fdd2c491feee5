// "Give roll number" (TFormAskRollFromScanner): a bar-code scanner types the coil number and
// Enter into it; a keyboard or a finger may do the same. The window exists only while shown.
#pragma once

#include "toolkit/form.h"

class TEdit;

class TFormAskRollFromScanner : public TForm
{
    Q_OBJECT
public:
    explicit TFormAskRollFromScanner(QObject *owner = nullptr);
    ~TFormAskRollFromScanner() override;
    QString Number() const;

public slots:
    void ButtonOKClick(QObject *Sender);

private:
    TEdit *edit_ = nullptr;
};

// The number typed or scanned, or empty when cancelled.
QString AskRollNumber();
