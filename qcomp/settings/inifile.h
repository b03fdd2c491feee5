// The project's ini file: sections in brackets, then "ident=value" lines.
//
// Format, as read and written here:
// - Section and key names compare without case. A key is the text before the first '=' of a
//   line, trimmed; the value is everything after that '=' up to the end of the line, kept raw
//   (spaces included), so ReadString gives back exactly what WriteString stored.
// - Lines whose first non-blank character is ';' are comments. Comments, blank lines and lines
//   that cannot be read (no '=' inside a section, keys before the first section) are kept on
//   rewrite and otherwise ignored; each unreadable line gives a warning (Warnings()).
// - The order of sections and keys is kept; a new key goes after the last key of its section,
//   a new section to the end. A key given twice in a section reads as its first line; a section
//   given twice is merged into its first occurrence on load.
// - Files are read as UTF-8 when they are valid UTF-8, else as Latin-1, and written as UTF-8
//   with the line ends the file had: a line ends at LF, CR LF or a lone CR (a value can hold
//   no CR), each line read keeps its own end on rewrite, and new lines take the file's kind
//   (LF for new files).
// - UpdateFile writes only when something changed, to a temporary file in the same folder that
//   is flushed and renamed over the old file, so a failed write leaves the old file whole.
#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TIniFile
{
public:
    TIniFile() = default;
    // Loads the file when it exists (see LoadFromFile); its name is kept for UpdateFile.
    explicit TIniFile(const QString &fileName);

    // Replaces the contents by the file's. A missing file gives empty contents and succeeds.
    // A file that exists but cannot be read fails and leaves contents and name unchanged.
    bool LoadFromFile(const QString &fileName, QString *error = nullptr);
    // Replaces the contents by the text; the file name stays.
    void LoadFromText(const QString &text);
    // The contents in file form.
    QString Text() const;

    QString FileName() const { return fileName_; }
    void SetFileName(const QString &fileName) { fileName_ = fileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &def = QString()) const;
    // Fails (and changes nothing) for an empty or unwritable section or key name, and for a
    // value holding a line break or NUL, which one ini line cannot carry.
    bool WriteString(const QString &section, const QString &ident, const QString &value,
                     QString *error = nullptr);
    // Booleans are stored "1"/"0"; any whole number other than 0 reads as true.
    bool ReadBool(const QString &section, const QString &ident, bool def) const;
    bool WriteBool(const QString &section, const QString &ident, bool value);
    // A whole number, optionally with sign, or hexadecimal with "0x" or "$"; else the default.
    int ReadInteger(const QString &section, const QString &ident, int def) const;
    bool WriteInteger(const QString &section, const QString &ident, int value);

    // Adds an empty section unless it exists; fails for a name an ini file cannot carry.
    bool AddSection(const QString &section, QString *error = nullptr);
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    QStringList Sections() const;
    // The keys of a section, in file order.
    QStringList ReadSection(const QString &section) const;
    // The keys of a section with their values, in file order.
    QList<QPair<QString, QString>> ReadSectionValues(const QString &section) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

    // Whether the contents differ from what was last loaded or written.
    bool IsDirty() const { return dirty_; }
    // Writes the contents to FileName() when dirty, creating missing folders. On failure the
    // old file is left as it was, the contents stay dirty and `error` says why.
    bool UpdateFile(QString *error = nullptr);

    // Whether the file on disk is no longer the one last loaded or written (changed, created or
    // removed by someone else).
    bool ChangedOnDisk() const;

    // Warnings about lines that could not be read, one text per line, naming file and line.
    QStringList Warnings() const { return warnings_; }

private:
    enum class LineKind { Other, Key };
    struct Line
    {
        LineKind kind = LineKind::Other;
        QString text;  // the line as read (for Other lines, and key lines not changed)
        QString key;   // for Key lines: the trimmed key
        QString value; // for Key lines: the raw value
        QString eol;   // the line end as read; empty: the file's (new lines, a last line without one)
    };
    struct Section
    {
        QString name;
        QString header; // the header line as read, empty for a new section
        QString headerEol;
        QList<Line> lines;
        QHash<QString, int> index; // folded key -> first line holding it
    };

    void Clear();
    void Parse(const QString &text);
    void Reindex(Section &section);
    void Warn(int lineNo, const QString &text);
    Section *Find(const QString &section);
    const Section *Find(const QString &section) const;
    void NoteDiskState();

    QString fileName_;
    QList<Line> preamble_; // lines before the first section
    QList<Section> sections_;
    QHash<QString, int> sectionIndex_; // folded name -> index in sections_
    QStringList warnings_;
    QString eol_ = QStringLiteral("\n"); // for lines without an end of their own
    bool dirty_ = false;
    // What the file looked like when last loaded or written, to notice changes by others.
    bool diskExisted_ = false;
    qint64 diskSize_ = -1;
    qint64 diskInode_ = -1;
    qint64 diskModifiedNs_ = -1;
};
