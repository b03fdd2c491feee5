/*
 * Keeps an ini file in memory as its own lines, so that writing it back reproduces every comment,
 * blank line and line end that was read. Parse splits the text into a preamble and sections of
 * Line records, and the folded-name hashes (sectionIndex_ and each section's index) point at the
 * first section or key of each name. Every edit keeps those hashes in step with the lists and
 * rebuilds them wherever a removal shifts positions. Text joins the lines again and UpdateFile
 * writes the result only when dirty_ is set. Loading and writing both record the file's stat data,
 * which ChangedOnDisk compares to notice changes made by others.
 */
#include "settings/inifile.h"

#include "platform/filenames.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

#include <sys/stat.h>

namespace {

// Larger files are no settings files; reading one whole would only waste memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

QString Fold(const QString &name)
{
    // Trimming as well as case folding makes " Main" and "main" the same lookup key; each hash and
    // each lookup goes through this one rule.
    return name.trimmed().toCaseFolded();
}

bool HasLineBreak(const QString &s)
{
    // NUL counts too, so a value or name holding one is refused like a line break.
    return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0));
}

bool CheckSectionName(const QString &section, QString *error)
{
    QString why;
    // A name with outer blanks would come back trimmed on load, and a ']' would end the header
    // early, so neither could be read back as written.
    if (section.trimmed().isEmpty())
        why = QStringLiteral("empty section name");
    else if (section.trimmed() != section || section.contains(QLatin1Char(']')) || HasLineBreak(section))
        why = QStringLiteral("section name \"%1\" cannot be written to an ini file").arg(section);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

bool CheckKeyName(const QString &ident, QString *error)
{
    QString why;
    // Each refused form would read back as something else: outer blanks get trimmed, '=' splits
    // the key, a leading ';' makes a comment line and a leading '[' a section header.
    if (ident.trimmed().isEmpty())
        why = QStringLiteral("empty key name");
    else if (ident.trimmed() != ident || ident.contains(QLatin1Char('=')) || HasLineBreak(ident)
             || ident.startsWith(QLatin1Char(';')) || ident.startsWith(QLatin1Char('[')))
        why = QStringLiteral("key name \"%1\" cannot be written to an ini file").arg(ident);
    if (why.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

// The -1 and false defaults stand for a file that was never seen; ChangedOnDisk compares all four
// fields.
struct DiskState
{
    bool exists = false;
    qint64 size = -1;
    // The inode reveals a file that was replaced by a rename, even when its size and time stayed
    // the same.
    qint64 inode = -1;
    qint64 modifiedNs = -1;
};

DiskState StatFile(const QString &fileName)
{
    DiskState state;
    struct stat st;
    // On an empty name or a failed stat the defaults come back, which ChangedOnDisk reads as "no
    // file".
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return state;
    state.exists = true;
    state.size = qint64(st.st_size);
    state.inode = qint64(st.st_ino);
    // Seconds and nanoseconds are joined into one number: 10 s and 5 ns give 10000000005.
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return state;
}

} // namespace

TIniFile::TIniFile(const QString &fileName)
{
    fileName_ = fileName;
    // The name is set first, so it stays for UpdateFile even when loading fails; the result of the
    // load is not checked here.
    LoadFromFile(fileName);
}

void TIniFile::Clear()
{
    // The file name and the recorded disk state survive a Clear; only the contents and the
    // warnings go.
    preamble_.clear();
    sections_.clear();
    sectionIndex_.clear();
    warnings_.clear();
    eol_ = QStringLiteral("\n");
    dirty_ = false;
}

bool TIniFile::LoadFromFile(const QString &fileName, QString *error)
{
    const QFileInfo info(fileName);
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Cannot read settings file %1: %2").arg(fileName, why);
        return false;
    };
    if (!info.exists()) {
        // A missing file is an empty, clean store; its absence is recorded so that a file created
        // later by someone else shows up in ChangedOnDisk.
        Clear();
        fileName_ = fileName;
        NoteDiskState();
        return true;
    }
    if (info.isDir())
        return fail(QStringLiteral("it is a folder"));
    if (info.size() > kMaxFileSize)
        return fail(QStringLiteral("it is too large for a settings file (%1 bytes)").arg(info.size()));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The state is taken before the read, so a change landing between the two shows as a change
    // later rather than going unseen.
    const DiskState before = StatFile(fileName);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    // The contents are cleared only after the read has succeeded, so each failure above leaves the
    // old contents and name in place.
    Clear();
    fileName_ = fileName;
    Parse(DecodeText(bytes));
    diskExisted_ = before.exists;
    diskSize_ = before.size;
    diskInode_ = before.inode;
    diskModifiedNs_ = before.modifiedNs;
    return true;
}

void TIniFile::LoadFromText(const QString &text)
{
    Clear();
    Parse(text);
    dirty_ = false;
}

// lineNo counts from 1, matching the loop in Parse.
void TIniFile::Warn(int lineNo, const QString &text)
{
    const QString where = fileName_.isEmpty() ? QStringLiteral("(text)") : fileName_;
    warnings_ << QStringLiteral("%1 line %2: %3").arg(where).arg(lineNo).arg(text);
}

void TIniFile::Parse(const QString &text)
{
    // Lines end at LF, CR LF or a lone CR; each keeps its end, so that a file read and
    // written back is the same file. New lines take the kind the file mostly uses.
    QList<QPair<QString, QString>> lines; // text, end
    // Counts of each line-end kind decide eol_ once all lines are split.
    qsizetype start = 0;
    int crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        qsizetype endLen = 1;
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            endLen = 2;
            ++crlf;
        } else {
            ++(c == QLatin1Char('\n') ? lf : cr);
        }
        // Example: "a\r\nb\rc" gives ("a","\r\n"), ("b","\r") and then, after the loop, ("c","").
        lines.append({text.mid(start, i - start), text.mid(i, endLen)});
        i += endLen - 1;
        start = i + 1;
    }
    if (start < text.size())
        lines.append({text.mid(start), QString()}); // a last line without an end gets the file's
    // CR LF wins ties, and a lone CR wins only over fewer LFs; so "a\r\nb\rc" with one of each
    // gives "\r\n", and empty text gives "\n".
    eol_ = crlf >= lf && crlf >= cr && crlf > 0 ? QStringLiteral("\r\n")
           : cr > lf                            ? QStringLiteral("\r")
                                                : QStringLiteral("\n");
    Section *current = nullptr;
    int lineNo = 0;
    for (const auto &[line, lineEnd] : lines) {
        ++lineNo;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            // Text after the first ']' is dropped: "[ Main ] x" names the section "Main". The raw
            // line is kept as the header for the rewrite.
            int close = trimmed.indexOf(QLatin1Char(']'));
            if (close < 0) {
                Warn(lineNo, QStringLiteral("section header without ']', read as \"%1\"").arg(line));
                close = trimmed.size();
            }
            const QString name = trimmed.mid(1, close - 1).trimmed();
            const QString folded = Fold(name);
            auto it = sectionIndex_.constFind(folded);
            if (it != sectionIndex_.constEnd()) {
                // Later lines of a repeated section join the first one, so no key is lost.
                Warn(lineNo, QStringLiteral("section [%1] given again; its lines join the first one").arg(name));
                // Pointing at the earlier section here means its index takes the later keys too,
                // so a duplicate key across the two copies still reads as the first one.
                current = &sections_[*it];
                continue;
            }
            Section section;
            section.name = name;
            section.header = line;
            section.headerEol = lineEnd;
            sections_.append(section);
            sectionIndex_.insert(folded, int(sections_.size()) - 1);
            // current is taken again after each append, because appending may move the sections
            // already in the list.
            current = &sections_.last();
            continue;
        }
        Line entry;
        entry.text = line;
        entry.eol = lineEnd;
        // Only non-blank lines that are not ';' comments need to be keys; all other lines are kept
        // as Other text.
        const bool note = !trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char(';'));
        if (!current) {
            if (note)
                Warn(lineNo, QStringLiteral("text before the first section ignored: \"%1\"").arg(line));
            // The line is kept even after the warning, so the rewrite loses nothing.
            preamble_ << entry;
            continue;
        }
        if (note) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) {
                Warn(lineNo, QStringLiteral("no '=' in line, ignored: \"%1\"").arg(line));
            } else if (line.left(eq).trimmed().isEmpty()) {
                Warn(lineNo, QStringLiteral("no key before '=', ignored: \"%1\"").arg(line));
            } else {
                // The key is trimmed, but the value keeps every character after the first '=': "a
                // = b " stores key "a" and value " b ".
                entry.kind = LineKind::Key;
                entry.key = line.left(eq).trimmed();
                entry.value = line.mid(eq + 1);
                const QString folded = Fold(entry.key);
                // A repeated key is still stored as a Key line, but the index keeps pointing at
                // the first one.
                if (current->index.contains(folded))
                    Warn(lineNo, QStringLiteral("key \"%1\" given again in [%2]; the first one is used")
                                     .arg(entry.key, current->name));
                else
                    current->index.insert(folded, int(current->lines.size()));
            }
        }
        // Lines that gave a warning stay as Other lines in their section.
        current->lines.append(entry);
    }
}

