// File names as the site files write them: '\' as separator and any letter case.
#pragma once

#include <QString>

// '\' becomes '/'; nothing else changes.
QString ToSlashes(const QString &path);

// The path as it exists on disk: separators become '/', and each part of the path that does
// not exist in the given case is matched without regard to case in its folder. Parts that
// exist in no case are kept as written, so the result also names a file still to be created.
QString ResolvePathNoCase(const QString &path);

// Whether a file (not a folder) exists at the path, matched without regard to case.
bool FileExistsNoCase(const QString &path);

// Whether an existing file may not be written: it has no write permission for its owner (the
// platform's read-only attribute, honoured even for a user who could override it) or this
// process may not write it. False for a file that does not exist.
bool IsReadOnlyFile(const QString &path);
