// The layout-text reader: windows and site extras are described in the textual layout
// notation (object Name: TClass, properties, nested objects, end) and built here.
//
//   object FormDemo: TFormDemo
//     Caption = 'Demo'#13#10'window'
//     Font.Style = [fsBold]
//     object ButtonOK: TButton
//       Caption = 'OK'
//       OnClick = ButtonOKClick
//     end
//   end
//
// Values: integers, floats, 'strings' with #nn codes and + joins, identifiers, [sets],
// (item lists), <collections of item ... end> and {hex data}. Event properties bind to slots
// of the window by name. Errors name the line.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

struct TLayoutValue
{
    enum Kind { Integer, Float, String, Ident, Set, List, Collection, Binary };
    Kind kind = Integer;
    QVariant scalar;               // Integer (qint64), Float (double), String, Ident, Binary
    QList<TLayoutValue> items;     // Set (idents), List
    struct Property;
    QList<QList<Property>> collection;
    int line = 0;
    QString ToText() const;        // for messages
};

struct TLayoutValue::Property
{
    QString name;
    TLayoutValue value;
    int line = 0;
};
using TLayoutProperty = TLayoutValue::Property;

struct TLayoutNode
{
    QString kind;      // "object", "inherited" or "inline"
    QString name;      // may be empty
    QString className;
    int line = 0;
    QList<TLayoutProperty> properties;
    QList<TLayoutNode> children;
};

class TLayoutError
{
public:
    TLayoutError(int line, QString message) : line(line), message(std::move(message)) {}
    QString Text() const { return QStringLiteral("Line %1: %2").arg(line).arg(message); }
    int line;
    QString message;
};

// Parses a layout text into its tree. Throws TLayoutError.
TLayoutNode ParseLayout(const QString &text);

class TLayoutReader
{
public:
    // Reads the text into an existing root: the root object's properties are set on `root`,
    // nested objects found by name among the root's components are updated, others created.
    bool ReadInto(QObject *root, const QString &text);
    // Reads a component from the text: into `existing` when given, else a new one of the
    // text's class, owned by `owner` and placed on `parent`. Events bind to `eventTarget`
    // (default: the owner's window). The result, or nullptr on an error (a component made
    // here is freed again then).
    QObject *ReadComponent(const QString &text, QObject *owner, QWidget *parent,
                           QObject *existing = nullptr, QObject *eventTarget = nullptr);

    QString ErrorText() const { return error_; }
    int ErrorLine() const { return errorLine_; }

private:
    struct Fixup
    {
        QPointer<QObject> holder;
        QString property;
        QString target;
        int line;
    };
    void ReadNode(const TLayoutNode &node, QObject *object, QObject *owner);
    QObject *ReadChild(const TLayoutNode &child, QObject *enclosing, QObject *owner);
    void ApplyProperty(QObject *object, const TLayoutProperty &prop);
    void BindEvent(QObject *object, const TLayoutProperty &prop);
    void Finish();
    void Fail(const TLayoutError &e);

    QObject *root_ = nullptr;
    QObject *eventTarget_ = nullptr;
    QList<QPointer<QObject>> loaded_;
    QList<Fixup> fixups_;
    QString error_;
    int errorLine_ = 0;
};
