// A sandbox for the picture buttons and lamps: the settings sandbox with an error log, windows
// built from layout texts (a restart is the window gone, the settings store closed and the
// window built again), pointer events as a finger or the mouse sends them, and test pictures.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>
#include <memory>

#include "qcomp/errors/errorfixture.h"
#include "support/eventually.h"
#include "toolkit/component.h"
#include "toolkit/form.h"

class FieldsSandbox : public ErrorSandbox
{
protected:
    void SetUp() override
    {
        ErrorSandbox::SetUp();
        log_ = std::make_unique<TErrorLog>();
    }
    void TearDown() override
    {
        log_.reset();
        ErrorSandbox::TearDown();
    }

    static std::unique_ptr<TForm> MakeWindow(const QString &layout)
    {
        auto form = std::make_unique<TForm>();
        QString error;
        EXPECT_TRUE(form->LoadLayout(layout, &error)) << error.toStdString();
        return form;
    }
    // The window goes, the settings store writes and closes; the next window reads the files.
    static void Restart(std::unique_ptr<TForm> &form)
    {
        form.reset();
        ResetIniReadOrder();
    }
    template <class T>
    static T *Find(TForm &form, const char *name)
    {
        return qobject_cast<T *>(FindComponent(&form, QString::fromLatin1(name)));
    }

    // True once a line of the log file holds `part`.
    bool Logged(const QString &part)
    {
        return PumpUntil(
            [&] {
                if (TErrorLog *log = TErrorLog::Instance())
                    log->Drain();
                return FileLines().join(QLatin1Char('\n')).contains(part);
            },
            5000);
    }
    // Every line logged so far under the buttons-and-lamps type.
    QStringList LampAndButtonLines()
    {
        if (TErrorLog *log = TErrorLog::Instance())
            log->Drain();
        return FileLines().filter(QRegularExpression(QStringLiteral("^bl\t")));
    }

    static void Mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A move carries the buttons held (`button`), no button of its own.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), changed, held, mods);
        QCoreApplication::sendEvent(w, &e);
    }
    static void Click(QWidget *w, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint mid = w->rect().center();
        Mouse(w, QEvent::MouseButtonPress, mid, button, mods);
        Mouse(w, QEvent::MouseButtonRelease, mid, button, mods);
    }

    // A picture of `cells` solid squares side by side, in the given colours, as a file. Its
    // bottom-left pixel is magenta: the colour a glyph bitmap leaves out.
    QString WritePicture(const QString &name, const QList<QColor> &cells, int side = 8, const char *format = "BMP")
    {
        QImage img(side * int(cells.size()), side, QImage::Format_RGB32);
        for (int i = 0; i < cells.size(); ++i)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    img.setPixel(i * side + x, y, cells[i].rgb());
        img.setPixel(0, side - 1, QColor(Qt::magenta).rgb());
        const QString path = Path(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(img.save(path, format)) << path.toStdString();
        return path;
    }

    std::unique_ptr<TErrorLog> log_;
};
