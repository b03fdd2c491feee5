// stopp: the external stop program. It shows the machine-wide STOP state and sets or clears it
// with one big button; it closes itself when the last window of the program asks it to.
//
//   stopp            the window
//   stopp --set      presses STOP and ends;  stopp --clear releases it and ends
//   stopp --state    prints 1 (pressed) or 0 and ends
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

#include "drives/stopblock.h"

namespace {

void ShowState(QPushButton *button, QLabel *label, bool pressed)
{
    button->setChecked(pressed);
    button->setStyleSheet(pressed ? QStringLiteral("QPushButton { background: #d01010; color: white; font: bold 36pt; }")
                                  : QStringLiteral("QPushButton { background: #f0c0c0; color: #600000; font: bold 36pt; }"));
    label->setText(pressed ? QObject::tr("STOP pressed") : QObject::tr("Released"));
}

} // namespace

int main(int argc, char **argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QLatin1String("--set") || command == QLatin1String("--clear") || command == QLatin1String("--state")) {
        QCoreApplication app(argc, argv);
        TStop &block = StopBlock();
        if (command == QLatin1String("--state"))
            std::printf("%d\n", block.StopRequested() ? 1 : 0);
        else
            block.SetStop(0, command == QLatin1String("--set"));
        return block.Shared() ? 0 : 1;
    }

    QApplication app(argc, argv);
    TStop &block = StopBlock();
    block.SetStopProgram(true);

    QWidget window;
    window.setObjectName(QStringLiteral("Stopp"));
    window.setWindowTitle(QObject::tr("STOP"));
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QObject::tr("STOP"), &window);
    button->setCheckable(true);
    button->setMinimumSize(220, 140);
    auto *label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(button);
    layout->addWidget(label);
    ShowState(button, label, block.StopRequested());
    QObject::connect(button, &QPushButton::clicked, &window, [&](bool on) {
        block.SetStop(0, on);
        ShowState(button, label, on);
    });

    // The state may change in any instance; a close request comes from the program's last window.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (block.CloseRequested()) {
            window.close();
            app.quit();
            return;
        }
        if (button->isChecked() != block.StopRequested())
            ShowState(button, label, block.StopRequested());
    });
    poll.start(50);
    // At the right edge below the program's title strip, where it covers neither the menu nor
    // the main window (1024 wide) on the usual screen.
    window.adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.right() - window.width() - 8, area.top() + 40);
    }
    window.show();
    std::printf("stopp: running\n");
    std::fflush(stdout);
    const int code = app.exec();
    block.SetStopProgram(false);
    return code;
}
