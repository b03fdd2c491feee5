// A sandbox for settings tests: a temporary program folder with a fake program "q7100", a
// separate current folder, the registry stand-in in the sandbox, a fresh settings store and
// scripted prompts (a write error dialog must be expected by the test).
#pragma once

#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "toolkit/prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class SettingsSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        oldCwd_ = QDir::currentPath();
        oldRegistry_ = qgetenv("ILVO_REGISTRY_DIR");
        QDir(tmp_.path()).mkpath(QStringLiteral("prog"));
        QDir(tmp_.path()).mkpath(QStringLiteral("cwd"));
        qputenv("ILVO_REGISTRY_DIR", Path(QStringLiteral("registry")).toLocal8Bit());
        SetProgramFilePath(ProgDir() + QStringLiteral("q7100"));
        QDir::setCurrent(Cwd());
        ResetIniReadOrder();
        prompts_ = std::make_unique<TScopedPrompts>();
    }

    void TearDown() override
    {
        ResetIniReadOrder();
        prompts_.reset();
        QDir::setCurrent(oldCwd_);
        SetProgramFilePath(QString());
        if (oldRegistry_.isNull())
            qunsetenv("ILVO_REGISTRY_DIR");
        else
            qputenv("ILVO_REGISTRY_DIR", oldRegistry_);
    }

    QString Path(const QString &relative) const { return tmp_.path() + QLatin1Char('/') + relative; }
    QString ProgDir() const { return Path(QStringLiteral("prog/")); }
    QString Cwd() const { return Path(QStringLiteral("cwd")); }
    QString ProgIni() const { return ProgDir() + QStringLiteral("q7100.ini"); }

    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    static QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString IniValue(const QString &path, const QString &section, const QString &ident,
                            const QString &def = QStringLiteral("<none>"))
    {
        TIniFile ini;
        ini.LoadFromFile(path);
        return ini.ReadString(section, ident, def);
    }

    // The process-wide store, started as the program starts it.
    TIniReadOrder &Store() { return IniReadOrder(); }
    TScriptedPrompts &Prompts() { return **prompts_; }

    QTemporaryDir tmp_;
    std::unique_ptr<TScopedPrompts> prompts_;
    QString oldCwd_;
    QByteArray oldRegistry_;
};

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
