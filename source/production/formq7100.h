// The main window: runs production. At this stage it holds the line status with its status
// bar, the STOP button, the user button and the function tabs with their tab check boxes; the
// production cycle fills it in.
#pragma once

#include <QList>
#include <QPointer>

#include "production/qstatus.h"
#include "toolkit/form.h"

class TCheckBox;
class TPageControl;
class TStatusBar;

class TFormQ7100 : public TForm
{
    Q_OBJECT
    Q_PROPERTY(QObject *Status READ StatusObject)

public:
    // Private message: switch the function tabs to the page in wParam.
    static constexpr int WM_TAB_SWITCH = 0x400 + 0x101;

    explicit TFormQ7100(QObject *owner = nullptr);
    ~TFormQ7100() override;

    TqStatus *Status() const { return status_; }
    QObject *StatusObject() const { return status_; }
    TStatusBar *StatusBar() const;
    TPageControl *Tabs() const;
    int *WaitMask() { return &waitMask_; }
    bool LineIdle() const { return !status_ || status_->Main() == TqStatus::runStop; }

    // Stops every motion and the line; starts the program event "StopRun".
    void StopLine(bool hydraulicsToo = true);
    // Saves the order state to the settings file (the production cycle fills it in).
    void SaveOrderState();

    // The shell makes one hidden check box per function tab ("cb" + the tab's name), tag =
    // the tab's index, checked exactly when its tab is active. A program that checks a box
    // switches to its tab.
    void CreateTabCheckBoxes();
    QList<TCheckBox *> TabCheckBoxes() const;

    // The current user's nick name on the user button and the status bar.
    void ShowUser(const QString &nick);

signals:
    // The operator asked for a change of user (the user button or the status bar's user panel).
    void ChangeUserRequested();

public slots:
    void ButtonStopClick(QObject *Sender);
    void ButtonUserClick(QObject *Sender);
    void TabbedNotebookToimintoChange(QObject *Sender);

protected:
    void Loaded() override;

private:
    void SyncTabCheckBoxes();

    TqStatus *status_ = nullptr;
    int waitMask_ = 0;
    QList<QPointer<TCheckBox>> tabBoxes_;
    bool syncing_ = false;
};
