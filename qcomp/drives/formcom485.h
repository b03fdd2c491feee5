// TFormCom485: the "485 comm parameters" window of one RS-485 line. Its fields are parameter
// fields, check boxes and boxes saved in the settings (section "<window name>-Params"); OK
// takes them into the port and opens it, Cancel closes the window.
#pragma once

#include <QHash>

#include "drives/com485.h"
#include "toolkit/form.h"

class TqParam;
class TCheckBoxIni;
class TComboBoxIni;
class TLabel;

class TFormCom485 : public TForm
{
    Q_OBJECT

public:
    // `name` is the window's component name ("Com485", "Com485_2" for the second line).
    TFormCom485(TCom485 *port, const QString &name, QObject *owner = nullptr);

    // The settings the fields hold now.
    TCom485Settings FieldSettings() const;
    // Fields into the port (the port reopens when open and its port or rate changed).
    void Apply();
    // A port number given on the command line: set on the field and stored.
    void SetPortNumber(int port);
    // OK: the settings into the port and open it; the window closes.
    bool OkClick();
    void CancelClick();

private:
    TqParam *Param(const char *name, const QString &caption, double value, double max, int row);
    TCheckBoxIni *Check(const char *name, const QString &caption, int row);
    TComboBoxIni *Combo(const char *name, const QString &caption, const QStringList &items, const QString &def, int row);
    void ShowDevice();

    TCom485 *port_;
    QString section_;
    QHash<QString, TqParam *> params_;
    QHash<QString, TCheckBoxIni *> checks_;
    QHash<QString, TComboBoxIni *> combos_;
    TLabel *device_ = nullptr;
};
