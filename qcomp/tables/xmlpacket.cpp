#include "tables/xmlpacket.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

enum RowStateBits { rsOriginal = 1, rsDeleted = 2, rsInserted = 4, rsModified = 8 };

bool ReadFields(QXmlStreamReader &x, TTableData &data, QString *error)
{
    while (x.readNextStartElement()) {
        if (x.name() != QLatin1String("FIELD")) {
            x.skipCurrentElement();
            continue;
        }
        TFieldDef def;
        bool haveType = false;
        for (const QXmlStreamAttribute &a : x.attributes()) {
            const QString n = a.name().toString();
            const QString v = a.value().toString();
            if (n == QLatin1String("attrname"))
                def.Name = v;
            else if (n == QLatin1String("fieldtype")) {
                haveType = FieldTypeFromName(v, &def.Type);
                if (!haveType) {
                    *error = QStringLiteral("field \"%1\": unknown type \"%2\"").arg(def.Name, v);
                    return false;
                }
            } else if (n == QLatin1String("WIDTH"))
                def.Size = v.toInt();
            else
                def.Extra << qMakePair(n, v);
        }
        if (def.Name.isEmpty() || !haveType) {
            *error = QStringLiteral("a field without name or type at line %1").arg(x.lineNumber());
            return false;
        }
        if (FindFieldDef(data.Fields, def.Name) >= 0) {
            *error = QStringLiteral("field \"%1\" defined twice").arg(def.Name);
            return false;
        }
        data.Fields << def;
        x.skipCurrentElement();
    }
    return !x.hasError();
}

} // namespace

bool ReadDataPacket(const QByteArray &bytes, TTableData &data, QString *error)
{
    data.Fields.clear();
    data.Records.clear();
    data.Params.clear();
    if (bytes.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("the file is empty");
        return false;
    }
    QString err;
    QXmlStreamReader x(bytes);
    bool sawPacket = false, sawFields = false, sawRows = false;
    QHash<QString, int> exact;
    if (x.readNextStartElement()) {
        if (x.name() != QLatin1String("DATAPACKET")) {
            err = QStringLiteral("no DATAPACKET element");
        } else {
            sawPacket = true;
            while (err.isEmpty() && x.readNextStartElement()) {
                if (x.name() == QLatin1String("METADATA")) {
                    while (err.isEmpty() && x.readNextStartElement()) {
                        if (x.name() == QLatin1String("FIELDS")) {
                            sawFields = true;
                            if (!ReadFields(x, data, &err) && err.isEmpty())
                                err = x.errorString();
                        } else if (x.name() == QLatin1String("PARAMS")) {
                            for (const QXmlStreamAttribute &a : x.attributes())
                                data.Params << qMakePair(a.name().toString(), a.value().toString());
                            x.skipCurrentElement();
                        } else {
                            x.skipCurrentElement();
                        }
                    }
                    for (int i = 0; i < data.Fields.size(); ++i)
                        exact.insert(data.Fields[i].Name, i);
                } else if (x.name() == QLatin1String("ROWDATA")) {
                    sawRows = true;
                    if (!sawFields) {
                        err = QStringLiteral("rows before the field definitions");
                        break;
                    }
                    int rowNo = 0;
                    while (x.readNextStartElement()) {
                        if (x.name() != QLatin1String("ROW")) {
                            x.skipCurrentElement();
                            continue;
                        }
                        ++rowNo;
                        auto rec = std::make_shared<TRecord>();
                        rec->Values.resize(data.Fields.size());
                        int rowState = 0;
                        QList<int> given;
                        for (const QXmlStreamAttribute &a : x.attributes()) {
                            const QString n = a.name().toString();
                            if (n == QLatin1String("RowState")) {
                                rowState = a.value().toInt();
                                continue;
                            }
                            int f = exact.value(n, -1);
                            if (f < 0)
                                f = FindFieldDef(data.Fields, n);
                            if (f < 0)
                                continue; // not a field of the table: nothing to keep it in
                            QVariant v;
                            if (!ValueFromText(data.Fields[f].Type, a.value().toString(), &v)) {
                                if (err.isEmpty())
                                    err = QStringLiteral("row %1: \"%2\" is no %3 value of field \"%4\"")
                                              .arg(rowNo)
                                              .arg(a.value().toString(), FieldTypeName(data.Fields[f].Type),
                                                   data.Fields[f].Name);
                                continue;
                            }
                            rec->Values[f] = v;
                            given << f;
                        }
                        x.skipCurrentElement();
                        if ((rowState & rsDeleted) && !data.Records.empty()) {
                            data.Records.pop_back(); // the original row precedes its deletion
                        } else if ((rowState & rsModified) && !data.Records.empty()) {
                            TRecord &prev = *data.Records.back();
                            for (int f : given)
                                prev.Values[f] = rec->Values[f];
                        } else if (!(rowState & rsDeleted)) {
                            data.Records.push_back(std::move(rec));
                        }
                    }
                } else {
                    x.skipCurrentElement();
                }
            }
        }
    }
    if (err.isEmpty() && x.hasError())
        err = QStringLiteral("%1 at line %2").arg(x.errorString()).arg(x.lineNumber());
    if (err.isEmpty() && !sawPacket)
        err = QStringLiteral("no DATAPACKET element");
    if (err.isEmpty() && (!sawFields || data.Fields.isEmpty()))
        err = QStringLiteral("no field definitions");
    if (err.isEmpty() && !sawRows)
        err = QStringLiteral("no ROWDATA element");
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}

QByteArray WriteDataPacket(const TTableData &data)
{
    QByteArray out;
    out.reserve(int(data.Records.size()) * 40 * qMax(1, int(data.Fields.size())) / 4 + 1024);
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeCharacters(QStringLiteral("\n"));
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const TFieldDef &f : data.Fields) {
        w.writeCharacters(QStringLiteral("\n"));
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.Name);
        w.writeAttribute(QStringLiteral("fieldtype"), FieldTypeName(f.Type));
        if (f.Type == TFieldType::String)
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size > 0 ? f.Size : 20));
        for (const auto &a : f.Extra)
            w.writeAttribute(a.first, a.second);
    }
    w.writeEndElement(); // FIELDS
    w.writeCharacters(QStringLiteral("\n"));
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    for (const auto &a : data.Params)
        if (a.first != QLatin1String("CHANGE_LOG"))
            w.writeAttribute(a.first, a.second);
    w.writeEndElement(); // METADATA
    w.writeCharacters(QStringLiteral("\n"));
    w.writeStartElement(QStringLiteral("ROWDATA"));
    QVector<QString> names;
    for (const TFieldDef &f : data.Fields)
        names << f.Name;
    for (const TRecordPtr &r : data.Records) {
        w.writeCharacters(QStringLiteral("\n"));
        w.writeEmptyElement(QStringLiteral("ROW"));
        for (int i = 0; i < names.size(); ++i) {
            const QVariant &v = r->Values[i];
            if (!v.isValid() || v.isNull())
                continue;
            w.writeAttribute(names[i], ValueToFileText(data.Fields[i].Type, v));
        }
    }
    w.writeCharacters(QStringLiteral("\n"));
    w.writeEndElement(); // ROWDATA
    w.writeEndElement(); // DATAPACKET
    w.writeEndDocument();
    return out;
}
