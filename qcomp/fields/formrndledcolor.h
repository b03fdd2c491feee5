// TFormRndLedColor: "Led Color", the colours and blink rate of one lamp, asked through the
// prompt service as kind "ledcolor" (keys in rndled.h). Three sample lamps show the off, on and
// negative colours and a fourth blinks between on and off at the rate of the edit field; a
// click selects a sample, a click on one of the sixteen named colours below gives it to the
// selected sample, a double click on a sample opens the colour dialog (kind "color").
#pragma once

#include <QTimer>
#include <QVariantMap>

#include "toolkit/form.h"
#include "toolkit/prompt.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class TLedCell;

class TFormRndLedColor : public TForm
{
    Q_OBJECT
public:
    enum TSample { smOff, smOn, smNeg, smBlink };

    explicit TFormRndLedColor(QObject *owner = nullptr);
    ~TFormRndLedColor() override;

    // Shows the request's values modally; the answer carries the values as they are at OK.
    TPromptAnswer Answer(const TPromptRequest &request);
    void Fill(const QVariantMap &values);
    QVariantMap Values() const;

    int SampleColor(TSample sample) const;
    TSample Selected() const { return selected_; }
    void Select(TSample sample);
    // Gives a colour to the selected sample.
    void PickColor(int color);

    QWidget *SampleCell(TSample sample) const;
    // Row 0: the on colours, row 1: the off colours, eight each.
    QWidget *PaletteCell(int row, int index) const;
    QLineEdit *RateEdit() const { return rate_; }
    QCheckBox *BlinkCheck() const { return blink_; }
    QPushButton *OkButton() const { return ok_; }
    QPushButton *CancelButton() const { return cancel_; }

private:
    void ShowSamples();
    void AskSampleColor(TSample sample);
    void RateEdited();
    void AskRate();

    TLedCell *samples_[4];
    QList<TLedCell *> palette_;
    QLineEdit *rate_;
    QCheckBox *blink_;
    QPushButton *ok_;
    QPushButton *cancel_;
    int colors_[3] = {0, 0, 0}; // off, on, negative
    int startRate_ = 1000;
    TSample selected_ = smOn;
    bool blinkLit_ = true;
    QTimer blinkTimer_;
};

// Hands "ledcolor" questions of the widget prompt service to the window.
void RegisterLedColorPrompt();
