// Loading and saving 1,000 ini-bound values through their read orders. Shows that a settings
// file is read once for all values that live in it (not once per value), what a write of one
// changed value costs (one rewrite of the file) and what a window-wide save costs (one
// rewrite per file).
#include "settings/editini.h"
#include "settings/inireadorder.h"
#include "settings/iniwalk.h"
#include "toolkit/form.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Ten windows of 100 values give the 1,000 values, and the settings file gets one section per
// window.
constexpr int kWindows = 10;
constexpr int kPerWindow = 100;
constexpr int kValues = kWindows * kPerWindow;

struct Counts
{
    int sources = 0, loads = 0, writes = 0;
};

// Sums the running read and write counters over every source the read order holds; Report turns
// these totals into per-step differences.
Counts SourceCounts()
{
    Counts c;
    for (TqCustomIniFile *source : IniReadOrder().Sources().Sources()) {
        ++c.sources;
        c.loads += source->Loads();
        c.writes += source->Writes();
    }
    return c;
}

// Each window is FormBench<w> and each edit EditIniValue<i>; the text is set while csLoading is
// on, before LoadAll calls Loaded on it.
std::vector<std::unique_ptr<TForm>> BuildWindows()
{
    std::vector<std::unique_ptr<TForm>> windows;
    for (int w = 0; w < kWindows; ++w) {
        auto form = std::make_unique<TForm>();
        form->SetName(QStringLiteral("FormBench%1").arg(w));
        for (int i = 0; i < kPerWindow; ++i) {
            auto *edit = new TEditIni(form.get());
            edit->SetName(QStringLiteral("EditIniValue%1").arg(i));
            edit->SetComponentState(csLoading, true);
            edit->SetText(QStringLiteral("designed"));
        }
        windows.push_back(std::move(form));
    }
    return windows;
}

void LoadAll(const std::vector<std::unique_ptr<TForm>> &windows)
{
    for (const auto &form : windows)
        for (QObject *o : form->OwnedComponents())
            AsComponent(o)->Loaded();
}

// Prints a step's time and the file reads and writes it made (since the previous report).
void Report(const char *what, qint64 ns, int per, const Counts &c)
{
    // Kept between calls: the counts of the previous report, so each line prints only its own
    // step's reads and writes.
    static Counts before;
    // Counts below the previous ones mean the store was replaced, as by ResetIniReadOrder, so
    // differences start from zero again; e.g. 10 reads before and 1 now prints 1, not -9.
    if (c.sources < before.sources || c.loads < before.loads)
        before = Counts{};
    // The time per value divides by per, e.g. a 50 ms step over 10,000 reads prints 5 us per
    // value.
    std::printf("%-44s %9.2f ms %9.2f us/value   sources %d, file reads %4d, file writes %4d\n", what,
                double(ns) / 1e6, double(ns) / 1e3 / per, c.sources, c.loads - before.loads, c.writes - before.writes);
    before = c;
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a platform plugin; offscreen runs without a display unless the caller chose
    // one.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("ILVO_REGISTRY_DIR", (dir.path() + QStringLiteral("/registry")).toLocal8Bit());
    // The program path prog/q7100 inside the temporary directory; the settings file below is
    // written beside it.
    QDir(dir.path()).mkpath(QStringLiteral("prog"));
    SetProgramFilePath(dir.path() + QStringLiteral("/prog/q7100"));
    QDir::setCurrent(dir.path());
    const QString ini = dir.path() + QStringLiteral("/prog/q7100.ini");

    {
        QFile f(ini);
        f.open(QIODevice::WriteOnly);
        // Window 3, edit 7 gets Value7=3007.5 in section [FormBench3-Params].
        for (int w = 0; w < kWindows; ++w) {
            f.write(QStringLiteral("[FormBench%1-Params]\n").arg(w).toUtf8());
            for (int i = 0; i < kPerWindow; ++i)
                f.write(QStringLiteral("Value%1=%2.5\n").arg(i).arg(w * 1000 + i).toUtf8());
        }
    }
    std::printf("%d ini-bound values in %d windows, one settings file of %lld bytes\n\n", kValues, kWindows,
                QFile(ini).size());

    QElapsedTimer t;
    t.start();
    // Parsed outside the read order as the baseline, so no source is touched and the counts are
    // empty.
    TIniFile parsed;
    parsed.LoadFromFile(ini);
    Report("parse the file once (TIniFile)", t.nsecsElapsed(), kValues, Counts{});

    auto windows = BuildWindows();
    // Reset after the windows exist and before the timing, so the first load starts on a fresh
    // store.
    ResetIniReadOrder();
    t.restart();
    LoadAll(windows);
    Report("load all values (fresh store, first use)", t.nsecsElapsed(), kValues, SourceCounts());

    t.restart();
    for (int round = 0; round < 10; ++round)
        for (const auto &form : windows)
            for (QObject *o : form->OwnedComponents())
                static_cast<TEditIni *>(o)->Ini()->ReadFromIni();
    Report("read all values again, 10 rounds", t.nsecsElapsed(), 10 * kValues, SourceCounts());

    t.restart();
    // Auto-save is still on here, so each SetText writes its value as it is set.
    for (const auto &form : windows)
        for (QObject *o : form->OwnedComponents())
            static_cast<TEditIni *>(o)->SetText(QStringLiteral("changed"));
    Report("change each value (saved at once, each)", t.nsecsElapsed(), kValues, SourceCounts());

    for (const auto &form : windows)
        for (QObject *o : form->OwnedComponents()) {
            auto *edit = static_cast<TEditIni *>(o);
            // With auto-save off the new text stays in memory until IniSaveAll writes each
            // window's values in the timed step.
            edit->Ini()->SetAutoSave(false);
            edit->SetText(QStringLiteral("again"));
        }
    t.restart();
    for (const auto &form : windows)
        IniSaveAll(form.get());
    Report("save all, window by window (batched)", t.nsecsElapsed(), kValues, SourceCounts());

    // Auto-save stays off from the step above, so these changes wait for WriteToIni.
    for (const auto &form : windows)
        for (QObject *o : form->OwnedComponents())
            static_cast<TEditIni *>(o)->SetText(QStringLiteral("third"));
    t.restart();
    // BeginUpdate and EndUpdate bracket all 1,000 WriteToIni calls; the report shows how many file
    // writes the batch made.
    IniReadOrder().BeginUpdate();
    for (const auto &form : windows)
        for (QObject *o : form->OwnedComponents())
            static_cast<TEditIni *>(o)->Ini()->WriteToIni();
    IniReadOrder().EndUpdate();
    Report("write all in one batch", t.nsecsElapsed(), kValues, SourceCounts());

    windows.clear();
    ResetIniReadOrder();
    return 0;
}
