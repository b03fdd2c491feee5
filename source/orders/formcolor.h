// TFormColor ("FormColor", "Color edit"): the colour table. Each colour code has a name, a
// background and a text colour; the list shows the two colours as six hexadecimal digits in
// red-green-blue order. A double click on either colour, or a click on the sample painted in
// the current colour, opens the colour dialog. "Show Colors" paints every row in its colours.
// "Close" saves the table and closes (closing the window otherwise saves too).
#pragma once

#include "toolkit/form.h"

class TDBGridIni;
class TMemTable;

// A TColor (0x00BBGGRR) as the colour window shows it: "RRGGBB".
QString ColorToRgbHex(int color);

class TFormColor : public TForm
{
    Q_OBJECT

public:
    explicit TFormColor(QObject *owner = nullptr);
    ~TFormColor() override;

    TMemTable *QueryColor() const { return color_; }
    // Asks the colour of `field` ("Back" or "Text") of the current colour and posts it.
    bool ChooseColor(const QString &field);
    // Asks the code and name of a new colour (white with black text) and posts it.
    bool InsertColor();
    bool ShowColors() const { return showColors_; }
    void SetShowColors(bool on);

    void Loaded() override;

public slots:
    void ButtonCloseClick(QObject *Sender);
    void CheckShowColorsClick(QObject *Sender);
    void PanelSampleClick(QObject *Sender);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowSample();
    void Save();

    TMemTable *color_ = nullptr;
    TDBGridIni *grid_ = nullptr;
    bool showColors_ = false;
};
