// Windows and their controls by name, as logic program lines and remote commands address
// them: "FormQ7100.Frame1.Counter1" is the window "FormQ7100", and in it the component
// "Frame1" and inside that frame "Counter1". Names compare without letter case, as the layout
// texts name components.
//
// GUI thread only: a program's thread gets there through RunOnGuiThread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TForm;

// The oldest window of that name, or nullptr.
TForm *FindQWindow(const QString &name);
// The control at `controlPath` (names separated by ".") in the window `formName`. With an
// empty window name, the oldest window that holds such a control.
QObject *FindQControl(const QString &formName, const QString &controlPath);
// The names of every named window, sorted, each once.
QStringList QWindowNames();
// A window's components, owned ones first and then those inside each frame or panel
// that owns components of its own, as dotted paths ("Frame1.Counter1"), in the window's
// order. `accept` picks which to list (every component when null).
QStringList QControlPaths(const QObject *window, bool (*accept)(const QObject *) = nullptr);
// The window's name and the control's path, split at the first ".".
void SplitControlAddress(const QString &address, QString *formName, QString *controlPath);
