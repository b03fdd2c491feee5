// Published properties by name: one lookup for the layout reader, the settings store, logic
// programs and the colour and translation windows. Names compare exactly first, then
// without case (the files were written for a case-insensitive language).
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariant>

QMetaProperty FindProperty(const QObject *object, const QString &name);

// Follows a dotted path ("Font.Style", "Ini.IniSection") through sub-object properties to
// the object that holds the last property. False with an error text when a step is missing.
bool ResolvePropertyPath(QObject *object, const QString &path, QObject **holder,
                         QMetaProperty *property, QString *error = nullptr);

// Reads a property by dotted path; an invalid QVariant when there is none.
QVariant GetPropValue(QObject *object, const QString &path);
// Writes a property by dotted path, converting text to enums, sets, colours, numbers and
// Booleans where the property needs it. False with an error text when it cannot.
bool SetPropValue(QObject *object, const QString &path, const QVariant &value, QString *error = nullptr);

// The value of a property as text: enums by identifier, sets as "[a,b]", Booleans as
// "True"/"False", numbers in the ini form.
QString PropValueToText(const QMetaProperty &property, const QVariant &value);
