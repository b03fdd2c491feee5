// The security editor "FormSecurity" ("Security levels"): the access levels of the controls,
// set by pointing at the controls themselves. A list of the bound windows and a grid of the
// chosen window's items ("Name", "Hint", "Value", "Level", "Visibility"). The chosen window is
// shown; the chosen row's control is enabled and shown for the while and pointed at by a small
// red marker "->" that stays on top. Every change is written to the security file at once; a
// lowered level lowers the bound containers of the control that stood above it.
#pragma once

#include <QPointer>

#include "security/qsecurity.h"
#include "security/securitycontrol.h"
#include "security/securityforform.h"
#include "toolkit/form.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;
class TFormUsers;
class TqParam;

class TFormSecurity : public TForm
{
    Q_OBJECT

public:
    enum TColumn { colName, colHint, colValue, colLevel, colVisibility };

    explicit TFormSecurity(QObject *owner = nullptr);
    ~TFormSecurity() override;

    void SetSecurity(TSecurityControl *security);
    TSecurityControl *Security() const { return security_; }

    // Fills the window list from the bindings of the security control.
    void Populate();
    QStringList WindowNames() const;
    // Chooses a bound window by name: shows it and lists its items.
    bool SelectWindow(const QString &name);
    TSecurityForForm *SelectedBinding() const { return binding_; }
    // Chooses the row of a control of the chosen window.
    bool SelectControl(const QString &name);
    TqSecurity *SelectedItem() const;
    QTableWidget *Grid() const { return grid_; }
    QLabel *Marker() const { return marker_; }

    // The keypad for the level or the visibility of the chosen row; written at once.
    bool EditLevel();
    bool EditVisibility();
    // Sets the chosen row's level (and lowers containers) or visibility; written at once.
    void SetLevel(int level);
    void SetVisibility(int visibility);
    // A digit typed with "Quick Level" or "Quick Visibility" checked.
    bool TypeDigit(int digit);
    void SetQuickLevel(bool on);
    void SetQuickVisibility(bool on);

    // "&Test level": the level all windows are shown for (-1: off).
    void SetTestLevel(int level);
    TqParam *TestLevelParam() const { return testLevel_; }

    // "&Find": the editor hides and the next mouse press picks the window and control under it.
    void StartFind();
    bool Finding() const { return finding_; }
    // What a press at this global point picks (also used by tests).
    bool FindAt(const QPoint &globalPos);

    // "Save all".
    bool SaveAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetFinding(bool on);
    void FillGrid();
    void ShowRow(int row);
    void RowChanged(int row);
    void ReleaseRow();
    void PlaceMarker();
    void Written(const QList<TqSecurity *> &items);
    void FollowActiveWindow();
    TqSecurity *ItemAtRow(int row) const;

    QPointer<TSecurityControl> security_;
    QPointer<TSecurityForForm> binding_;
    QPointer<QWidget> shownWindow_;
    bool shownWindowWasVisible_ = false;
    QPointer<TqSecurity> highlighted_;
    QListWidget *windows_ = nullptr;
    QTableWidget *grid_ = nullptr;
    QCheckBox *quickLevel_ = nullptr;
    QCheckBox *quickVisibility_ = nullptr;
    TqParam *testLevel_ = nullptr;
    QLabel *marker_ = nullptr;
    bool finding_ = false;
    bool filling_ = false;
};

// Shows the security editor of the users window (one, made on first use).
TFormSecurity *ShowFormSecurity(TFormUsers *users, bool modal);
