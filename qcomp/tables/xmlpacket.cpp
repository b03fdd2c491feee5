/*
 * Reads and writes the XML data packet that holds a table. The packet is a DATAPACKET with
 * METADATA (a FIELDS list and PARAMS attributes) followed by ROWDATA, which has one ROW element
 * per record, each field value in an attribute. ReadDataPacket fills a TTableData from bytes and
 * applies RowState change-log rows to the records before them. WriteDataPacket writes the metadata
 * with QXmlStreamWriter but appends the rows by hand from each record's cached FileRow, so only
 * rows whose cache was cleared are formatted again. PrepareFileRows fills those caches ahead of a
 * save.
 */
#include "tables/xmlpacket.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The field name of a row attribute: _xHHHH_ sequences decoded.
QString DecodeAttributeName(const QString &name)
{
    // Each _xHHHH_ holds four hex digits for one UTF-16 code unit: "Nick_x0020_name" becomes "Nick
    // name".
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    // A name without "_x" needs no regular expression.
    if (!name.contains(QLatin1String("_x")))
        return name;
    QString out;
    int last = 0;
    auto it = re.globalMatch(name);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text between matches is copied unchanged; the tail after the last match is added on
        // return.
        out += name.mid(last, m.capturedStart() - last);
        out += QChar(m.captured(1).toUShort(nullptr, 16));
        last = m.capturedEnd();
    }
    return out + name.mid(last);
}

// Bits of a ROW's RowState attribute; only rsDeleted and rsModified change how a row is read.
enum RowStateBits { rsOriginal = 1, rsDeleted = 2, rsInserted = 4, rsModified = 8 };

bool ReadFields(QXmlStreamReader &x, TTableData &data, QString *error)
{
    // Walks the children of FIELDS; the loop ends at the end of FIELDS or on an XML error, which
    // the hasError check at the end reports.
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
        // The name may come after the type among the attributes, so the check waits until all of
        // them are read.
        if (def.Name.isEmpty() || !haveType) {
            *error = QStringLiteral("a field without name or type at line %1").arg(x.lineNumber());
            return false;
        }
        // A second field of the same name is refused, because row attributes are matched to fields
        // by name.
        if (FindFieldDef(data.Fields, def.Name) >= 0) {
            *error = QStringLiteral("field \"%1\" defined twice").arg(def.Name);
            return false;
        }
        data.Fields << def;
        // Skipping any children of FIELD leaves the reader ready for the next sibling.
        x.skipCurrentElement();
    }
    return !x.hasError();
}

} // namespace