// Removing lines shifts the positions after them, so the whole index is built again, with the
// first line of each folded key winning.
void TIniFile::Reindex(Section &section)
{
    section.index.clear();
    for (int i = 0; i < section.lines.size(); ++i) {
        const Line &line = section.lines[i];
        if (line.kind == LineKind::Key) {
            const QString folded = Fold(line.key);
            if (!section.index.contains(folded))
                section.index.insert(folded, i);
        }
    }
}

QString TIniFile::Text() const
{
    // An empty end (new lines, or a last line that had none) takes the file's mostly used end.
    auto end = [this](const QString &own) { return own.isEmpty() ? eol_ : own; };
    QString out;
    for (const Line &line : preamble_)
        out += line.text + end(line.eol);
    for (const Section &section : sections_) {
        // A section added in memory has no header text and gets one built from its name.
        out += (section.header.isEmpty() ? QLatin1Char('[') + section.name + QLatin1Char(']') : section.header) +
               end(section.headerEol);
        for (const Line &line : section.lines)
            out += line.text + end(line.eol);
    }
    return out;
}

TIniFile::Section *TIniFile::Find(const QString &section)
{
    auto it = sectionIndex_.constFind(Fold(section));
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

const TIniFile::Section *TIniFile::Find(const QString &section) const
{
    auto it = sectionIndex_.constFind(Fold(section));
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

QString TIniFile::ReadString(const QString &section, const QString &ident, const QString &def) const
{
    const Section *s = Find(section);
    if (!s)
        return def;
    auto it = s->index.constFind(Fold(ident));
    // The value comes back raw, leading and trailing blanks included.
    return it == s->index.constEnd() ? def : s->lines[*it].value;
}

bool TIniFile::WriteString(const QString &section, const QString &ident, const QString &value, QString *error)
{
    // Every check comes before any change, so a refused write leaves the contents and dirty_
    // untouched.
    if (!CheckSectionName(section, error) || !CheckKeyName(ident, error))
        return false;
    if (HasLineBreak(value)) {
        if (error)
            *error = QStringLiteral("the value of %1 in [%2] holds a line break, which an ini line cannot carry")
                         .arg(ident, section);
        return false;
    }
    Section *s = Find(section);
    if (!s) {
        AddSection(section);
        // AddSection cannot fail here, since the name has passed the same check, and it appends
        // the section last.
        s = &sections_.last();
    }
    auto it = s->index.constFind(Fold(ident));
    if (it != s->index.constEnd()) {
        Line &line = s->lines[*it];
        // Writing the value already held keeps the file clean, so UpdateFile has nothing to write.
        if (line.value == value)
            return true;
        line.value = value;
        // The line is rebuilt with the key spelling it was read with, not the spelling of ident;
        // any spacing around '=' in the old line goes.
        line.text = line.key + QLatin1Char('=') + value;
        dirty_ = true;
        return true;
    }
    // After the last key or header line, so blank lines and comments that lead into the next
    // section stay in front of it.
    int at = int(s->lines.size());
    // Example: lines [a=1, blank, "; next"] give at = 1, so the new key follows a=1 and the blank
    // and comment stay together.
    while (at > 0 && s->lines[at - 1].kind == LineKind::Other)
        --at;
    Line line;
    line.kind = LineKind::Key;
    line.key = ident;
    line.value = value;
    line.text = ident + QLatin1Char('=') + value;
    s->lines.insert(at, line);
    // Only comment and blank lines follow `at`: the keys before it keep their places.
    s->index.insert(Fold(ident), at);
    dirty_ = true;
    return true;
}

bool TIniFile::ReadBool(const QString &section, const QString &ident, bool def) const
{
    // Text that is no whole number gives the default, so "yes" reads as def, while "2" reads as
    // true.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool TIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

int TIniFile::ReadInteger(const QString &section, const QString &ident, int def) const
{
    // A missing key and an empty value both give the default.
    QString text = ReadString(section, ident).trimmed();
    if (text.isEmpty())
        return def;
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        // Only one sign is taken off here; the check further down rejects a second sign or a blank
        // after it.
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1Char('$'))) {
        base = 16;
        text.remove(0, 1);
    } else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty() || !text[0].isLetterOrNumber())
        return def; // no second sign, no blank after the sign
    bool ok = false;
    // A number too large even for qlonglong fails to convert and gives the default.
    const qlonglong v = text.toLongLong(&ok, base);
    if (!ok)
        return def;
    const qlonglong signedValue = negative ? -v : v;
    // The sign is applied before the range check, so "-2147483648" fits while "2147483648" gives
    // the default.
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max())
        return def;
    return int(signedValue);
}

