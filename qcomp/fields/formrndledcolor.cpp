/*
 * The lamp colour dialog. TLedCell is a square click target that paints the built-in lamp picture
 * in one colour. TFormRndLedColor lays out four sample cells, sixteen palette cells, a blink-rate
 * edit, a blink check box and OK and Cancel. colors_ holds the off, on and negative colours: a
 * palette click or the colour dialog writes into the selected entry, and ShowSamples repaints.
 * Answer fills the form from a prompt request, runs it modally and returns Values;
 * RegisterLedColorPrompt hooks it into the prompt service.
 */
#include "fields/formrndledcolor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <mutex>

#include "dialogs/ask.h"
#include "fields/builtinpictures.h"
#include "fields/rndled.h"

// One lamp to look at and to touch: the lamp picture enlarged to the cell, a frame when
// selected.
class TLedCell : public QWidget
{
public:
    TLedCell(int side, QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
    }

    void SetColor(int color)
    {
        color_ = color;
        update();
    }
    int Color() const { return color_; }
    void SetSelected(bool on)
    {
        selected_ = on;
        update();
    }

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor ground = palette().color(QPalette::Window);
        const QImage lamp = PaintLed(BuiltinPicture(kPictureLed), ground, ColorToQColor(color_));
        // Only whole-number enlargement is used, leaving at least 8 pixels of margin. For a lamp
        // 13 pixels wide in a 64-pixel cell, (64 - 8) / 13 = 4. The inner max guards a null image.
        const int scale = std::max(1, (std::min(width(), height()) - 8) / std::max(1, lamp.width()));
        const QImage big = lamp.scaled(lamp.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        p.drawImage((width() - big.width()) / 2, (height() - big.height()) / 2, big);
        if (selected_) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 3));
            p.drawRect(rect().adjusted(1, 1, -2, -2));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The click fires on release inside the cell, so pressing and then dragging off cancels
        // it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        // Qt delivers a release before the double-click event, so onClick has already run for the
        // first click.
        if (event->button() == Qt::LeftButton && onDoubleClick)
            onDoubleClick();
    }

private:
    int color_ = 0;
    bool selected_ = false;
};

namespace {

constexpr int kSampleSide = 64;
constexpr int kPaletteSide = 52;

QLabel *Centered(const QString &text)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

void RegisterLedColorPrompt()
{
    // The factory is registered only once; each question builds a fresh form and drops it after
    // answering.
    static std::once_flag once;
    std::call_once(once, [] {
        TWidgetPrompts::RegisterDialog(kLedColorPrompt, [](const TPromptRequest &r) {
            TFormRndLedColor form;
            return form.Answer(r);
        });
    });
}

TFormRndLedColor::TFormRndLedColor(QObject *owner) : TForm(owner)
{
    QWidget *client = MakeTouchDialog(this, QStringLiteral("FormRndLedColor"), tr("Led Color"));
    auto *box = new QVBoxLayout(client);
    box->setContentsMargins(14, 14, 14, 14);
    box->setSpacing(12);

    auto *samples = new QGroupBox(tr("Lamp"));
    auto *sampleGrid = new QGridLayout(samples);
    const QString sampleTexts[4] = {tr("Off"), tr("On"), tr("Negative"), tr("Blinking")};
    for (int i = 0; i < 4; ++i) {
        auto *cell = new TLedCell(kSampleSide);
        samples_[i] = cell;
        const auto sample = TSample(i);
        // The blinking sample gets no handlers; it only shows the on and off colours in turn.
        if (sample != smBlink) {
            cell->onClick = [this, sample] { Select(sample); };
            cell->onDoubleClick = [this, sample] { AskSampleColor(sample); };
            cell->setToolTip(tr("Click to choose, double click for any colour"));
        }
        sampleGrid->addWidget(cell, 0, i, Qt::AlignCenter);
        sampleGrid->addWidget(Centered(sampleTexts[i]), 1, i);
    }
    box->addWidget(samples);

    auto *colors = new QGroupBox(tr("Colours"));
    auto *colorGrid = new QGridLayout(colors);
    colorGrid->setSpacing(4);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i) {
            // Row 0 holds the eight on colours and row 1 the eight off colours, appended in order,
            // so cell (row, i) is palette_[row * 8 + i].
            const int color = row == 0 ? TqRndLed::OnColorValue(TqRndLed::TLedOnColor(i))
                                       : TqRndLed::OffColorValue(TqRndLed::TLedOffColor(i));
            auto *cell = new TLedCell(kPaletteSide);
            cell->SetColor(color);
            cell->onClick = [this, color] { PickColor(color); };
            colorGrid->addWidget(cell, row, i, Qt::AlignCenter);
            palette_.append(cell);
        }
    box->addWidget(colors);

