// TqRndLed: the round indicator lamp, always the size of the built-in picture "GENERICLED".
//
// It is lit while Value is not 0 (blinking at BlinkRate when Blinking is set) and shows
// LedOnRealColor for a positive value, LedNegRealColor for a value of 0 or less while lit, and
// LedOffRealColor while dark. LedOnColor/LedOffColor are the named pairs (position n of one list
// goes with position n of the other; AutoSelectColor keeps them paired) and set the real
// colours. The operator changes rate and colours in "Led Color" (right-button release, with
// AllowEdit); they are kept in the settings (read order IniName, section IniSection, key the
// component name; "-" keeps nothing) as "<rate>,$BBGGRR,$BBGGRR,$BBGGRR": the rate negative
// when not blinking, then the on, off and negative colours as shown.
//
// Value, LedOn, Blinking and LedStatus may be set from any thread; the lamp follows on its own.
#pragma once

#include <QTimer>
#include <QVariantMap>
#include <atomic>

#include "toolkit/control.h"

class TqRndLed : public TControl
{
    Q_OBJECT
    Q_PROPERTY(TLedOnColor LedOnColor READ LedOnColor WRITE SetLedOnColor)
    Q_PROPERTY(TLedOffColor LedOffColor READ LedOffColor WRITE SetLedOffColor)
    Q_PROPERTY(bool AutoSelectColor READ AutoSelectColor WRITE SetAutoSelectColor)
    Q_PROPERTY(int LedOnRealColor READ LedOnRealColor WRITE SetLedOnRealColor)
    Q_PROPERTY(int LedOffRealColor READ LedOffRealColor WRITE SetLedOffRealColor)
    Q_PROPERTY(int LedNegRealColor READ LedNegRealColor WRITE SetLedNegRealColor)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(bool LedOn READ LedOn WRITE SetLedOn)
    Q_PROPERTY(bool Blinking READ Blinking WRITE SetBlinking)
    Q_PROPERTY(int BlinkRate READ BlinkRate WRITE SetBlinkRate)
    Q_PROPERTY(TLedStatus LedStatus READ LedStatus WRITE SetLedStatus)
    Q_PROPERTY(bool AllowEdit READ AllowEdit WRITE SetAllowEdit)
    Q_PROPERTY(QString IniName READ IniName WRITE SetIniName)
    Q_PROPERTY(QString IniSection READ IniSection WRITE SetIniSection)

public:
    enum TLedOnColor { lcSilver, lcRed, lcLime, lcYellow, lcBlue, lcFuchsia, lcAqua, lcWhite };
    Q_ENUM(TLedOnColor)
    enum TLedOffColor { lcBlack, lcMaroon, lcGreen, lcOlive, lcNavy, lcPurple, lcTeal, lcGray };
    Q_ENUM(TLedOffColor)
    enum TLedStatus { lsOff, lsOn, lsBlink };
    Q_ENUM(TLedStatus)

    // The standard colours of the named pairs, by position.
    static TColor OnColorValue(TLedOnColor c);
    static TColor OffColorValue(TLedOffColor c);
    // The longest blink rate read from the settings (an hour); the timer ticks at least every
    // kMinBlinkMs however short a rate is set.
    static constexpr int kMaxBlinkRate = 3600000;
    static constexpr int kMinBlinkMs = 20;

    explicit TqRndLed(QObject *owner = nullptr);

    void SetBounds(int left, int top, int width, int height) override;

    TLedOnColor LedOnColor() const { return onName_; }
    void SetLedOnColor(TLedOnColor c);
    TLedOffColor LedOffColor() const { return offName_; }
    void SetLedOffColor(TLedOffColor c);
    bool AutoSelectColor() const { return autoSelect_; }
    void SetAutoSelectColor(bool on) { autoSelect_ = on; }

    // A setter that changes its colour saves the lamp's settings (unless the window is being
    // read) and repaints.
    int LedOnRealColor() const { return onColor_; }
    void SetLedOnRealColor(int color);
    int LedOffRealColor() const { return offColor_; }
    void SetLedOffRealColor(int color);
    int LedNegRealColor() const { return negColor_; }
    void SetLedNegRealColor(int color);

    int Value() const { return value_.load(); }
    void SetValue(int v);
    bool LedOn() const { return value_.load() != 0; }
    void SetLedOn(bool on) { SetValue(on ? 1 : 0); }
    bool Blinking() const { return blinking_.load(); }
    void SetBlinking(bool on);
    int BlinkRate() const { return blinkRate_; }
    void SetBlinkRate(int ms);
    // The stored form of rate and blinking: r > 0 blinks at r, otherwise steady, rate |r|.
    void SetIntBlinkRate(int r);
    int IntBlinkRate() const { return blinking_.load() ? blinkRate_ : -blinkRate_; }
    TLedStatus LedStatus() const;
    void SetLedStatus(TLedStatus s);

    bool AllowEdit() const { return allowEdit_; }
    void SetAllowEdit(bool on) { allowEdit_ = on; }
    QString IniName() const { return iniName_; }
    void SetIniName(const QString &name) { iniName_ = name; }
    QString IniSection() const { return iniSection_; }
    void SetIniSection(const QString &section) { iniSection_ = section; }

    // Whether the blink phase is lit now (steady lamps: whether the value is not 0).
    bool Lit() const;
    // The colour painted in the light now.
    int ShownColor() const;
    // The picture as painted now.
    QImage Image() const;

    // The stored text, and reading one (unreadable fields keep their value and are logged).
    QString SettingsText() const;
    void ApplySettingsText(const QString &text);
    bool Persistent() const;
    void LoadSettings();
    void SaveSettings() const;

    // Opens "Led Color" for this lamp; OK gives it the rate and colours chosen and saves them.
    bool EditColors();
    // What "Led Color" starts from, and taking its answer (kLed... keys) with one save.
    QVariantMap ColorValues() const;
    void ApplyColorValues(const QVariantMap &values);

    void Loaded() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void SetRealColor(int &slot, int color);
    void Follow();
    void ChangedByColorSetter();

    TLedOnColor onName_ = lcRed;
    TLedOffColor offName_ = lcMaroon;
    bool autoSelect_ = true;
    int onColor_;
    int offColor_;
    int negColor_;
    std::atomic<int> value_{0};
    std::atomic<bool> blinking_{false};
    std::atomic<bool> followQueued_{false};
    int blinkRate_ = 1000;
    bool blinkLit_ = true;
    bool allowEdit_ = true;
    QString iniName_;
    QString iniSection_ = QStringLiteral("Leds");
    bool quiet_ = false; // reading settings or taking the window's answer: no save per colour
    QTimer blinkTimer_;
};

// The keys of the "Led Color" request and answer (prompt kind "ledcolor").
inline const QString kLedColorPrompt = QStringLiteral("ledcolor");
inline const QString kLedRate = QStringLiteral("rate");         // milliseconds
inline const QString kLedBlinking = QStringLiteral("blinking"); // bool
inline const QString kLedOn = QStringLiteral("on");             // TColor
inline const QString kLedOff = QStringLiteral("off");
inline const QString kLedNeg = QStringLiteral("neg");