bool TIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    return WriteString(section, ident, QString::number(value));
}

bool TIniFile::AddSection(const QString &section, QString *error)
{
    if (!CheckSectionName(section, error))
        return false;
    // An existing section (any case) is kept as it is and does not make the contents dirty.
    if (Find(section))
        return true;
    Section created;
    created.name = section;
    sections_.append(created);
    // The new section has no header text, so Text writes "[section]" for it.
    sectionIndex_.insert(Fold(section), int(sections_.size()) - 1);
    dirty_ = true;
    return true;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return Find(section) != nullptr;
}

bool TIniFile::ValueExists(const QString &section, const QString &ident) const
{
    const Section *s = Find(section);
    return s && s->index.contains(Fold(ident));
}

QStringList TIniFile::Sections() const
{
    QStringList names;
    // Names come with the spelling under which each section first appeared.
    for (const Section &section : sections_)
        names << section.name;
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    for (const auto &pair : ReadSectionValues(section))
        keys << pair.first;
    return keys;
}

QList<QPair<QString, QString>> TIniFile::ReadSectionValues(const QString &section) const
{
    QList<QPair<QString, QString>> values;
    const Section *s = Find(section);
    if (!s)
        return values;
    for (int i = 0; i < s->lines.size(); ++i) {
        const Line &line = s->lines[i];
        // A key given twice is listed once, at its first line, with the value ReadString would
        // return.
        if (line.kind == LineKind::Key && s->index.value(Fold(line.key), -1) == i)
            values.append({line.key, line.value});
    }
    return values;
}

