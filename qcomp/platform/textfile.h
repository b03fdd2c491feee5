// Text files as the sites keep them: read as UTF-8 when the bytes are valid UTF-8, else as
// Latin-1 (files of the original were 8-bit); new files are written in UTF-8.
#pragma once

#include <QByteArray>
#include <QString>

// Decodes bytes by the rule above.
QString DecodeText(const QByteArray &bytes);
// Reads a whole file. False with an error text when it cannot be read.
bool ReadTextFile(const QString &fileName, QString *text, QString *error = nullptr);
// Replaces a file atomically (temporary file in the same folder, flushed, renamed), creating
// missing folders. A failure leaves the old file as it was and gives an error text.
bool WriteFileAtomic(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);
