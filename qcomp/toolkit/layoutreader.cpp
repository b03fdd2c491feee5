/*
 * Reads a layout text in two stages. The Lexer and Parser turn the text into a TLayoutNode tree of
 * objects, properties and nested values, throwing TLayoutError with a line number at the first
 * problem and bounding the depth of nesting. TLayoutReader then walks the tree onto live objects:
 * it finds or creates each component by name and class, writes properties through Qt's
 * meta-property system, connects event properties to handler methods of an event target, and keeps
 * references to other components as fixups. Finish resolves those fixups once every component
 * exists, then calls Loaded on the loaded components with the root last.
 */
#include "layoutreader.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QVariantMap>
#include <QWidget>

#include "classregistry.h"
#include "component.h"
#include "control.h"
#include "graphics.h"
#include "propertyaccess.h"

namespace {

// ---------------------------------------------------------------------------------------
// Tokens

struct Token
{
    // End marks the end of the text and comes back again on every further read. Only TakeBinary
    // produces Binary; Next never does.
    enum Type { End, Ident, String, Integer, Float, Symbol, Binary };
    Type type = End;
    QString text;     // identifier, string value, symbol character, hex digits
    qint64 integer = 0;
    double real = 0;
    // The line on which the token starts, counted from 1; every error message uses it.
    int line = 1;
};

// Scans the text by hand with one token of lookahead. line_ counts the newlines consumed so far,
// so a peeked token keeps its own line while line_ may already be past it.
class Lexer
{
public:
    explicit Lexer(const QString &text) : s_(text) {}

    // The token is cached, so repeated Peeks return the same token without advancing.
    const Token &Peek()
    {
        if (!hasPeek_) {
            peek_ = Next();
            hasPeek_ = true;
        }
        return peek_;
    }

    Token Take()
    {
        if (hasPeek_) {
            hasPeek_ = false;
            return peek_;
        }
        return Next();
    }

    // Reads hex digits up to the closing brace (after a '{' was taken).
    Token TakeBinary(int startLine)
    {
        // Reads raw characters from the current position, so it must follow the Take of '{' with
        // nothing peeked in between; a peeked token would already have consumed text, and it is
        // dropped. Blanks and newlines between digits are allowed: "{0A 1B\n2C}" gives "0A1B2C"
        // and counts one line.
        hasPeek_ = false;
        Token t;
        t.type = Token::Binary;
        t.line = startLine;
        while (pos_ < s_.size() && s_.at(pos_) != QLatin1Char('}')) {
            const QChar c = s_.at(pos_++);
            if (c == QLatin1Char('\n'))
                ++line_;
            else if (isxdigit(c.toLatin1()))
                t.text += c;
            else if (!c.isSpace())
                throw TLayoutError(line_, QStringLiteral("invalid character '%1' in binary data").arg(c));
        }
        if (pos_ >= s_.size())
            throw TLayoutError(startLine, QStringLiteral("binary data not closed with '}'"));
        ++pos_;
        // Two hex digits make one byte, so an odd count cannot be converted.
        if (t.text.size() % 2)
            throw TLayoutError(startLine, QStringLiteral("binary data has an odd number of digits"));
        return t;
    }

    // The line of the next token when one is peeked, otherwise the line where scanning stands.
    int Line() const { return hasPeek_ ? peek_.line : line_; }

private:
    // Skips whitespace and // comments. A comment runs to the end of its line; its newline is left
    // for the next turn of the loop, so it is still counted.
    void SkipBlanks()
    {
        while (pos_ < s_.size()) {
            const QChar c = s_.at(pos_);
            if (c == QLatin1Char('\n')) {
                ++line_;
                ++pos_;
            } else if (c.isSpace()) {
                ++pos_;
            } else if (c == QLatin1Char('/') && pos_ + 1 < s_.size() && s_.at(pos_ + 1) == QLatin1Char('/')) {
                while (pos_ < s_.size() && s_.at(pos_) != QLatin1Char('\n'))
                    ++pos_;
            } else {
                break;
            }
        }
    }

