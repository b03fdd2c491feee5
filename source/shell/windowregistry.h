// The window registry: every window of the program, created once in a fixed order and found
// by its fixed component name for the whole run. A window's creation handler may use any
// window created before it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "toolkit/control.h"

struct TWindowStep
{
    int step;              // 1 to 27
    const char *label;     // splash text and log label; empty for the first four
    const char *name;      // component name
    const char *className; // class name, as the files use it
    const char *caption;
};

// The 27 steps in creation order.
const QList<TWindowStep> &WindowSteps();

// The application object: owner of every window (and named "Application" for paths).
class TApplicationObject : public TNonVisual
{
    Q_OBJECT
public:
    explicit TApplicationObject(QObject *owner = nullptr);
    ~TApplicationObject() override;
    static TApplicationObject *Instance();
};

// Creates the window of a step: the class from the class registry (a placeholder class until
// its subsystem registers the real one), its layout text ":/forms/<name>.lay" (lower case)
// when the program has one, its name and caption. The window is owned by the application
// object. nullptr when the class is unknown or its layout does not read (logged).
QObject *CreateRegistryWindow(const TWindowStep &step, QString *error = nullptr);

// A window (or data module) of the run by component name, or nullptr.
QObject *FindWindow(const QString &name);
template <class T>
T *FindWindowAs(const QString &name) { return qobject_cast<T *>(FindWindow(name)); }