void TIniFile::EraseSection(const QString &section)
{
    auto it = sectionIndex_.constFind(Fold(section));
    if (it == sectionIndex_.constEnd())
        return;
    // Every section after the removed one moves down by one, so the whole name index is built
    // again.
    sections_.removeAt(*it);
    sectionIndex_.clear();
    for (int i = 0; i < sections_.size(); ++i)
        sectionIndex_.insert(Fold(sections_[i].name), i);
    dirty_ = true;
}

void TIniFile::DeleteKey(const QString &section, const QString &ident)
{
    Section *s = Find(section);
    if (!s)
        return;
    const QString folded = Fold(ident);
    bool removed = false;
    // Going backwards keeps the positions not yet visited valid while lines are removed.
    for (int i = int(s->lines.size()) - 1; i >= 0; --i) {
        const Line &line = s->lines[i];
        if (line.kind == LineKind::Key && Fold(line.key) == folded) {
            s->lines.removeAt(i); // also the later copies, or one of them would show up
            removed = true;
        }
    }
    if (removed) {
        Reindex(*s);
        dirty_ = true;
    }
}

bool TIniFile::UpdateFile(QString *error)
{
    // Clean contents are never written, so a store that was never changed creates no file.
    if (!dirty_)
        return true;
    auto fail = [&](const QString &why) {
        if (error)
            *error = QStringLiteral("Cannot write settings file %1: %2")
                         .arg(fileName_.isEmpty() ? QStringLiteral("(no name)") : fileName_, why);
        return false;
    };
    if (fileName_.isEmpty())
        return fail(QStringLiteral("no file name"));
    const QFileInfo info(fileName_);
    if (info.isDir())
        return fail(QStringLiteral("it is a folder"));
    if (IsReadOnlyFile(fileName_))
        return fail(QStringLiteral("the file is read-only"));
    QString why;
    // The text is written as UTF-8, whatever encoding it was read from.
    if (!WriteFileAtomic(fileName_, Text().toUtf8(), &why))
        return fail(why);
    dirty_ = false;
    // The store's own write is recorded, so ChangedOnDisk reports only later changes made by
    // others.
    NoteDiskState();
    return true;
}

void TIniFile::NoteDiskState()
{
    const DiskState state = StatFile(fileName_);
    diskExisted_ = state.exists;
    diskSize_ = state.size;
    diskInode_ = state.inode;
    diskModifiedNs_ = state.modifiedNs;
}

bool TIniFile::ChangedOnDisk() const
{
    const DiskState state = StatFile(fileName_);
    // A file that appeared or vanished counts as a change; when it is missing both times there is
    // none.
    if (state.exists != diskExisted_)
        return true;
    return state.exists
           && (state.size != diskSize_ || state.inode != diskInode_ || state.modifiedNs != diskModifiedNs_);
}
