// A settings sandbox with a small inverter-like type file in the program's folder: groups in
// [Params] and in sections of their own, every kind of parameter, and a value file.
#pragma once

#include <QDateTime>
#include <QFile>

#include "qcomp/settings/settingsfixture.h"

class ParamSandbox : public SettingsSandbox
{
protected:
    static constexpr const char *kTypeFile = R"([Params]
Model=Drive X1
name0=b1-
Range0=1-3
fill0=0
len0=2
name1=C
Range1=5
[name0]
name=d
Range=1,3-4
base=100
[b1-01]
t=D
cn=Ref
n=Frequency reference
f=50
m=0.01
u=Hz
r=0-400
h=Speed of the line motor
[b1-02]
t=L
n=Run source
f=1
r=0-2
0=Operator
1=Terminals
2=(S) Serial line
[b1-03]
t=B
n=Options
r=0-1
0=Jog|off|on
1=[Common]1-2
[Common]
1=Reverse|no|yes
2=Brake|off|on
[C5]
t=E
n=Torque limit
f=-10
m=1
i=7
[d1]
t=DR
n=Output current
m=0.1
[d3]
t=DO
n=Run hours
[d4]
t=D
f=0.0001234567
m=0.0001
des=2
)";

    QString TypePath() const { return ProgDir() + QStringLiteral("drive.ini"); }
    QString ValuePath() const { return ProgDir() + QStringLiteral("drivevalues.ini"); }
    QString CachePath() const { return ProgDir() + QStringLiteral("drive.ktr"); }

    void WriteType(const QByteArray &text = QByteArray(kTypeFile)) { WriteFile(TypePath(), text); }

    // Moves a file's modification time, as a copy or an edit an hour later would.
    static void Touch(const QString &path, int seconds)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime t = QFileInfo(path).lastModified().addSecs(seconds);
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
};