    Token Next()
    {
        SkipBlanks();
        Token t;
        t.line = line_;
        if (pos_ >= s_.size())
            return t;
        const QChar c = s_.at(pos_);
        // Dots belong to identifiers, so Font.Name or Items.Strings arrive as one Ident token for
        // ApplyProperty to split.
        if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = pos_;
            while (pos_ < s_.size() && (s_.at(pos_).isLetterOrNumber() || s_.at(pos_) == QLatin1Char('_')
                                        || s_.at(pos_) == QLatin1Char('.')))
                ++pos_;
            t.type = Token::Ident;
            t.text = s_.mid(start, pos_ - start);
            return t;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return ReadString(t);
        // A sign starts a number only when a digit or '$' follows at once. A lone '+' stays a
        // symbol, which is how ParseValue joins strings.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && pos_ + 1 < s_.size()
                            && (s_.at(pos_ + 1).isDigit() || s_.at(pos_ + 1) == QLatin1Char('$')))
            || c == QLatin1Char('$'))
            return ReadNumber(t);
        // Any other character, such as = : [ ] ( ) < > { } or ',', is returned alone as a symbol.
        t.type = Token::Symbol;
        t.text = c;
        ++pos_;
        return t;
    }

    // A string is a run of 'quoted' parts and #nn character codes with nothing between.
    Token ReadString(Token t)
    {
        // Quoted parts and #codes may follow one another with nothing between, and all are joined:
        // 'it''s'#$41 gives it's followed by the character with code 0x41.
        t.type = Token::String;
        while (pos_ < s_.size()) {
            const QChar c = s_.at(pos_);
            if (c == QLatin1Char('\'')) {
                ++pos_;
                for (;;) {
                    // A quoted part cannot run past the end of its line.
                    if (pos_ >= s_.size() || s_.at(pos_) == QLatin1Char('\n'))
                        throw TLayoutError(t.line, QStringLiteral("string not closed"));
                    const QChar d = s_.at(pos_++);
                    if (d == QLatin1Char('\'')) {
                        // Two quotes in a row stand for one quote character and do not end the
                        // part.
                        if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char('\'')) {
                            t.text += QLatin1Char('\'');
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    t.text += d;
                }
            } else if (c == QLatin1Char('#')) {
                ++pos_;
                const int start = pos_;
                bool hex = false;
                if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char('$')) {
                    hex = true;
                    ++pos_;
                }
                const int digits = pos_;
                // Digits are decimal unless a '$' follows the '#'. A '#' with no digits fails the
                // conversion and is reported.
                while (pos_ < s_.size() && (hex ? isxdigit(s_.at(pos_).toLatin1()) : s_.at(pos_).isDigit()))
                    ++pos_;
                bool ok = false;
                const uint code = s_.mid(digits, pos_ - digits).toUInt(&ok, hex ? 16 : 10);
                // Codes above the largest Unicode code point are rejected before the conversion.
                if (!ok || code > 0x10FFFF)
                    throw TLayoutError(t.line, QStringLiteral("invalid character code #%1").arg(s_.mid(start, pos_ - start)));
                t.text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
            } else {
                break;
            }
        }
        return t;
    }

    Token ReadNumber(Token t)
    {
        // The sign is scanned here, but for hex it is applied by hand, since only the digit run
        // after '$' is converted: "-$10" gives -16.
        const int start = pos_;
        if (s_.at(pos_) == QLatin1Char('-') || s_.at(pos_) == QLatin1Char('+'))
            ++pos_;
        bool ok = false;
        if (pos_ < s_.size() && s_.at(pos_) == QLatin1Char('$')) {
            ++pos_;
            const int digits = pos_;
            while (pos_ < s_.size() && isxdigit(s_.at(pos_).toLatin1()))
                ++pos_;
            const qint64 v = s_.mid(digits, pos_ - digits).toLongLong(&ok, 16);
            t.type = Token::Integer;
            t.integer = s_.at(start) == QLatin1Char('-') ? -v : v;
        } else {
            // A '.' or an exponent marks a float, and the exponent may carry its own sign:
            // "1.5e-3" is a Float, "15" an Integer.
            bool isFloat = false;
            while (pos_ < s_.size()) {
                const QChar c = s_.at(pos_);
                if (c.isDigit()) {
                    ++pos_;
                } else if (c == QLatin1Char('.') || c == QLatin1Char('e') || c == QLatin1Char('E')) {
                    isFloat = true;
                    ++pos_;
                    if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && pos_ < s_.size()
                        && (s_.at(pos_) == QLatin1Char('-') || s_.at(pos_) == QLatin1Char('+')))
                        ++pos_;
                } else {
                    break;
                }
            }
            const QString num = s_.mid(start, pos_ - start);
            if (isFloat) {
                t.type = Token::Float;
                t.real = num.toDouble(&ok);
            } else {
                t.type = Token::Integer;
                t.integer = num.toLongLong(&ok);
            }
        }
        // This covers a '$' with no digits, a hex value too large for 64 bits and malformed text
        // such as "1.2.3".
        if (!ok)
            throw TLayoutError(t.line, QStringLiteral("invalid number %1").arg(s_.mid(start, pos_ - start)));
        return t;
    }

    QString s_;
    int pos_ = 0;
    int line_ = 1;
    Token peek_;
    bool hasPeek_ = false;
};

