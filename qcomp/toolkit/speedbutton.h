// TSpeedButton: a button that can stay down. GroupIndex 0 is a plain push button; buttons of
// one group index above 0 on the same parent are exclusive (pressing one releases the others),
// and with AllowAllUp a click on a button that is down releases it. A click (by the mouse, a
// finger or a program) changes Down first and then tells OnClick, so the handler reads the new
// state. OnMouseDown and OnMouseUp tell the press and the release as they happen.
#pragma once

#include "control.h"

class QPushButton;

class TSpeedButton : public TControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(bool Flat MEMBER flat_)
    Q_PROPERTY(QString GlyphText READ GlyphText WRITE SetGlyphText)

public:
    explicit TSpeedButton(QObject *owner = nullptr);

    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int g) { groupIndex_ = g; }
    bool Down() const { return down_; }
    // Sets the state without a click; a button put down releases the others of its group.
    void SetDown(bool down);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v) { allowAllUp_ = v; }
    // A symbol drawn in place of a picture (an arrow ...), with the caption beside it.
    QString GlyphText() const { return glyph_; }
    void SetGlyphText(const QString &g);
    // Whether the mouse (or a finger) holds the button now.
    bool Pressed() const { return pressed_; }

    void Click() override;
    // The press and the release as a finger makes them (tests and program-bound controls).
    void MouseDown();
    void MouseUp();
    QPushButton *Button() const { return button_; }

signals:
    void OnMouseDown(QObject *Sender);
    void OnMouseUp(QObject *Sender);

protected:
    void CaptionChanged() override;

private:
    void ShowState();
    void ReleaseOthers();

    QPushButton *button_;
    int groupIndex_ = 0;
    bool down_ = false;
    bool allowAllUp_ = false;
    bool flat_ = false;
    bool pressed_ = false;
    QString glyph_;
};
