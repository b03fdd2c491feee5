// Window-wide operations on the ini-bound values of a window (used by the option buttons).
//
// The walk goes depth first over the components owned by `owner`. A component with a
// published `Ini` property holding a TIniSave is handled and its own components are not
// searched; any other component is searched for owned components. The overloads with
// `iniName` handle only persistence objects whose IniName equals it.
#pragma once

#include <QString>
#include <functional>

class QObject;
class TIniSave;

// The persistence object published by a component as `Ini`, or nullptr.
TIniSave *IniSaveOf(const QObject *component);

void ForEachIniSave(QObject *owner, const std::function<void(TIniSave *)> &action);

// Puts back the last loaded or saved value of every ini-bound component.
void IniRestoreAll(QObject *owner);
void IniRestoreAll(QObject *owner, const QString &iniName);
// Writes and remembers every ini-bound value; each settings file is written once. False when
// a file could not be written (the error went to the store's error reporting).
bool IniSaveAll(QObject *owner);
bool IniSaveAll(QObject *owner, const QString &iniName);
