// The XML data-packet form of a table file:
//
//   <?xml version="1.0" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//   <FIELD attrname="OrderNr" fieldtype="string" WIDTH="20"/> …</FIELDS><PARAMS/></METADATA>
//   <ROWDATA><ROW OrderNr="1001" Nr="1" …/> …</ROWDATA></DATAPACKET>
//
// Field types "string" (WIDTH), "i2", "i4", "i8", "r8", "boolean", "date" (yyyymmdd),
// "dateTime". A ROW carries one attribute per non-empty field. A change log left in a file
// (RowState attributes) is merged while reading: deleted rows go, modified rows take their
// new values. Other FIELD and PARAMS attributes are kept and written back as they were.
#pragma once

#include "tables/tabledata.h"

#include <QByteArray>

// Reads a packet into `data` (fields, params, records). False with an error text when the
// text is no packet or a field or value is wrong; the fields and the rows read before the
// fault are kept in `data` all the same.
bool ReadDataPacket(const QByteArray &bytes, TTableData &data, QString *error);
// The packet of a table (UTF-8). Each record's row text is kept in the record (FileRow) and
// reused until the record changes.
QByteArray WriteDataPacket(const TTableData &data);
// Makes the row texts of every record now (after a load), so that the first save after an
// edit is as quick as the later ones.
void PrepareFileRows(const TTableData &data);
