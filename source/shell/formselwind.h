// The window selector: lists the windows of the screen by caption and brings the chosen one
// up, or closes it.
#pragma once

#include <QList>
#include <QPointer>

#include "toolkit/form.h"

class TFormSelWind : public TForm
{
    Q_OBJECT
public:
    explicit TFormSelWind(QObject *owner = nullptr);

    // Fills the list: every window of the program except this one and disabled ones; only
    // visible windows unless "All" is ticked.
    void FillList();
    QStringList Captions() const;
    // Brings the window with the chosen caption up (normal state, shown, focused).
    bool BringUp(const QString &caption);

public slots:
    void ListWindowsClick(QObject *Sender);
    void ListWindowsDblClick(QObject *Sender);
    void ButtonOKClick(QObject *Sender);
    void ButtonShowClick(QObject *Sender);
    void ButtonCloseClick(QObject *Sender);
    void CheckAllClick(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<QPointer<TForm>> windows_;
};
