// TSavePos: keeps the place and size of the window that owns it, in section "Pos" under the
// window's name ("FormErrorOpt=215,120,288,300"). A restored window is kept on the screen.
#pragma once

#include "settings/inisave.h"
#include "toolkit/form.h"

#include <QPointer>
#include <QSize>

class TSavePos : public TNonVisual
{
    Q_OBJECT
    Q_PROPERTY(TIniSave *Ini READ Ini)
    Q_PROPERTY(bool NoPos READ NoPos WRITE SetNoPos)
    Q_PROPERTY(bool NoSize READ NoSize WRITE SetNoSize)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)

public:
    explicit TSavePos(QObject *owner = nullptr);
    ~TSavePos() override;

    TIniSave *Ini() const { return ini_; }
    bool NoPos() const { return noPos_; }
    void SetNoPos(bool on) { noPos_ = on; }
    bool NoSize() const { return noSize_; }
    void SetNoSize(bool on) { noSize_ = on; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    // The window whose place is kept: the owner, when it is a window, once built.
    TForm *Target() const { return target_; }

    // "Left,Top,Width,Height" of the window; empty without one.
    QString AsString() const;
    // Empty or unreadable fields keep the window's value; the result stays on the screen.
    void SetAsString(const QString &value);
    void Loaded() override;

    // The screen the window is kept on; by default the primary screen's size.
    static QSize ScreenSize();

private:
    TIniSave *ini_;
    QPointer<TForm> target_;
    bool noPos_ = false;
    bool noSize_ = false;
    bool enabled_ = true;
};
