// A batch of 100 sheets of 1500 mm on the simulated line, the whole program started as a
// process on a copy of the demo site ("Fast simu" on, the strip positioned, not put at its
// goals) and driven through its test control channel. Prints the sheets per minute beside the
// bound that the simulated line's top speed, ramps and blade strokes allow, and where each
// sheet's time goes:
//   - while the line inverter runs, from its commanded frequency sampled through the channel:
//     top speed (the ramps inside), slow approach, backing, and the time the motor turns while
//     the simulated strip does not move;
//   - while it stands, from the program's own "ld" log lines (clock to 0.1 ms):
//       start  "Event: OnStartRun" -> "Line goal"         the site's program hop, the next goal
//       cut    "Event: Cut"        -> "Event: CutLiftUp"  blade down, "CutDone", the booking
//       lift   "Event: CutLiftUp"  -> "Cut up"            blade up, "CutIsUp"
//       next   "Cut up"            -> "Event: OnStartRun" the cycle deciding to go on
//     and the rest of the standing time: the positioning's stop window and its ticks.
// Every fixed poll period met on the way is named with where its cost shows. Prints figures;
// asserts nothing. Usage: bench_production_run [sheets] (default 100).
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <vector>

#include "settings/inifile.h"
#include "tables/memtable.h"

namespace {

constexpr double kLen = 1500.0;
const QString kOrder = QStringLiteral("1001");
constexpr int kLine = 2;

QString SiteDir()
{
    const QString env = qEnvironmentVariable("ILVO_SOURCE_DIR");
    if (!env.isEmpty())
        return env + QStringLiteral("/site");
    return QFileInfo(QStringLiteral(__FILE__)).dir().absoluteFilePath(QStringLiteral("../site"));
}

bool CopyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(file, target))
            return false;
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    }
    return true;
}

class Program
{
public:
    explicit Program(const QString &dir) : dir_(dir) {}
    ~Program()
    {
        if (p_.state() != QProcess::NotRunning) {
            ::kill(pid_t(p_.processId()), SIGKILL);
            p_.waitForFinished(10000);
        }
    }
    bool Start()
    {
        const QString channel = dir_ + QStringLiteral("/control.sock");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ILVO_REGISTRY_DIR"), dir_ + QStringLiteral("/registry"));
        p_.setProcessEnvironment(env);
        p_.setProcessChannelMode(QProcess::MergedChannels);
        p_.start(dir_ + QStringLiteral("/q7100"), {QStringLiteral("--test-control"), channel});
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("q7100: test control on") && t.elapsed() < 60000 && p_.state() != QProcess::NotRunning) {
            p_.waitForReadyRead(200);
            out += p_.readAll();
        }
        if (!out.contains("q7100: test control on")) {
            std::fprintf(stderr, "program did not start:\n%s\n", out.constData());
            return false;
        }
        s_.connectToServer(channel);
        return s_.waitForConnected(10000);
    }
    QString Command(const QString &line)
    {
        s_.write(line.toUtf8() + '\n');
        s_.flush();
        QElapsedTimer t;
        t.start();
        while (!s_.canReadLine() && t.elapsed() < 30000 && s_.state() == QLocalSocket::ConnectedState)
            s_.waitForReadyRead(100);
        p_.readAll();
        return s_.canReadLine() ? QString::fromUtf8(s_.readLine()).trimmed() : QString();
    }
    QString Get(const QString &what)
    {
        const QString a = Command(QStringLiteral("get ") + what);
        return a.startsWith(QLatin1String("ok ")) ? a.mid(3) : QString();
    }
    double Number(const QString &what) { return Get(what).toDouble(); }
    bool WaitUntil(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms || p_.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    int Quit()
    {
        Command(QStringLiteral("quit"));
        p_.waitForFinished(60000);
        return p_.exitCode();
    }

private:
    QString dir_;
    QProcess p_;
    QLocalSocket s_;
};

struct TLogLine
{
    double t; // seconds, unwrapped
    QString kind, text;
};

// The log lines of the kinds asked for; the clock column (seconds modulo 100, 4 decimals)
// unwrapped into one rising time.
std::vector<TLogLine> ReadLog(const QString &path, const QStringList &kinds)
{
    std::vector<TLogLine> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    double base = 0, last = -1;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QStringList cols = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (cols.size() < 4 || !kinds.contains(cols.at(2)))
            continue;
        const double clock = cols.at(0).section(QLatin1Char(' '), -1).toDouble();
        if (last >= 0 && clock + base < last - 50)
            base += 100;
        last = clock + base;
        lines.push_back({last, cols.at(2), cols.mid(3).join(QLatin1Char('\t'))});
    }
    return lines;
}