    auto *rateRow = new QHBoxLayout;
    rate_ = new QLineEdit;
    rate_->setValidator(new QIntValidator(0, TqRndLed::kMaxBlinkRate, rate_));
    rate_->setMaximumWidth(140);
    auto *keypad = new QPushButton(tr("Keypad"));
    blink_ = new QCheckBox(tr("Blink"));
    rateRow->addWidget(new QLabel(tr("Blink rate (ms)")));
    rateRow->addWidget(rate_);
    rateRow->addWidget(keypad);
    rateRow->addSpacing(16);
    rateRow->addWidget(blink_);
    rateRow->addStretch();
    box->addLayout(rateRow);
    // Program edits also emit textChanged, so the rate text that Fill sets starts the blink timer.
    connect(rate_, &QLineEdit::textChanged, this, [this] { RateEdited(); });
    connect(keypad, &QPushButton::clicked, this, [this] { AskRate(); });

    ok_ = new QPushButton(tr("OK"));
    cancel_ = new QPushButton(tr("Cancel"));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(cancel_, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    box->addLayout(buttons);

    connect(&blinkTimer_, &QTimer::timeout, this, [this] {
        blinkLit_ = !blinkLit_;
        samples_[smBlink]->SetColor(blinkLit_ ? colors_[smOn] : colors_[smOff]);
    });
    // 8 × (52 + 4) + 80 = 528 pixels, enough for the palette row with its spacing.
    SetClientWidth(8 * (kPaletteSide + 4) + 80);
    SetClientHeight(440);
    Select(smOn);
    // An empty map gives the defaults: off maroon, on red, negative yellow, rate 1000, not
    // blinking.
    Fill({});
}

TFormRndLedColor::~TFormRndLedColor() { blinkTimer_.stop(); }

TPromptAnswer TFormRndLedColor::Answer(const TPromptRequest &request)
{
    Fill(request.values);
    TPromptAnswer a;
    // Any result other than OK counts as cancel; Values is still returned, so callers check result
    // first.
    a.result = ShowModal() == mrOk ? mrOk : mrCancel;
    a.value = Values();
    blinkTimer_.stop();
    return a;
}

void TFormRndLedColor::Fill(const QVariantMap &v)
{
    colors_[smOff] = v.value(kLedOff, clMaroon).toInt();
    colors_[smOn] = v.value(kLedOn, clRed).toInt();
    colors_[smNeg] = v.value(kLedNeg, clYellow).toInt();
    startRate_ = v.value(kLedRate, 1000).toInt();
    blink_->setChecked(v.value(kLedBlinking, false).toBool());
    rate_->setText(QString::number(startRate_));
    ShowSamples();
}

QVariantMap TFormRndLedColor::Values() const
{
    bool ok = false;
    const int rate = rate_->text().trimmed().toInt(&ok);
    // A rate that is negative or cannot be parsed falls back to the rate from the last Fill; the
    // upper limit is not enforced here.
    return {{kLedRate, ok && rate >= 0 ? rate : startRate_},
            {kLedBlinking, blink_->isChecked()},
            {kLedOn, colors_[smOn]},
            {kLedOff, colors_[smOff]},
            {kLedNeg, colors_[smNeg]}};
}

int TFormRndLedColor::SampleColor(TSample sample) const
{
    return sample == smBlink ? samples_[smBlink]->Color() : colors_[sample];
}

QWidget *TFormRndLedColor::SampleCell(TSample sample) const { return samples_[sample]; }

QWidget *TFormRndLedColor::PaletteCell(int row, int index) const
{
    // Out-of-range arguments are clamped, so PaletteCell(5, 20) gives the last cell (row 1, index
    // 7).
    return palette_.value(std::clamp(row, 0, 1) * 8 + std::clamp(index, 0, 7));
}

void TFormRndLedColor::Select(TSample sample)
{
    // Because the blinking sample can't be selected, selected_ stays within 0..2 and can index
    // colors_.
    if (sample == smBlink)
        return;
    selected_ = sample;
    for (int i = 0; i < 3; ++i)
        samples_[i]->SetSelected(i == sample);
}

void TFormRndLedColor::PickColor(int color)
{
    colors_[selected_] = color;
    ShowSamples();
}

void TFormRndLedColor::AskSampleColor(TSample sample)
{
    Select(sample);
    int color = colors_[sample];
    if (AskColor(color))
        PickColor(color);
}

void TFormRndLedColor::AskRate()
{
    // Empty or invalid text starts the keypad at 0.
    int rate = rate_->text().toInt();
    if (AskInteger(tr("Blink rate (ms)"), rate, 0, false, TqRndLed::kMaxBlinkRate))
        rate_->setText(QString::number(rate));
}

void TFormRndLedColor::RateEdited()
{
    bool ok = false;
    const int rate = rate_->text().trimmed().toInt(&ok);
    // The period never goes below kMinBlinkMs, so rate 0 still blinks at that minimum; text that
    // is not a number uses startRate_.
    blinkTimer_.start(std::max(ok ? rate : startRate_, TqRndLed::kMinBlinkMs));
}

void TFormRndLedColor::ShowSamples()
{
    for (int i = 0; i < 3; ++i)
        samples_[i]->SetColor(colors_[i]);
    // Painted from the current blinkLit_, so a colour change shows without waiting for the next
    // tick.
    samples_[smBlink]->SetColor(blinkLit_ ? colors_[smOn] : colors_[smOff]);
}
