// TqProgButton: a picture button whose press and release start logic programs: event 1 "Mouse
// down, button down" or 3 "Mouse down, follows up" at the press (by the state before it), 0
// "Mouse up, button up" or 2 "Mouse up, stays down" at the release (by the state after it), and
// the new state (0 or 1) when anything else changes it. Its down state is kept in the settings
// by its own Ini object (AutoSave off when made; with it on, saved at each release that changed
// it); after the window is read the saved state comes back and the program of that state runs
// once.
#pragma once

#include <QPointer>

#include "fields/qspeedbutton.h"
#include "logic/cmpprog.h"
#include "settings/inisave.h"

class TqProgButton : public TqSpeedButton
{
    Q_OBJECT
    Q_PROPERTY(TCmpProg *Progs READ Progs)
    Q_PROPERTY(TIniSave *Ini READ StateIni)
    Q_PROPERTY(QString AsString READ AsString WRITE SetAsString STORED false)
    Q_PROPERTY(QObject *LinkComponent READ LinkComponent WRITE SetLinkComponent)

public:
    explicit TqProgButton(QObject *owner = nullptr);
    ~TqProgButton() override;

    TCmpProg *Progs() const { return progs_; }
    TIniSave *StateIni() const { return stateIni_; }
    // "0" or "1". Writing a number above 99 sets the state to the number less 100 quietly (no
    // program runs); any other number sets it and runs the program of the new state.
    QString AsString() const;
    void SetAsString(const QString &text);
    // Another component whose value this button stands for (the service window reads it).
    QObject *LinkComponent() const { return link_.data(); }
    void SetLinkComponent(QObject *c) { link_ = c; }

    void Loaded() override;

protected:
    void MousePressed() override;
    void MouseReleased() override;
    void DownChanged() override;

private:
    TCmpProg *progs_;
    TIniSave *stateIni_;
    QPointer<QObject> link_;
    bool pressing_ = false; // a press is held: its release runs the event, not the toggle
    bool quiet_ = false;    // a state change that runs nothing (quiet AsString, loading)
};
