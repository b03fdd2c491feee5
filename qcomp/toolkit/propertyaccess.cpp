/*
 * Resolves published Qt properties by name or dotted path, reads and writes them, and converts
 * text to the property's type on write. FindProperty matches one name, and ResolvePropertyPath
 * uses it step by step through sub-object properties. GetPropValue and SetPropValue build on that
 * path walk. PropValueToText produces text, including the bracketed set form, that SetPropValue
 * reads back. Failures return false or an invalid QVariant and fill the optional error text.
 */
#include "propertyaccess.h"

#include <QMetaEnum>
#include <QStringList>

#include "graphics.h"

QMetaProperty FindProperty(const QObject *object, const QString &name)
{
    if (!object || name.isEmpty())
        return QMetaProperty();
    const QMetaObject *mo = object->metaObject();
    // indexOfProperty compares case-sensitively, so an exact match returns before the
    // case-insensitive scan.
    const int exact = mo->indexOfProperty(name.toLatin1().constData());
    if (exact >= 0)
        return mo->property(exact);
    // Without case: prefer a published (capitalised) name over Qt's own lower-case ones.
    QMetaProperty fallback;
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) {
            // When a name matches both "Color" and "color" without case, the capitalised one
            // returns at once. A lower-case match is only kept as fallback, a later one replacing
            // an earlier.
            if (QChar(QLatin1Char(p.name()[0])).isUpper())
                return p;
            fallback = p;
        }
    }
    return fallback;
}

bool ResolvePropertyPath(QObject *object, const QString &path, QObject **holder,
                         QMetaProperty *property, QString *error)
{
    // An empty path splits into one empty part, which FindProperty rejects, so the error branch
    // reports it.
    const QStringList parts = path.split(QLatin1Char('.'));
    QObject *current = object;
    for (int i = 0; i < parts.size(); ++i) {
        const QMetaProperty p = FindProperty(current, parts.at(i));
        if (!p.isValid()) {
            if (error)
                *error = QStringLiteral("%1 has no property %2").arg(QLatin1String(current->metaObject()->className()), parts.at(i));
            return false;
        }
        // Only the last part is the target; each earlier part must read as a non-null QObject
        // pointer. Example: "Font.Style" reads Font from the object, then finds Style on that
        // sub-object.
        if (i == parts.size() - 1) {
            *holder = current;
            *property = p;
            return true;
        }
        QObject *sub = p.read(current).value<QObject *>();
        if (!sub) {
            if (error)
                *error = QStringLiteral("%1.%2 is not an object").arg(QLatin1String(current->metaObject()->className()), parts.at(i));
            return false;
        }
        current = sub;
    }
    // split always yields at least one part, so the loop returns before reaching this.
    return false;
}

QVariant GetPropValue(QObject *object, const QString &path)
{
    QObject *holder = nullptr;
    QMetaProperty p;
    if (!ResolvePropertyPath(object, path, &holder, &p))
        return QVariant();
    return p.read(holder);
}

namespace {

bool ToBool(const QString &t, bool *ok)
{
    const QString s = t.trimmed();
    *ok = true;
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
        return false;
    *ok = false;
    return false;
}

} // namespace

bool SetPropValue(QObject *object, const QString &path, const QVariant &value, QString *error)
{
    QObject *holder = nullptr;
    QMetaProperty p;
    if (!ResolvePropertyPath(object, path, &holder, &p, error))
        return false;
    if (!p.isWritable()) {
        if (error)
            *error = QStringLiteral("Property %1 is read only").arg(path);
        return false;
    }
    QVariant v = value;
    // Only text is converted; a value of any other type goes to write as given.
    const bool isText = value.metaType().id() == QMetaType::QString;
    if (p.isEnumType() && isText) {
        const QMetaEnum me = p.enumerator();
        QString t = value.toString().trimmed();
        bool ok = false;
        int n = 0;
        if (me.isFlag()) {
            // Sets arrive as "[A, B]", the form PropValueToText writes. The brackets are dropped
            // and the items joined as "A|B" for keysToValue.
            if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
                t = t.mid(1, t.size() - 2);
            QStringList keys;
            for (const QString &k : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
                keys << k.trimmed();
            n = keys.isEmpty() ? 0 : me.keysToValue(keys.join(QLatin1Char('|')).toLatin1().constData(), &ok);
            // An empty set "[]" is accepted and gives 0.
            ok = ok || keys.isEmpty();
        } else {
            n = me.keyToValue(t.toLatin1().constData(), &ok);
        }
        // Text that is not a key is tried as a plain number, so numeric values written by
        // PropValueToText still load.
        if (!ok)
            n = t.toInt(&ok);
        if (!ok) {
            if (error)
                *error = QStringLiteral("Invalid value %1 for property %2").arg(value.toString(), path);
            return false;
        }
        v = n;
    } else if (isText) {
        const QString t = value.toString();
        bool ok = true;
        switch (p.metaType().id()) {
        case QMetaType::Bool: v = ToBool(t, &ok); break;
        case QMetaType::Int: {
            // Text for any int property goes through IdentToColor; text it rejects makes the write
            // fail.
            TColor c = 0;
            if (IdentToColor(t, &c))
                v = c;
            else
                ok = false;
            break;
        }
        case QMetaType::Double: {
            const double d = QString(t).trimmed().toDouble(&ok);
            v = d;
            break;
        }
        // Other target types, strings included, receive the text and are left to
        // QMetaProperty::write to convert.
        default: break;
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("Invalid value %1 for property %2").arg(t, path);
            return false;
        }
    }
    // write returns false when the QVariant cannot be converted to the property's type.
    if (!p.write(holder, v)) {
        if (error)
            *error = QStringLiteral("Cannot set property %1 to %2").arg(path, value.toString());
        return false;
    }
    return true;
}

QString PropValueToText(const QMetaProperty &p, const QVariant &value)
{
    if (p.isEnumType()) {
        const QMetaEnum me = p.enumerator();
        if (me.isFlag()) {
            // valueToKeys joins with "|"; commas and brackets give the text SetPropValue reads
            // back.
            QString keys = QString::fromLatin1(me.valueToKeys(value.toInt()));
            return QLatin1Char('[') + keys.replace(QLatin1Char('|'), QLatin1Char(',')) + QLatin1Char(']');
        }
        const char *key = me.valueToKey(value.toInt());
        // A value with no key is written as a number, which SetPropValue accepts through its toInt
        // fallback.
        return key ? QString::fromLatin1(key) : QString::number(value.toInt());
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // The 'g' format with 15 significant digits prints whole values without a decimal point, for
    // example 2.0 as "2".
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 15);
    // A string list becomes one item per line.
    case QMetaType::QStringList: return value.toStringList().join(QLatin1Char('\n'));
    default: return value.toString();
    }
}
