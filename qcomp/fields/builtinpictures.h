// The pictures built into the program, drawn at run time and found by upper-case name: the
// standard button face "NAPITS", the lamp "GENERICLED" and the symbols of the touch buttons.
// Button pictures hold four glyphs side by side (up, disabled, down, held down) on a
// transparent ground; the lamp is one opaque picture whose olive pixels stand for the parent's
// colour and whose maroon pixels in the light square are painted in the lamp's colour.
#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>

class TCommError;

inline const QString kPictureStandard = QStringLiteral("NAPITS");
inline const QString kPictureLed = QStringLiteral("GENERICLED");

// The symbols for touch buttons: arrows, run, single step, pause, stop, cut, press, run out.
inline const QStringList kButtonPictures{
    QStringLiteral("LEFT"),  QStringLiteral("RIGHT"), QStringLiteral("UP"),    QStringLiteral("DOWN"),
    QStringLiteral("PLAY"),  QStringLiteral("STEP"),  QStringLiteral("PAUSE"), QStringLiteral("STOP"),
    QStringLiteral("CUT"),   QStringLiteral("PRESS"), QStringLiteral("RUNOUT"),
};

// Every built-in name: the standard face, the lamp and the button symbols.
QStringList BuiltinPictureNames();
// The picture of that name (compared in upper case); a null image when there is none.
QImage BuiltinPicture(const QString &name);

// The lamp picture's light: the square whose maroon pixels take the lamp's colour.
inline constexpr QRect kLedLightSquare{5, 5, 6, 6}; // (5,5) to (10,10)
// The lamp picture as shown: olive pixels in `parent`, maroon pixels of the light square in
// `lamp`, the rest as drawn.
QImage PaintLed(const QImage &picture, const QColor &parent, const QColor &lamp);

// Where picture buttons and lamps report what they could not read ("bl"), and the name a line
// gives the component: "Window.Component".
TCommError *ButtonsAndLampsErrorType();
QString ComponentLogName(const QObject *component);