// ---------------------------------------------------------------------------------------
// Parser

bool IsObjectKeyword(const QString &s)
{
    // All three keywords open an object in the same way; they differ only in the lower-cased
    // keyword kept in node.kind.
    return s.compare(QLatin1String("object"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("inherited"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("inline"), Qt::CaseInsensitive) == 0;
}

bool IsWord(const Token &t, const char *word)
{
    return t.type == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsSymbol(const Token &t, char c) { return t.type == Token::Symbol && t.text == QLatin1Char(c); }

// Names a token for error messages; identifiers and symbols are quoted with their text.
QString Describe(const Token &t)
{
    switch (t.type) {
    case Token::End: return QStringLiteral("the end of the text");
    case Token::String: return QStringLiteral("a string");
    case Token::Integer:
    case Token::Float: return QStringLiteral("a number");
    case Token::Binary: return QStringLiteral("binary data");
    default: return QStringLiteral("'%1'").arg(t.text);
    }
}

// Objects, lists and collections nest at most this deep: the parser (and whatever walks the
// tree after it) recurses once per level, and a layout file is text anyone can edit.
constexpr int kMaxLayoutDepth = 100;

// A recursive-descent parser over the Lexer. depth_ counts the objects, lists and collections open
// at the moment.
class Parser
{
public:
    explicit Parser(const QString &text) : lex_(text) {}

    // The whole text must be one object; anything after its closing 'end' is an error.
    TLayoutNode ParseRoot()
    {
        TLayoutNode node = ParseObject();
        const Token t = lex_.Take();
        if (t.type != Token::End)
            throw TLayoutError(t.line, QStringLiteral("unexpected %1 after the last 'end'").arg(Describe(t)));
        return node;
    }

private:
    // One level of nesting for as long as it lives; throws past the bound.
    class Nest
    {
    public:
        Nest(Parser &p, int line) : p_(p)
        {
            // The counter is undone before throwing because a constructor that throws never runs
            // its destructor; without this, depth_ would stay one too high.
            if (++p_.depth_ > kMaxLayoutDepth) {
                --p_.depth_;
                throw TLayoutError(line, QStringLiteral("nested deeper than %1 levels").arg(kMaxLayoutDepth));
            }
        }
        ~Nest() { --p_.depth_; }
        Nest(const Nest &) = delete;
        Nest &operator=(const Nest &) = delete;

    private:
        Parser &p_;
    };

    // Accepts "object Name: TClass" or just "object TClass"; in the second form the node has no
    // name.
    TLayoutNode ParseObject()
    {
        const Nest nest(*this, lex_.Peek().line);
        Token t = lex_.Take();
        if (t.type != Token::Ident || !IsObjectKeyword(t.text))
            throw TLayoutError(t.line, QStringLiteral("expected 'object', found %1").arg(Describe(t)));
        TLayoutNode node;
        node.kind = t.text.toLower();
        node.line = t.line;
        Token first = lex_.Take();
        if (first.type != Token::Ident)
            throw TLayoutError(first.line, QStringLiteral("expected a name or class after '%1', found %2").arg(t.text, Describe(first)));
        if (IsSymbol(lex_.Peek(), ':')) {
            lex_.Take();
            Token cls = lex_.Take();
            if (cls.type != Token::Ident)
                throw TLayoutError(cls.line, QStringLiteral("expected a class name after ':', found %1").arg(Describe(cls)));
            node.name = first.text;
            node.className = cls.text;
        } else {
            node.className = first.text;
        }
        // The index in brackets must be an integer and is then discarded.
        if (IsSymbol(lex_.Peek(), '[')) { // creation order index: kept by the writer, not needed here
            lex_.Take();
            Token idx = lex_.Take();
            Token close = lex_.Take();
            if (idx.type != Token::Integer || !IsSymbol(close, ']'))
                throw TLayoutError(idx.line, QStringLiteral("expected an index in [ ]"));
        }
        // Properties and child objects may be mixed in any order until 'end'. An object left
        // unclosed is reported at the line where it began.
        for (;;) {
            const Token &p = lex_.Peek();
            if (p.type == Token::End)
                throw TLayoutError(node.line, QStringLiteral("object %1 is not closed with 'end'").arg(node.name.isEmpty() ? node.className : node.name));
            if (IsWord(p, "end")) {
                lex_.Take();
                return node;
            }
            if (p.type == Token::Ident && IsObjectKeyword(p.text)) {
                node.children.append(ParseObject());
                continue;
            }
            node.properties.append(ParseProperty());
        }
    }

    // Expects Name = value; the name token may be dotted.
    TLayoutProperty ParseProperty()
    {
        Token name = lex_.Take();
        if (name.type != Token::Ident)
            throw TLayoutError(name.line, QStringLiteral("expected a property name, found %1").arg(Describe(name)));
        Token eq = lex_.Take();
        if (!IsSymbol(eq, '='))
            throw TLayoutError(eq.line, QStringLiteral("expected '=' after %1, found %2").arg(name.text, Describe(eq)));
        TLayoutProperty prop;
        prop.name = name.text;
        prop.line = name.line;
        prop.value = ParseValue();
        return prop;
    }

    TLayoutValue ParseValue()
    {
        Token t = lex_.Take();
        TLayoutValue v;
        v.line = t.line;
        switch (t.type) {
        case Token::Integer:
            v.kind = TLayoutValue::Integer;
            v.scalar = t.integer;
            return v;
        case Token::Float:
            v.kind = TLayoutValue::Float;
            v.scalar = t.real;
            return v;
        case Token::String: {
            QString s = t.text;
            // Strings joined with '+' become one value, across lines too: 'ab' + 'cd' gives abcd.
            // Only a string may follow a '+'.
            while (IsSymbol(lex_.Peek(), '+')) {
                lex_.Take();
                Token more = lex_.Take();
                if (more.type != Token::String)
                    throw TLayoutError(more.line, QStringLiteral("expected a string after '+', found %1").arg(Describe(more)));
                s += more.text;
            }
            v.kind = TLayoutValue::String;
            v.scalar = s;
            return v;
        }
        // Identifiers are kept as text; ApplyProperty decides later whether each is a boolean, an
        // enum key, a colour, a component name or a handler name.
        case Token::Ident:
            v.kind = TLayoutValue::Ident;
            v.scalar = t.text;
            return v;
        case Token::Symbol:
            if (t.text == QLatin1String("["))
                return ParseSet(v);
            if (t.text == QLatin1String("("))
                return ParseList(v);
            if (t.text == QLatin1String("<"))
                return ParseCollection(v);
            if (t.text == QLatin1String("{")) {
                Token bin = lex_.TakeBinary(t.line);
                v.kind = TLayoutValue::Binary;
                // Hex pairs become bytes; the Lexer has already rejected other characters and odd
                // counts.
                v.scalar = QByteArray::fromHex(bin.text.toLatin1());
                return v;
            }
            break;
        default:
            break;
        }
        throw TLayoutError(t.line, QStringLiteral("expected a value, found %1").arg(Describe(t)));
    }

    // A set holds only identifiers and integers, so it needs no depth guard. "[]" is empty, and a
    // trailing comma as in "[a,]" is an error.
    TLayoutValue ParseSet(TLayoutValue v)
    {
        v.kind = TLayoutValue::Set;
        if (IsSymbol(lex_.Peek(), ']')) {
            lex_.Take();
            return v;
        }
        for (;;) {
            Token t = lex_.Take();
            if (t.type != Token::Ident && t.type != Token::Integer)
                throw TLayoutError(t.line, QStringLiteral("expected a set element, found %1").arg(Describe(t)));
            TLayoutValue item;
            item.line = t.line;
            item.kind = t.type == Token::Ident ? TLayoutValue::Ident : TLayoutValue::Integer;
            item.scalar = t.type == Token::Ident ? QVariant(t.text) : QVariant(t.integer);
            v.items.append(item);
            Token sep = lex_.Take();
            if (IsSymbol(sep, ']'))
                return v;
            if (!IsSymbol(sep, ','))
                throw TLayoutError(sep.line, QStringLiteral("expected ',' or ']' in a set, found %1").arg(Describe(sep)));
        }
    }

    TLayoutValue ParseList(TLayoutValue v)
    {
        const Nest nest(*this, v.line);
        v.kind = TLayoutValue::List;
        // Commas between items are optional, so "(1 2)" and "(1, 2)" read the same. Items may be
        // any value, nested lists included.
        while (!IsSymbol(lex_.Peek(), ')')) {
            if (lex_.Peek().type == Token::End)
                throw TLayoutError(v.line, QStringLiteral("list not closed with ')'"));
            v.items.append(ParseValue());
            if (IsSymbol(lex_.Peek(), ','))
                lex_.Take();
        }
        lex_.Take();
        return v;
    }

    // Each entry is "item ... end" and holds properties only. An optional [n] after 'item' is
    // skipped, with only its ']' checked.
    TLayoutValue ParseCollection(TLayoutValue v)
    {
        const Nest nest(*this, v.line);
        v.kind = TLayoutValue::Collection;
        for (;;) {
            Token t = lex_.Take();
            if (IsSymbol(t, '>'))
                return v;
            if (!IsWord(t, "item"))
                throw TLayoutError(t.line, QStringLiteral("expected 'item' or '>' in a collection, found %1").arg(Describe(t)));
            if (IsSymbol(lex_.Peek(), '[')) {
                lex_.Take();
                lex_.Take();
                if (!IsSymbol(lex_.Take(), ']'))
                    throw TLayoutError(t.line, QStringLiteral("expected ']' after the item index"));
            }
            QList<TLayoutProperty> props;
            for (;;) {
                const Token &p = lex_.Peek();
                if (p.type == Token::End)
                    throw TLayoutError(t.line, QStringLiteral("item not closed with 'end'"));
                if (IsWord(p, "end")) {
                    lex_.Take();
                    break;
                }
                props.append(ParseProperty());
            }
            v.collection.append(props);
        }
    }

    Lexer lex_;
    int depth_ = 0;
};

// A layout value as a plain QVariant, for collection items.
QVariant PlainValue(const TLayoutValue &v)
{
    // Lists and sets keep only each item's scalar as text, so a list nested inside a list becomes
    // an empty string.
    switch (v.kind) {
    case TLayoutValue::List: {
        QStringList list;
        for (const TLayoutValue &i : v.items)
            list << i.scalar.toString();
        return list;
    }
    case TLayoutValue::Set: {
        QStringList list;
        for (const TLayoutValue &i : v.items)
            list << i.scalar.toString();
        // A set becomes its text form: [fsBold, fsItalic] gives "[fsBold,fsItalic]".
        return QLatin1Char('[') + list.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // Each collection item becomes a map from property name to value, recursing for nested values.
    case TLayoutValue::Collection: {
        QVariantList items;
        for (const auto &props : v.collection) {
            QVariantMap m;
            for (const TLayoutProperty &p : props)
                m.insert(p.name, PlainValue(p.value));
            items.append(m);
        }
        return items;
    }
    default:
        return v.scalar;
    }
}

// Design-time properties the original's designer stored; nothing at run time uses them.
bool IsDesignOnly(const QString &name)
{
    // Matched case-insensitively; ApplyProperty drops these silently.
    static const char *const names[] = {"DesignSize", "ExplicitLeft", "ExplicitTop", "ExplicitWidth",
                                        "ExplicitHeight", "DesignInfo"};
    for (const char *n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// The text of a value for error messages. Strings are re-quoted, compound values use PlainValue's
// text form, and binary data is abbreviated.
QString TLayoutValue::ToText() const
{
    switch (kind) {
    case String: return QLatin1Char('\'') + scalar.toString() + QLatin1Char('\'');
    case Set: case List: case Collection: return PlainValue(*this).toString();
    case Binary: return QStringLiteral("{...}");
    default: return scalar.toString();
    }
}

TLayoutNode ParseLayout(const QString &text)
{
    Parser p(text);
    return p.ParseRoot();
}

// -----------------------------------------------------------------------------------------
// Reader

bool TLayoutReader::ReadInto(QObject *root, const QString &text)
{
    // Every run resets the error, the loaded list and the fixups, so one reader can be used again.
    error_.clear();
    errorLine_ = 0;
    root_ = root;
    eventTarget_ = root;
    loaded_.clear();
    fixups_.clear();
    try {
        // On an error the components already read stay, and Finish still runs, so they get Loaded
        // and the references read so far are set.
        const TLayoutNode node = ParseLayout(text);
        // The root takes the text's name unless it already has one of its own.
        if (TComponent *c = AsComponent(root); c && c->Name().isEmpty() && !node.name.isEmpty())
            c->SetName(node.name);
        ReadNode(node, root, root);
        Finish();
        // Finish may record an unresolved reference without throwing, so success is judged by
        // error_ and not by reaching this line.
        return error_.isEmpty();
    } catch (const TLayoutError &e) {
        Fail(e);
        Finish();
        return false;
    }
}

// Reads one object's text into `existing`, or into a new component of the text's class owned by
// `owner`. Returns the object, or on error returns `existing` (possibly null) after deleting any
// object this call created.
QObject *TLayoutReader::ReadComponent(const QString &text, QObject *owner, QWidget *parent,
                                      QObject *existing, QObject *eventTarget)
{
    error_.clear();
    errorLine_ = 0;
    loaded_.clear();
    fixups_.clear();
    root_ = owner;
    // Handlers bind to the given target, or else to the window that owns `owner`.
    eventTarget_ = eventTarget ? eventTarget : OwnerWindow(owner);
    QPointer<QObject> made;
    try {
        const TLayoutNode node = ParseLayout(text);
        QObject *object = existing;
        if (!object) {
            object = TClassRegistry::Instance().Create(node.className, owner);
            if (!object)
                throw TLayoutError(node.line, QStringLiteral("unknown class %1").arg(node.className));
            made = object;
            // A name already taken by another component makes the whole read fail.
            if (TComponent *c = AsComponent(object); c && !node.name.isEmpty() && !c->SetName(node.name))
                throw TLayoutError(node.line, QStringLiteral("a component named %1 already exists").arg(node.name));
        }
        // Only a newly made control gets a parent; an existing object keeps its place.
        if (auto *ctl = qobject_cast<TControl *>(object); ctl && parent && !existing)
            ctl->SetParentControl(parent);
        // Without an owner, the new object owns its own children.
        ReadNode(node, object, owner ? owner : object);
        Finish();
        return object;
    } catch (const TLayoutError &e) {
        Fail(e);
        Finish();
        // Because `made` is a QPointer, this does nothing if the object was already destroyed.
        delete made.data();
        return existing;
    }
}

// Keeps the exception's text and line; a later failure overwrites them.
void TLayoutReader::Fail(const TLayoutError &e)
{
    error_ = e.Text();
    errorLine_ = e.line;
}

// Marks the object as loading and reads its properties before its children, so children are
// created after the parent's own values are set.
void TLayoutReader::ReadNode(const TLayoutNode &node, QObject *object, QObject *owner)
{
    if (TComponent *c = AsComponent(object)) {
        c->SetComponentState(csLoading, true);
        // The root is appended only as the first entry, so it appears in loaded_ at most once.
        if (object != root_ || loaded_.isEmpty())
            loaded_.append(object);
    }
    for (const TLayoutProperty &prop : node.properties)
        ApplyProperty(object, prop);
    for (const TLayoutNode &child : node.children)
        ReadChild(child, object, owner);
}

QObject *TLayoutReader::ReadChild(const TLayoutNode &child, QObject *enclosing, QObject *owner)
{
    TComponent *ownerComp = AsComponent(owner);
    // Looks the child up by name among the owner's components, so text read into an existing
    // window reuses components already made. A found component must be of the named class or a
    // class derived from it.
    QObject *object = ownerComp ? ownerComp->FindOwned(child.name) : nullptr;
    if (object && !TClassRegistry::InheritsFrom(object, child.className))
        throw TLayoutError(child.line, QStringLiteral("%1 is a %2, not a %3").arg(child.name, ClassNameOf(object), child.className));
    if (!object) {
        object = TClassRegistry::Instance().Create(child.className, owner);
        if (!object)
            throw TLayoutError(child.line, QStringLiteral("unknown class %1").arg(child.className));
        // A new component whose name is already taken is deleted before the error is thrown.
        if (TComponent *c = AsComponent(object); c && !child.name.isEmpty() && !c->SetName(child.name)) {
            delete object;
            throw TLayoutError(child.line, QStringLiteral("a component named %1 already exists").arg(child.name));
        }
        auto *control = qobject_cast<TControl *>(object);
        auto *parent = qobject_cast<TControl *>(enclosing);
        // For a control inside a control, its properties are written before SetParentControl, so
        // it enters its parent already at its own position and size; its children follow. This
        // path does ReadNode's loading work itself.
        if (control && parent) {
            // Children are placed after their own position properties are known.
            TComponent *c = AsComponent(object);
            c->SetComponentState(csLoading, true);
            loaded_.append(object);
            for (const TLayoutProperty &prop : child.properties)
                ApplyProperty(object, prop);
            control->SetParentControl(parent);
            for (const TLayoutNode &grandChild : child.children)
                ReadChild(grandChild, object, owner);
            return object;
        }
        // A non-control, or a control whose enclosing object is not a control, is handed to the
        // enclosing component through AcceptChild.
        if (TComponent *enc = AsComponent(enclosing))
            enc->AcceptChild(object);
    }
    // A component found by name is not moved to a new parent.
    ReadNode(child, object, owner);
    return object;
}

void TLayoutReader::ApplyProperty(QObject *object, const TLayoutProperty &prop)
{
    // An event is any signal named by the property: OnClick, and the program's own AfterChange,
    // BeforeAsk ... that carry no "On".
    if (prop.value.kind == TLayoutValue::Ident && !prop.name.contains(QLatin1Char('.'))) {
        // A dotted name or a non-identifier value is never treated as an event, so OnClick = 'x'
        // is read as an ordinary property.
        const QByteArray sig = prop.name.toLatin1();
        const QMetaObject *mo = object->metaObject();
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && QString::fromLatin1(m.name()).compare(prop.name, Qt::CaseInsensitive) == 0) {
                BindEvent(object, prop);
                return;
            }
        }
    }
    // Listed names are dropped before the path is resolved, so they raise no unknown-property
    // error.
    if (IsDesignOnly(prop.name))
        return;

    QObject *holder = nullptr;
    QMetaProperty p;
    QString path = prop.name;
    // "Items.Strings" and "Lines.Strings" are the string-list property itself.
    if (path.endsWith(QLatin1String(".Strings"), Qt::CaseInsensitive))
        path.chop(8);
    QString err;
    // Resolution fails with its own message for an unknown name. The holder returned with the
    // property is the object the value is finally written to.
    if (!ResolvePropertyPath(object, path, &holder, &p, &err))
        throw TLayoutError(prop.line, err);

    const TLayoutValue &v = prop.value;
    QVariant value;
    const int type = p.metaType().id();
    bool ok = true;

    // Enum properties accept a raw integer, a set of flag names, or one key name.
    if (p.isEnumType()) {
        const QMetaEnum me = p.enumerator();
        if (v.kind == TLayoutValue::Integer) {
            value = int(v.scalar.toLongLong());
        } else if (me.isFlag() && v.kind == TLayoutValue::Set) {
            QStringList keys;
            for (const TLayoutValue &i : v.items)
                keys << i.scalar.toString();
            int n = 0;
            // The keys are joined with '|' for Qt's parser: [fsBold, fsItalic] becomes
            // "fsBold|fsItalic", which gives 1|2 = 3. An empty set gives 0, and any unknown key
            // fails.
            if (!keys.isEmpty())
                n = me.keysToValue(keys.join(QLatin1Char('|')).toLatin1().constData(), &ok);
            value = n;
        } else if (!me.isFlag() && v.kind == TLayoutValue::Ident) {
            value = me.keyToValue(v.scalar.toString().toLatin1().constData(), &ok);
        } else {
            ok = false;
        }
    } else if (p.metaType().flags() & QMetaType::PointerToQObject) {
        // An object reference must be an identifier; nil clears the property at once.
        if (v.kind != TLayoutValue::Ident) {
            ok = false;
        } else if (v.scalar.toString().compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
            value = QVariant::fromValue<QObject *>(nullptr);
        } else {
            // Any other name is written in Finish, since the component it names may appear later
            // in the text.
            fixups_.append(Fixup{holder, QString::fromLatin1(p.name()), v.scalar.toString(), prop.line});
            return;
        }
    } else {
        switch (type) {
        case QMetaType::Bool:
            // Only True and False, in any case, are booleans; 1 or 0 are rejected.
            if (v.kind == TLayoutValue::Ident && v.scalar.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                value = true;
            else if (v.kind == TLayoutValue::Ident && v.scalar.toString().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                value = false;
            else
                ok = false;
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            if (v.kind == TLayoutValue::Integer) {
                value = v.scalar.toLongLong();
            } else if (v.kind == TLayoutValue::Ident) {
                // Identifiers on integer properties go through IdentToColor, so Color = clBtnFace
                // stores 0x8000000F as an int, and a named colour works on any int property.
                TColor c = 0;
                ok = IdentToColor(v.scalar.toString(), &c);
                value = c;
            } else {
                ok = false;
            }
            break;
        case QMetaType::Double:
            // Integers are accepted for doubles and widened.
            ok = v.kind == TLayoutValue::Integer || v.kind == TLayoutValue::Float;
            value = v.scalar.toDouble();
            break;
        case QMetaType::QString:
            // Only a quoted string is accepted; an identifier on a string property is an error.
            ok = v.kind == TLayoutValue::String;
            value = v.scalar.toString();
            break;
        case QMetaType::QStringList:
            ok = v.kind == TLayoutValue::List;
            value = PlainValue(v);
            break;
        case QMetaType::QByteArray:
            // Binary data is written as its bytes, a string as its UTF-8 encoding.
            ok = v.kind == TLayoutValue::Binary || v.kind == TLayoutValue::String;
            value = v.kind == TLayoutValue::Binary ? v.scalar.toByteArray() : v.scalar.toString().toUtf8();
            break;
        case QMetaType::QVariantList:
            ok = v.kind == TLayoutValue::Collection || v.kind == TLayoutValue::List;
            value = PlainValue(v);
            break;
        default:
            // Other types take PlainValue and rely on QMetaProperty::write to convert it; a
            // conversion that fails surfaces as the error below.
            value = PlainValue(v);
            break;
        }
    }
    if (!ok)
        throw TLayoutError(prop.line, QStringLiteral("invalid value %1 for property %2").arg(v.ToText(), prop.name));
    // Read-only properties fail here too, even with a valid value.
    if (!p.isWritable() || !p.write(holder, value))
        throw TLayoutError(prop.line, QStringLiteral("cannot set property %1 to %2").arg(prop.name, v.ToText()));
}

// Connects the signal named by the property to the method of eventTarget_ named by the value,
// matching both names case-insensitively.
void TLayoutReader::BindEvent(QObject *object, const TLayoutProperty &prop)
{
    const QString handler = prop.value.scalar.toString();
    const QMetaObject *mo = object->metaObject();
    QMetaMethod signal;
    // If several signals share the name, the last one in the meta-object wins.
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal && QString::fromLatin1(m.name()).compare(prop.name, Qt::CaseInsensitive) == 0)
            signal = m;
    }
    if (!eventTarget_)
        throw TLayoutError(prop.line, QStringLiteral("no window to bind %1 = %2 to").arg(prop.name, handler));
    const QMetaObject *tmo = eventTarget_->metaObject();
    for (int i = 0; i < tmo->methodCount(); ++i) {
        const QMetaMethod m = tmo->method(i);
        if (QString::fromLatin1(m.name()).compare(handler, Qt::CaseInsensitive) != 0)
            continue;
        // Slots and invokable methods qualify; a signal of the target does not.
        if (m.methodType() != QMetaMethod::Slot && m.methodType() != QMetaMethod::Method)
            continue;
        // A method whose arguments do not fit the signal is passed over, so a same-named method
        // with fitting arguments can still match.
        if (!QMetaObject::checkConnectArgs(signal, m))
            continue;
        // One handler per event, as in the original: a new binding replaces the old one.
        QObject::disconnect(object, signal, nullptr, QMetaMethod());
        // The disconnect above drops every receiver of the signal, connections made in code
        // included. The direct connection runs the handler on the thread that emits the signal.
        QObject::connect(object, signal, eventTarget_, m, Qt::DirectConnection);
        return;
    }
    // Raised when no method of the target has the handler's name, a fitting kind and fitting
    // arguments.
    throw TLayoutError(prop.line, QStringLiteral("%1 has no handler %2 for %3")
                                      .arg(QLatin1String(tmo->className()), handler, prop.name));
}

void TLayoutReader::Finish()
{
    for (const Fixup &f : fixups_) {
        // A holder destroyed since its property was read is skipped.
        if (!f.holder)
            continue;
        // The name is searched in the root first, then in the root's window when that is another
        // object, and finally compared with the root's own name, so a reference may name the root
        // itself or a component of its window.
        QObject *target = FindComponent(root_, f.target);
        if (!target && root_ && OwnerWindow(root_) && OwnerWindow(root_) != root_)
            target = FindComponent(OwnerWindow(root_), f.target);
        if (!target && root_ && f.target.compare(root_->objectName(), Qt::CaseInsensitive) == 0)
            target = root_;
        if (!target) {
            // Only the first unresolved name is reported; the others are still tried.
            if (error_.isEmpty()) {
                error_ = TLayoutError(f.line, QStringLiteral("no component named %1").arg(f.target)).Text();
                errorLine_ = f.line;
            }
            continue;
        }
        // The property is looked up again by name on the holder, and the component found is
        // written as a QObject pointer.
        const QMetaProperty p = FindProperty(f.holder, f.property);
        p.write(f.holder, QVariant::fromValue(target));
    }
    fixups_.clear();
    // Components first in reading order, the root last, so the root sees its loaded children.
    QList<QPointer<QObject>> list = loaded_;
    loaded_.clear();
    QPointer<QObject> rootLoaded;
    // Objects destroyed during loading are skipped, and so are any no longer loading.
    for (const auto &o : list) {
        if (!o)
            continue;
        if (o == root_) {
            rootLoaded = o;
            continue;
        }
        if (TComponent *c = AsComponent(o); c && c->IsLoading())
            c->Loaded();
    }
    // The root gets Loaded after all its components.
    if (rootLoaded)
        if (TComponent *c = AsComponent(rootLoaded); c && c->IsLoading())
            c->Loaded();
}