struct TStats
{
    std::vector<double> v;
    void Add(double x) { v.push_back(x); }
    double Mean() const
    {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0 : s / double(v.size());
    }
    double Quantile(double q) const
    {
        if (v.empty())
            return 0;
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[size_t(std::min<double>(double(s.size() - 1), std::floor(q * double(s.size()))))];
    }
};

// Time of a ramp-top-ramp move of `d` at top speed `v` and acceleration `a` (both ramps at a).
double MoveTime(double d, double v, double a)
{
    if (v <= 0 || a <= 0)
        return 0;
    const double ramps = v * v / a; // distance of both ramps together
    if (d <= ramps)
        return 2 * std::sqrt(d / a);
    return 2 * v / a + (d - ramps) / v;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sheets = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    QTemporaryDir dir;
    if (!dir.isValid() || !CopyTree(SiteDir(), dir.path())) {
        std::fprintf(stderr, "cannot copy the demo site from %s\n", qPrintable(SiteDir()));
        return 1;
    }
    const QString program = dir.filePath(QStringLiteral("q7100"));
    if (!QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/q7100"), program)) {
        std::fprintf(stderr, "no q7100 beside the benchmark\n");
        return 1;
    }
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    // The line in production: `sheets` sheets of 1500 mm, nothing done yet.
    {
        TMemTable lines;
        const QString path = dir.filePath(QStringLiteral("xml/orderln.xml"));
        if (!lines.LoadFromFile(path) || !lines.Locate(QStringLiteral("OrderNr;Nr"), {kOrder, kLine})) {
            std::fprintf(stderr, "no order line %s/%d in the demo site\n", qPrintable(kOrder), kLine);
            return 1;
        }
        lines.Edit();
        lines.SetValue(QStringLiteral("Len"), kLen);
        lines.SetValue(QStringLiteral("Qty"), double(sheets));
        lines.SetValue(QStringLiteral("Done"), 0.0);
        lines.Post();
        lines.SaveToFile(path);
        TIniFile ini(dir.filePath(QStringLiteral("q7100.ini")));
        ini.WriteString(QStringLiteral("Orders"), QStringLiteral("LastLength"), QStringLiteral("1500.0"));
        ini.WriteString(QStringLiteral("Orders"), QStringLiteral("LastQty"), QString::number(sheets));
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("CBFastSimu"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("FSimu"), QStringLiteral("CBSimuJump"), QStringLiteral("0"));
        ini.WriteString(QStringLiteral("FormErrorOpt-Params"), QStringLiteral("Error_ldLog"), QStringLiteral("1"));
        ini.UpdateFile();
    }

    Program p(dir.path());
    if (!p.Start())
        return 1;
    // Hydraulics first: the first press starts them, and they answer after the pump's second.
    p.Command(QStringLiteral("click FormQ7100.ButtonBatchRun"));
    if (!p.WaitUntil([&] { return p.Get(QStringLiteral("FormQ7100.Status.Hydr")) == QLatin1String("True"); }, 30000)
        || !p.WaitUntil([&] { return p.Get(QStringLiteral("FormQ7100.ButtonBatchRun.Down")) == QLatin1String("False"); }, 30000)) {
        std::fprintf(stderr, "the hydraulics did not come on\n");
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    p.Command(QStringLiteral("click FormQ7100.ButtonBatchRun"));
    // The line inverter's commanded frequency, sampled as fast as the channel answers: how long
    // the strip runs at top speed, approaches slowly, backs, or stands.
    // Beside it the motor's speed and the strip's reading: time in which the motor turns while
    // the strip does not move shows where the simulated plant holds the strip.
    std::vector<std::pair<double, double>> freq; // (s, Hz) at each change
    bool error = false, ready = false;
    double lastCheck = -1, lastT = -1, lastReading = 0, lastMove = 0, turningStill = 0;
    const double limit = sheets * 60.0;
    while (true) {
        const double t = wall.nsecsElapsed() / 1e9;
        const QString f = p.Get(QStringLiteral("FSimu.InverterLine.Freq"));
        if (f.isEmpty())
            break; // the program is gone
        const double hz = f.toDouble();
        if (freq.empty() || freq.back().second != hz)
            freq.push_back({t, hz});
        const double motor = p.Number(QStringLiteral("FSimu.sLineLower.Speed"));
        const double reading = p.Number(QStringLiteral("FSimu.EncoderCut.Value"));
        if (reading != lastReading) {
            lastReading = reading;
            lastMove = t;
        } else if (motor != 0 && lastT >= 0 && t - lastMove > 0.05) { // over two motor steps
            turningStill += t - lastT;
        }
        lastT = t;
        if (t - lastCheck >= 0.25) {
            lastCheck = t;
            error = p.Get(QStringLiteral("FormQ7100.NotebookOhjaimet.PageIndex")) == QLatin1String("3");
            ready = p.Get(QStringLiteral("FormQ7100.NBRun.PageIndex")) == QLatin1String("1");
            if (error || ready || t > limit)
                break;
        }
    }
    const double seconds = wall.elapsed() / 1000.0;
    const double done = p.Number(QStringLiteral("FormQ7100.CounterTehtyja.Value"));

    // What the simulated line allows.
    const double topHz = p.Number(QStringLiteral("ParkYas.ParamTopSpeed.Value"));
    const double slowHz = p.Number(QStringLiteral("ParkYas.ParamSlowSpeed.Value"));
    const double slowing = p.Number(QStringLiteral("ParkYas.ParamSlowingDistance.Value"));
    const double stopTime = p.Number(QStringLiteral("ParkYas.ParamStopTime.Value"));
    const double ramp = p.Number(QStringLiteral("FSimu.InverterLine.RampRate"));
    const double mmPerHz = std::fabs(p.Number(QStringLiteral("FSimu.sLineLower.Rpm")) * p.Number(QStringLiteral("FSimu.sLineLower.Ratio"))) * 50.0;
    const double waste = p.Number(QStringLiteral("FormSimuParams.ParamCutWaste.Value"));
    p.Quit();

    std::printf("batch of %d sheets of %.0f mm: %s, %.0f done in %.1f s\n", sheets, kLen,
                ready && !error ? "line ready" : error ? "stopped by an error" : "not finished", done, seconds);
    if (done < 1)
        return 1;
    const double perSheet = seconds / done;
    const double distance = kLen + waste; // the strip front stands the cut's waste before the cutter
    const double v = topHz * mmPerHz, a = ramp * mmPerHz;
    const double motion = ramp > 0 ? MoveTime(distance, v, a) : distance / v;

    // Where the time goes, from the log.
    const auto log = ReadLog(dir.filePath(QStringLiteral("errorlog.txt")), {QStringLiteral("ld")});
    std::map<std::string, TStats> stats;
    double tStart = -1, tGoal = -1, tCut = -1, tLift = -1, tUp = -1;
    int counted = 0;
    for (const TLogLine &l : log) {
        if (l.text == QLatin1String("Event: OnStartRun")) {
            if (tUp >= 0 && tStart >= 0 && tGoal > tStart && tCut > tGoal && tLift > tCut && tUp > tLift) {
                stats["start"].Add(tGoal - tStart);
                stats["position"].Add(tCut - tGoal);
                stats["cut"].Add(tLift - tCut);
                stats["lift"].Add(tUp - tLift);
                stats["next"].Add(l.t - tUp);
                ++counted;
            }
            tStart = l.t;
            tGoal = tCut = tLift = tUp = -1;
        } else if (l.text.startsWith(QLatin1String("Line goal: ")) && tGoal < 0) {
            tGoal = l.t;
        } else if (l.text == QLatin1String("Event: Cut")) {
            tCut = l.t;
        } else if (l.text == QLatin1String("Event: CutLiftUp")) {
            tLift = l.t;
        } else if (l.text == QLatin1String("Cut up")) {
            tUp = l.t;
        }
    }

    // The frequency samples: time at top speed, in the slow approach, backing, and standing
    // (each standing spell between two moves of the batch).
    double atTop = 0, slow = 0, back = 0;
    TStats standing;
    for (size_t i = 0; i + 1 < freq.size(); ++i) {
        const double dt = freq[i + 1].first - freq[i].first, hz = freq[i].second;
        if (hz >= topHz - 0.01)
            atTop += dt;
        else if (hz > 0)
            slow += dt;
        else if (hz < 0)
            back += dt;
        else if (i > 0) // not before the first move
            standing.Add(dt);
    }
    const auto mean = [&](const char *ph) { return stats[ph].Mean(); };
    const double handshakes = mean("start") + mean("cut") + mean("lift") + mean("next");
    const double strokes = 2 * stats["lift"].Quantile(0.0); // blade down and up, each as the lift's fastest
    const double bound = motion + strokes;

    std::printf("\n%.1f sheets per minute, %.3f s a sheet\n", 60.0 / perSheet, perSheet);
    std::printf("bound of the simulated line: %.3f s a sheet, %.1f sheets per minute\n", bound, 60.0 / bound);
    std::printf("  motion %.0f mm (sheet + %.0f mm waste in the cut) at %.0f Hz = %.0f mm/s, ramps %.0f Hz/s = %.0f mm/s2: %.3f s\n",
                distance, waste, topHz, v, ramp, a, motion);
    std::printf("  blade down and up with Fast simu (1 ms ticks), the fastest measured: %.3f s\n", strokes);

    std::printf("\nwhere a sheet's time goes, s a sheet (%d whole sheets from the log)\n", counted);
    std::printf("  the line inverter runs                  %7.3f\n", (atTop + slow + back) / done);
    std::printf("    commanded top speed (ramps inside)    %7.3f  bound for the motion alone %.3f\n", atTop / done, motion);
    std::printf("    slow approach at %4.1f Hz              %7.3f  the last %.0f mm (slowing distance) at %.0f mm/s\n",
                slowHz, slow / done, slowing, slowHz * mmPerHz);
    std::printf("    backing                               %7.3f\n", back / done);
    std::printf("    of these, the motor turns but the\n"
                "    simulated strip does not move         %7.3f\n", turningStill / done);
    std::printf("  the line inverter stands at 0 Hz        %7.3f  (%zu spells, median %.3f, max %.3f)\n",
                standing.Mean() * double(standing.v.size()) / done, standing.v.size(), standing.Quantile(0.5),
                standing.Quantile(1.0));
    std::printf("    stop window and controller ticks      %7.3f  StopTime %.3f s, then the 50 ms tick that sees it\n",
                standing.Mean() * double(standing.v.size()) / done - handshakes, stopTime);
    std::printf("    cut: blade down, CutDone, booking     %7.3f  (median %.3f, max %.3f)\n", mean("cut"),
                stats["cut"].Quantile(0.5), stats["cut"].Quantile(1.0));
    std::printf("      of which the booking, about         %7.3f  (the cut less a stroke)\n", mean("cut") - strokes / 2);
    std::printf("    lift: blade up, CutIsUp               %7.3f\n", mean("lift"));
    std::printf("    the cycle's own work                  %7.3f  OnStartRun's hop and the next goal %.3f, going on %.3f\n",
                mean("start") + mean("next"), mean("start"), mean("next"));

    std::printf("\nfixed poll periods on the way\n");
    std::printf("  50 ms   timer controller of simulated drives (ParkYas): it sets the speed only at its ticks, so the\n"
                "          start, the slow point and the stop are each seen up to a tick late, and the stop window\n"
                "          ends at a tick: in 'stop window and controller ticks' above and in the slow approach\n");
    std::printf("  20 ms   simulated line motor (TsLine): the strip moves in 20 ms steps (%.0f mm at top speed);\n"
                "          the encoder, and so the controller, sees a position at most 20 ms old\n", v * 0.02);
    std::printf("  20 ms   simulated inverter ramp (TsInverter): %.1f Hz a step, each a new speed for the motor;\n"
                "          a motor whose 20 ms step starts afresh at every new speed stands while its inverter\n"
                "          ramps: the 'motor turns, strip does not move' time above (a ramp from top speed to\n"
                "          the slow speed would carry the strip %.0f mm, beyond the %.0f mm slowing distance)\n",
                ramp * 0.02, ramp > 0 ? (v * v - std::pow(slowHz * mmPerHz, 2)) / (2 * a) : 0.0, slowing);
    std::printf("  1 ms    blade strokes with Fast simu (the cutter's Interval without it): in cut and lift\n");
    std::printf("  10 ms   the site's OnStartRun program (poll interval of its header): in the cycle's own work\n");
    std::printf("  200 ms  main window timer: only a waiting run (input bits, a program's wait) resumes on it: 0 here\n");
    std::printf("  150 ms  simulator picture and status speed follow timers: the picture only, 0 for the cycle\n");
    std::printf("  (the 'ld' lines read here are appended to errorlog.txt as they come, a file append each; the\n"
                "   frequency is sampled through the control channel, %zu changes seen)\n", freq.size());
    return ready && !error ? 0 : 1;
}
