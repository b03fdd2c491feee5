// Inputs built to make the readers slow: macro variables that explode, a type file of wide
// ranges, a list that includes itself, deep nestings of filters and layout texts. Prints the
// milliseconds each input takes to read (median of a few rounds) and what came of it.
#include "stats.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "params/paramlist.h"
#include "params/typetext.h"
#include "settings/inifile.h"
#include "settings/inireadorder.h"
#include "tables/filterexpr.h"
#include "toolkit/layoutreader.h"

namespace {

// Five rounds keep one slow outlier from setting the figure, since Median takes the middle one.
constexpr int kRounds = 5;

// Runs `work` kRounds times; prints the median time with the note the last run gave.
void Time(const char *what, qsizetype inputBytes, const std::function<QString()> &work)
{
    std::vector<double> ms;
    QString note;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Every round is timed, but only the last round's note is kept and printed, cut to 90
        // characters.
        note = work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("%-44s %8lld bytes %10.3f ms  %s\n", what, static_cast<long long>(inputBytes), Median(ms),
                qPrintable(note.left(90)));
}

QString Repeat(const QString &s, int n) { return s.repeated(n); }

// A settings file whose variables explode: a short name that starts the others, and names
// that each give the next twice. `levels` sets its size.
QByteArray MacroFile(int levels)
{
    // Each variable %Vari i is defined as four references to %Vari i+1, two on each side of a
    // semicolon, so a full expansion of %Vari0 with 12 levels would hold 4^12 copies of the last
    // name.
    QByteArray text = "[IniReadOrderVars]\n";
    for (int i = 0; i < levels; ++i)
        text += QStringLiteral("%Vari%1=%Vari%2%Vari%2;%Vari%2%Vari%2\n").arg(i).arg(i + 1).toLatin1();
    // %Vari is a prefix of every other name, and its value starts with %Vari0, the top of the
    // chain.
    text += "%Vari=%Vari0x\n";
    return text;
}

void TimeMacroFile(const char *what, const QByteArray &file)
{
    TIniFile ini;
    ini.LoadFromText(QString::fromLatin1(file));
    TqMacroVarList vars;
    // The variables are set once, outside the timed work, so only Expand is measured.
    for (const auto &pair : ini.ReadSectionValues(QStringLiteral("IniReadOrderVars")))
        vars.SetVar(pair.first, pair.second);
    Time(what, file.size(), [&] {
        const QString out = vars.Expand(QStringLiteral("%Vari0"));
        return QStringLiteral("%1 chars; %2").arg(out.size()).arg(vars.LastExpandError());
    });
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Fails if the file cannot be opened or if fewer bytes than given are written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%-44s %14s %13s  %s\n", "input", "size", "median", "result");

    TimeMacroFile("macro file, small (expand one read order)", MacroFile(12));
    TimeMacroFile("macro file, ~30 KB (expand one read order)", MacroFile(700));

    QTemporaryDir dir;
    {
        QByteArray type = "[Params]\n";
        for (int g = 0; g < 150; ++g)
            type += QStringLiteral("name%1=g%1_\nRange%1=-99999\n").arg(g).toLatin1();
        type += "[g0_5]\nt=D\n";
        const QString typePath = dir.path() + QStringLiteral("/wide.ini");
        const QString cachePath = dir.path() + QStringLiteral("/wide.ktr");
        Write(typePath, type);
        Time("type file, 150 groups of Range=-99999", type.size(), [&] {
            // Removing the cache before each round makes every Load read the type file rather than
            // a cached copy.
            QFile::remove(cachePath); // from the type file each time
            TParamList list;
            QString message;
            list.Load(typePath, QString(), message);
            return QStringLiteral("%1 parameters; %2").arg(list.Count()).arg(message);
        });
    }
    {
        // The option entry of [p] refers to [p] itself ten times.
        const QString text = QStringLiteral("[p]\nt=L\nr=0\n0=[p]0,0,0,0,0,0,0,0,0,0\n");
        TIniFile type;
        type.LoadFromText(text);
        Time("list including itself ten times a level", text.size(), [&] {
            return QStringLiteral("%1 options").arg(OptionTexts(type, QStringLiteral("p"), QStringLiteral("0")).size());
        });
        QString fan;
        // Sections s0 to s8 each refer ten times to the next, and s9 is never defined, so
        // following every reference from s0 would reach 10^9 entries at the ninth level.
        for (int level = 0; level < 9; ++level)
            fan += QStringLiteral("[s%1]\n0=[s%2]0,0,0,0,0,0,0,0,0,0\n").arg(level).arg(level + 1);
        TIniFile fanType;
        fanType.LoadFromText(fan);
        Time("lists including the next ten times, 9 deep", fan.size(), [&] {
            return QStringLiteral("%1 options").arg(OptionTexts(fanType, QStringLiteral("s0"), QStringLiteral("0")).size());
        });
    }
    {
        const TFieldDefs fields = {TFieldDef::Of("Prod", TFieldType::Integer)};
        auto filter = [&](const char *what, const QString &text) {
            // The size is given in bytes of the UTF-16 text, two per character.
            Time(what, text.size() * 2, [&] {
                TFilterExpr f;
                QString error;
                const bool ok = f.Compile(text, fields, {}, &error);
                // A failed compile reports the last 60 characters of its error as the note.
                return ok ? QStringLiteral("compiled") : error.right(60);
            });
        };
        filter("filter, 2,300 nested brackets", Repeat("(", 2300) + "Prod=1" + Repeat(")", 2300));
        filter("filter, 20,000 \"not\"", Repeat("not ", 20000) + "Prod=1");
        // "Prod=7 or " is ten characters, so this input is 1,000,006 characters long.
        filter("filter, 100,000 terms joined by \"or\"", Repeat("Prod=7 or ", 100000) + "Prod=1");
    }
    {
        const QString text = "object A: TPanel\n  Items = " + Repeat("(", 1600) + Repeat(")", 1600) + "\nend\n";
        Time("layout text, 1,600 nested \"(\"", text.size(), [&] {
            // A layout that cannot be read throws TLayoutError, and its text becomes the note
            // instead.
            try {
                ParseLayout(text);
                return QStringLiteral("read");
            } catch (const TLayoutError &e) {
                return e.Text();
            }
        });
    }
    return 0;
}