bool ReadDataPacket(const QByteArray &bytes, TTableData &data, QString *error)
{
    // Fields, records and params are emptied first; on failure whatever was read before the error
    // stays in the data.
    data.Fields.clear();
    data.Records.clear();
    data.Params.clear();
    // Input of blanks only counts as empty.
    if (bytes.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("the file is empty");
        return false;
    }
    QString err;
    QXmlStreamReader x(bytes);
    bool sawPacket = false, sawFields = false, sawRows = false;
    // Maps field names spelt as in the file to their positions; it is tried before the slower
    // lookups.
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
                            // Every record is as long as the field list; a second list would
                            // leave the rows read so far shorter than the fields.
                            if (sawFields) {
                                err = QStringLiteral("a second field list at line %1").arg(x.lineNumber());
                                break;
                            }
                            sawFields = true;
                            // ReadFields leaves err empty when it stopped on an XML error; then
                            // the reader's message and line are used.
                            if (!ReadFields(x, data, &err) && err.isEmpty())
                                err = QStringLiteral("%1 at line %2").arg(x.errorString()).arg(x.lineNumber());
                        } else if (x.name() == QLatin1String("PARAMS")) {
                            for (const QXmlStreamAttribute &a : x.attributes())
                                data.Params << qMakePair(a.name().toString(), a.value().toString());
                            x.skipCurrentElement();
                        } else {
                            x.skipCurrentElement();
                        }
                    }
                    // Filled once METADATA ends, and ROWDATA before FIELDS is refused, so rows
                    // always find the names.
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
                        // One slot per field; a field the row leaves out stays an invalid
                        // QVariant.
                        rec->Values.resize(data.Fields.size());
                        int rowState = 0;
                        QList<int> given;
                        for (const QXmlStreamAttribute &a : x.attributes()) {
                            const QString n = a.name().toString();
                            if (n == QLatin1String("RowState")) {
                                rowState = a.value().toInt();
                                continue;
                            }
                            // An attribute finds its field by the exact name, then by the decoded
                            // _xHHHH_ name, then with underscores read as blanks, so "Nick_name"
                            // can match "Nick name".
                            int f = exact.value(n, -1);
                            if (f < 0)
                                f = FindFieldDef(data.Fields, DecodeAttributeName(n));
                            if (f < 0 && n.contains(QLatin1Char('_')))
                                f = FindFieldDef(data.Fields, QString(n).replace(QLatin1Char('_'), QLatin1Char(' ')));
                            if (f < 0)
                                continue; // not a field of the table: nothing to keep it in
                            QVariant v;
                            // Only the first bad value's message is kept. The rows of this ROWDATA
                            // are still read, but the read fails in the end.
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
                        // Change-log rows change the record just before them. rsDeleted removes
                        // it; rsModified copies the given fields onto it. For example, an original
                        // row Nr=1, Len=5 followed by a modified row Len=7 leaves one record,
                        // Nr=1, Len=7.
                        if ((rowState & rsDeleted) && !data.Records.empty()) {
                            data.Records.pop_back(); // the original row precedes its deletion
                        } else if ((rowState & rsModified) && !data.Records.empty()) {
                            TRecord &prev = *data.Records.back();
                            if (prev.Values.size() < rec->Values.size())
                                prev.Values.resize(rec->Values.size());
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
    // The checks run in order and the first problem wins: XML error, then no packet, no fields, no
    // rows.
    if (err.isEmpty() && x.hasError())
        err = QStringLiteral("%1 at line %2").arg(x.errorString()).arg(x.lineNumber());
    if (err.isEmpty() && !sawPacket)
        err = QStringLiteral("no DATAPACKET element");
    // A FIELDS element without any FIELD counts as missing too.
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

namespace {

// An attribute value as the file keeps it: markup characters and line breaks as references;
// other control characters, which no XML file may hold, are left out.
void AppendEscaped(QByteArray &out, const QString &text)
{
    // Escaping works on UTF-8 bytes. Every byte of a multi-byte character is 0x80 or more, so it
    // passes through unchanged.
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // Other bytes below 0x20 are dropped, so a form feed in a value is lost on save.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
}

// A field name as a row attribute: characters that no XML name may hold (a blank in
// "Nick name") are written as _xHHHH_.
QByteArray AttributeName(const QString &name)
{
    QString out;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        // The first character may be a letter or "_"; later ones may also be digits, "-" or ".".
        // Anything else, such as a blank, becomes _x0020_.
        const bool ok = c.isLetter() || c == QLatin1Char('_') ||
                        (i > 0 && (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')));
        if (ok)
            out += c;
        else
            out += QStringLiteral("_x%1_").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("_X"), QLatin1String("_x"));
    }
    return out.toUtf8();
}

const QByteArray &FileRow(const TTableData &data, const QVector<QByteArray> &names, const TRecord &r)
{
    // An empty FileRow means the row must be formatted again; once formatted it is never empty,
    // since it starts with "\n<ROW".
    if (r.FileRow.isEmpty()) {
        QByteArray row = "\n<ROW";
        for (int i = 0; i < names.size(); ++i) {
            const QVariant &v = r.Values.value(i);
            // Null or missing values get no attribute and read back as invalid values.
            if (!v.isValid() || v.isNull())
                continue;
            row += ' ';
            row += names[i];
            row += "=\"";
            // names follows the field order, so names[i] and Fields[i] belong together.
            AppendEscaped(row, ValueToFileText(data.Fields[i].Type, v));
            row += '"';
        }
        row += "/>";
        // FileRow is mutable, so the cache fills through a const record.
        r.FileRow = row;
    }
    return r.FileRow;
}

} // namespace

namespace {

QVector<QByteArray> AttributeNames(const TTableData &data)
{
    QVector<QByteArray> names;
    for (const TFieldDef &f : data.Fields)
        names << AttributeName(f.Name);
    return names;
}

} // namespace

void PrepareFileRows(const TTableData &data)
{
    // Formats every row whose cache is empty; rows already cached cost nothing.
    const QVector<QByteArray> names = AttributeNames(data);
    for (const TRecordPtr &r : data.Records)
        FileRow(data, names, *r);
}

QByteArray WriteDataPacket(const TTableData &data)
{
    QByteArray out;
    {
        // The writer is scoped so that it is finished with out before the rows are appended to the
        // same array by hand.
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
        // METADATA is closed but DATAPACKET is left open; its closing tag is appended after the
        // rows.
        w.writeEndElement(); // METADATA
    }
    // The rows, each kept from the last save unless it changed.
    const QVector<QByteArray> names = AttributeNames(data);
    // One pass formats every uncached row and sums the sizes, so the reserve makes room for all
    // rows before they are appended.
    qsizetype size = out.size() + 64;
    for (const TRecordPtr &r : data.Records)
        size += FileRow(data, names, *r).size();
    out.reserve(size);
    out += "\n<ROWDATA>";
    // The sizing loop filled FileRow for each record, so the cached bytes are appended directly.
    for (const TRecordPtr &r : data.Records)
        out += r->FileRow;
    out += "\n</ROWDATA></DATAPACKET>\n";
    return out;
}
