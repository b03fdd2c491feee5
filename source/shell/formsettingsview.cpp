/*
 * Builds a plain-text report in the MemoSettings memo: the program path, the working folder, the
 * store's ini file, the entries that read order "U" expands to, and then the text of each entry's
 * ini file. Reload rebuilds the report.
 */
#include "formsettingsview.h"

#include <QDir>
#include <QFileInfo>

#include "platform/textfile.h"
#include "settings/inireadorder.h"
#include "toolkit/memo.h"

TFormSettingsView::TFormSettingsView(QObject *owner) : TForm(owner) {}

void TFormSettingsView::ShowSettings()
{
    auto *memo = qobject_cast<TMemo *>(FindComponent(this, QStringLiteral("MemoSettings")));
    if (!memo)
        return;
    TIniReadOrder &store = IniReadOrder();
    QStringList lines;
    lines << tr("Program: %1").arg(ProgramFilePath());
    lines << tr("Working folder: %1").arg(QDir::currentPath());
    lines << tr("Store settings file: %1").arg(IniName(QStringLiteral("qini.ini")));
    lines << tr("Default read order U expands to:");
    const QString expanded = store.Vars()->Expand(QStringLiteral("U"));
    for (const QString &entry : expanded.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        lines << QStringLiteral("    ") + entry;
    // The empty line separates the list of entries from the file contents.
    lines << QString();
    // The contents of every ini file of the read order, as the program reads it.
    for (const QString &entry : expanded.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The location is the part of an entry before its first '|': an entry "A|B" looks up "A".
        const QString location = entry.section(QLatin1Char('|'), 0, 0).trimmed();
        // A location with "HK" within its first two characters, or as its second and third
        // characters, gets no file lookup and no section.
        if (location.mid(0, 2).contains(QLatin1String("HK")) || location.mid(1, 2) == QLatin1String("HK"))
            continue;
        const QString file = IniName(location, QStringLiteral(".ini"));
        QString text;
        // Backslashes become '/' before the file system sees the path; the header still shows the
        // name as IniName gave it.
        if (!QFileInfo::exists(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/')))) {
            lines << tr("== %1 (not there yet)").arg(file);
            continue;
        }
        lines << QStringLiteral("== %1").arg(file);
        QString error;
        if (ReadTextFile(QString(file).replace(QLatin1Char('\\'), QLatin1Char('/')), &text, &error))
            lines << text.split(QLatin1Char('\n'));
        else
            lines << error;
    }
    memo->SetLines(lines);
}

void TFormSettingsView::ButtonReloadClick(QObject *)
{
    ShowSettings();
}
