// Building a window of 500 components from layout text: parse and build time.
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "toolkit/form.h"
#include "toolkit/layoutreader.h"

static QString MakeLayout(int panels, int perPanel)
{
    QString t = QStringLiteral("object FormBench: TForm\n  Width = 1280\n  Height = 1024\n");
    int n = 0;
    for (int p = 0; p < panels; ++p) {
        // Panels sit five to a row, 255 apart across and 205 down, so panel 7 lands at Left 510,
        // Top 205.
        t += QStringLiteral("  object Panel%1: TPanel\n    Left = %2\n    Top = %3\n    Width = 250\n    Height = 200\n"
                            "    Caption = 'Panel %1'\n    Font.Style = [fsBold]\n")
                 .arg(p).arg((p % 5) * 255).arg((p / 5) * 205);
        ++n;
        // n counts every component across all panels, so names like Label37 are unique in the
        // whole window.
        for (int c = 0; c < perPanel; ++c, ++n) {
            // The children cycle through label, button, check box and edit, each 8 pixels below
            // the one before.
            switch (c % 4) {
            case 0:
                t += QStringLiteral("    object Label%1: TLabel\n      Left = 4\n      Top = %2\n      Caption = 'Label %1'#13#10'second' + ' line'\n    end\n").arg(n).arg(c * 8);
                break;
            case 1:
                t += QStringLiteral("    object Button%1: TButton\n      Left = 60\n      Top = %2\n      Caption = '&Button'\n      Tag = %1\n    end\n").arg(n).arg(c * 8);
                break;
            case 2:
                t += QStringLiteral("    object Check%1: TCheckBox\n      Left = 120\n      Top = %2\n      Caption = 'Check'\n      Checked = True\n    end\n").arg(n).arg(c * 8);
                break;
            default:
                t += QStringLiteral("    object Edit%1: TEdit\n      Left = 180\n      Top = %2\n      Text = 'text'\n      Color = clYellow\n    end\n").arg(n).arg(c * 8);
                break;
            }
        }
        t += QStringLiteral("  end\n");
    }
    t += QStringLiteral("end\n");
    std::printf("components: %d\n", n);
    return t;
}

int main(int argc, char **argv)
{
    // Sets the offscreen platform only when none is given, so a display can still be chosen from
    // outside.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString text = MakeLayout(20, 24); // 20 panels + 480 controls = 500 components
    constexpr int kRounds = 10;
    double parseMs = 0, buildMs = 0;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        const TLayoutNode node = ParseLayout(text);
        parseMs += t.nsecsElapsed() / 1e6;
        (void)node;
        t.restart();
        TForm form;
        QString error;
        // LoadLayout reads the text again, so buildMs includes a second parse; the first failure
        // ends the run with exit code 1.
        if (!form.LoadLayout(text, &error)) {
            std::printf("error: %s\n", qPrintable(error));
            return 1;
        }
        // Taken while form is still alive, so destroying the 500 components at the end of the
        // round is not counted.
        buildMs += t.nsecsElapsed() / 1e6;
    }
    std::printf("parse only:           %.2f ms per window (mean of %d)\n", parseMs / kRounds, kRounds);
    std::printf("parse and build:      %.2f ms per window of 500 components (mean of %d)\n", buildMs / kRounds, kRounds);
    return 0;
}
