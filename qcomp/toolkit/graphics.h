// Colours and fonts as the layout texts and the settings store them.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

// A colour as the files store it: 0x00BBGGRR, or a system colour 0x800000nn (clBtnFace ...).
using TColor = int;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
                 clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080,
                 clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0,
                 clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
                 clCream = 0xF0FBFF, clMedGray = 0xA4A0A0, clInfoBk = int(0x80000018),
                 clBtnFace = int(0x8000000F), clWindow = int(0x80000005),
                 clWindowText = int(0x80000008), clBtnText = int(0x80000012),
                 clHighlight = int(0x8000000D), clHighlightText = int(0x8000000E),
                 clGrayText = int(0x80000011), clNone = 0x1FFFFFFF, clDefault = 0x20000000;

QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);
// "clRed" -> clRed; "$00FF00" or a decimal number -> that value. False when not a colour.
bool IdentToColor(const QString &ident, TColor *color);
// clRed -> "clRed", any other -> "$00BBGGRR".
QString ColorToString(TColor color);

// The font sub-object of a control: Font.Name, Font.Size, Font.Style ...
class TFont : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
public:
    enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    explicit TFont(QObject *parent = nullptr);

    QString Name() const { return name_; }
    void SetName(const QString &v);
    int Size() const { return size_; }
    void SetSize(int v);
    int Height() const;
    void SetHeight(int v);
    int Color() const { return color_; }
    void SetColor(int v);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles v);
    int Charset() const { return charset_; }
    void SetCharset(int v) { charset_ = v; }

    bool IsDefault() const { return !changed_; }
    QFont ToQFont(const QFont &base) const;
    void Assign(const TFont &other);

signals:
    void Changed();

private:
    void Touch();
    QString name_;
    int size_ = 0; // points; 0: the platform's default
    int color_ = clWindowText;
    TFontStyles style_;
    int charset_ = 1;
    bool changed_ = false;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)
