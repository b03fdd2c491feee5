/*
 * Compiles a filter text into a tree of TFilterNode and tests records against it. Tokenize splits
 * the text into tokens, each keeping its start offset for error messages. A recursive-descent
 * Parser then builds or-chains of and-chains of "not" terms and primaries; it looks field names up
 * in the field definitions and converts each literal to the compared field's type once, at compile
 * time. Eval walks the tree for each record and fetches field values by index through a callback.
 * Compile replaces the tree, and Matches with no tree accepts every record.
 */
#include "tables/filterexpr.h"

#include <vector>

namespace {

// End marks the end of the text; Tokenize always appends it as the last token.
enum class TokKind { End, LParen, RParen, Op, Name, Text, Number };

struct Token
{
    TokKind kind = TokKind::End;
    QString text;
    // Offset in the filter text where the token starts, counted from 0.
    int pos = 0;
};

enum class CmpOp { Eq, Ne, Lt, Gt, Le, Ge };

} // namespace

struct TFilterNode
{
    // Const is also what a comparison of two literals becomes at compile time.
    enum Kind { Or, And, Not, Cmp, IsNull, Const } kind = Const;
    // Or, And: all operands (a chain of "and" is one node, so a long filter is not a deep
    // tree); Not: its one operand.
    std::vector<std::unique_ptr<TFilterNode>> kids;
    // Comparison: left is a field (leftField >= 0) or a value; right the same.
    int leftField = -1, rightField = -1;
    QVariant leftValue, rightValue;
    CmpOp op = CmpOp::Eq;
    bool partial = false;       // right value is a prefix (text)
    bool textCompare = false;   // compare as texts (a literal that is no value of the field's type)
    bool caseInsensitive = false;
    bool negate = false;        // IsNull: "is not null"
    bool constant = false;      // Const: the result
};

namespace {

// Brackets and "not" nest at most this deep: the parser and the evaluation recurse once per
// level, and a filter text may come from a file or another program.
constexpr int kMaxFilterDepth = 100;

// Holds the text, the token list and a read position; Parse is the only entry, and the first error
// recorded is the one reported.
class Parser
{
public:
    Parser(const QString &text, const TFieldDefs &fields, TFilterExpr::Options options)
        : s_(text), fields_(fields), options_(options)
    {
    }

    std::unique_ptr<TFilterNode> Parse(QString *error)
    {
        if (!Tokenize()) {
            *error = error_;
            return nullptr;
        }
        auto node = ParseOr();
        if (node && Peek().kind != TokKind::End)
            Fail(QStringLiteral("unexpected \"%1\"").arg(Peek().text), Peek().pos);
        if (!error_.isEmpty()) {
            *error = error_;
            return nullptr;
        }
        return node;
    }

private:
    // Keeps only the first error, so failures on the way back out of the recursion cannot replace
    // the message that names the real cause. Positions are shown counted from 1.
    void Fail(const QString &what, int pos)
    {
        if (error_.isEmpty())
            error_ = QStringLiteral("Filter \"%1\": %2 at %3").arg(s_, what).arg(pos + 1);
    }

    bool Tokenize()
    {
        int i = 0;
        const int n = s_.size();
        while (i < n) {
            const QChar c = s_[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            if (c == QLatin1Char('(')) {
                t.kind = TokKind::LParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char(')')) {
                t.kind = TokKind::RParen;
                t.text = c;
                ++i;
            } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                       c == QLatin1Char('!')) {
                t.kind = TokKind::Op;
                t.text = c;
                ++i;
                // Two-character operators are "==", "<=", ">=", "!=" and "<>". Any other following
                // character starts the next token, so ">>" gives two ">" tokens.
                if (i < n && (s_[i] == QLatin1Char('=') || (c == QLatin1Char('<') && s_[i] == QLatin1Char('>')))) {
                    t.text += s_[i];
                    ++i;
                }
                if (t.text == QLatin1String("!")) {
                    Fail(QStringLiteral("\"!\" without \"=\""), t.pos);
                    return false;
                }
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                t.kind = TokKind::Text;
                ++i;
                bool closed = false;
                // A doubled quote inside stands for one quote character, so 'it''s' gives it's.
                // Either quote kind can open a text, and only the same kind closes it.
                while (i < n) {
                    if (s_[i] == c) {
                        if (i + 1 < n && s_[i + 1] == c) {
                            t.text += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    t.text += s_[i++];
                }
                if (!closed) {
                    Fail(QStringLiteral("unclosed quote"), t.pos);
                    return false;
                }
            } else if (c == QLatin1Char('[')) {
                t.kind = TokKind::Name;
                // A bracketed name runs to the first "]" and may contain spaces or any other
                // characters; "]" itself cannot appear inside.
                const int close = s_.indexOf(QLatin1Char(']'), i + 1);
                if (close < 0) {
                    Fail(QStringLiteral("unclosed \"[\""), t.pos);
                    return false;
                }
                t.text = s_.mid(i + 1, close - i - 1);
                i = close + 1;
            } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) &&
                                       i + 1 < n && (s_[i + 1].isDigit() || s_[i + 1] == QLatin1Char('.')))) {
                // A sign or dot starts a number only when a digit or dot follows, so "-5" is a
                // number while a lone "-" fails. A sign inside a number is taken only right after
                // "e" or "E", as in "1e-3".
                t.kind = TokKind::Number;
                t.text += c;
                ++i;
                while (i < n && (s_[i].isDigit() || s_[i] == QLatin1Char('.') || s_[i] == QLatin1Char('e') ||
                                 s_[i] == QLatin1Char('E') ||
                                 ((s_[i] == QLatin1Char('-') || s_[i] == QLatin1Char('+')) &&
                                  (s_[i - 1] == QLatin1Char('e') || s_[i - 1] == QLatin1Char('E')))))
                    t.text += s_[i++];
                // A name may start with digits ("1st"): then it is a name.
                if (i < n && (s_[i].isLetter() || s_[i] == QLatin1Char('_'))) {
                    t.kind = TokKind::Name;
                    while (i < n && (s_[i].isLetterOrNumber() || s_[i] == QLatin1Char('_')))
                        t.text += s_[i++];
                }
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                // Names start with a letter or "_" and may contain "$" after the first character.
                // The words and, or, not, is, like and null are also Name tokens; IsWord tells
                // them apart.
                t.kind = TokKind::Name;
                while (i < n && (s_[i].isLetterOrNumber() || s_[i] == QLatin1Char('_') || s_[i] == QLatin1Char('$')))
                    t.text += s_[i++];
            } else {
                Fail(QStringLiteral("unexpected \"%1\"").arg(c), i);
                return false;
            }
            toks_.push_back(t);
        }
        Token end;
        end.pos = n;
        toks_.push_back(end);
        return true;
    }

    const Token &Peek() const { return toks_[pos_]; }
    // Never moves past the End token, so reading past the end keeps returning End, and error
    // messages point at the end of the text.
    Token Next() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
    bool IsWord(const Token &t, const char *w) const
    {
        return t.kind == TokKind::Name && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }

    // Raises the nesting level for one bracket or "not"; false (with the error) past the bound.
    bool Enter(int pos)
    {
        // The caller lowers the counter again after the inner parse returns, so only nesting
        // counts, not the number of brackets in a row.
        if (++depth_ > kMaxFilterDepth) {
            Fail(QStringLiteral("nested deeper than %1 levels").arg(kMaxFilterDepth), pos);
            return false;
        }
        return true;
    }

    std::unique_ptr<TFilterNode> ParseOr() { return ParseChain(TFilterNode::Or, "or"); }
    std::unique_ptr<TFilterNode> ParseAnd() { return ParseChain(TFilterNode::And, "and"); }

    // "x or y or z" (resp. "and"): one node with all operands.
    std::unique_ptr<TFilterNode> ParseChain(TFilterNode::Kind kind, const char *word)
    {
        // Or-operands are and-chains and and-operands are "not" terms, so "a and b or c" becomes
        // Or(And(a, b), c). Chains loop instead of recursing, so they add no depth.
        auto first = kind == TFilterNode::Or ? ParseAnd() : ParseNot();
        if (!first || !IsWord(Peek(), word))
            return first;
        auto n = std::make_unique<TFilterNode>();
        n->kind = kind;
        n->kids.push_back(std::move(first));
        while (IsWord(Peek(), word)) {
            Next();
            auto right = kind == TFilterNode::Or ? ParseAnd() : ParseNot();
            if (!right)
                return nullptr;
            n->kids.push_back(std::move(right));
        }
        return n;
    }

    std::unique_ptr<TFilterNode> ParseNot()
    {
        // Each "not" counts one level, and "not not x" gives two nested Not nodes.
        if (IsWord(Peek(), "not")) {
            if (!Enter(Peek().pos))
                return nullptr;
            Next();
            auto inner = ParseNot();
            --depth_;
            if (!inner)
                return nullptr;
            auto n = std::make_unique<TFilterNode>();
            n->kind = TFilterNode::Not;
            n->kids.push_back(std::move(inner));
            return n;
        }
        return ParsePrimary();
    }

    struct Operand
    {
        int field = -1;
        QVariant value; // literal text (numbers keep their text)
        bool isText = false;
        bool isNull = false;
    };

    bool ParseOperand(Operand *o)
    {
        const Token t = Next();
        switch (t.kind) {
        case TokKind::Name: {
            // The word null, in any case, is the null literal and can never name a field. Any
            // other name must be a field, matched without case.
            if (IsWord(t, "null")) {
                o->isNull = true;
                return true;
            }
            const int f = FindFieldDef(fields_, t.text);
            if (f < 0) {
                Fail(QStringLiteral("field \"%1\" not found").arg(t.text), t.pos);
                return false;
            }
            o->field = f;
            return true;
        }
        case TokKind::Text:
            o->value = t.text;
            o->isText = true;
            return true;
        case TokKind::Number:
            // Number tokens keep their text; it is converted only later, against the field's type.
            o->value = t.text;
            return true;
        default:
            Fail(t.kind == TokKind::End ? QStringLiteral("value missing")
                                        : QStringLiteral("unexpected \"%1\"").arg(t.text),
                 t.pos);
            return false;
        }
    }

    std::unique_ptr<TFilterNode> ParsePrimary()
    {
        if (Peek().kind == TokKind::LParen) {
            if (!Enter(Peek().pos))
                return nullptr;
            Next();
            auto inner = ParseOr();
            --depth_;
            if (!inner)
                return nullptr;
            if (Peek().kind != TokKind::RParen) {
                Fail(QStringLiteral("\")\" missing"), Peek().pos);
                return nullptr;
            }
            Next();
            return inner;
        }
        Operand left;
        if (!ParseOperand(&left))
            return nullptr;
        // Handles "x is null" and "x is not null". The left side may be a field or a literal, and
        // a literal keeps its text.
        if (IsWord(Peek(), "is")) {
            Next();
            bool negate = false;
            if (IsWord(Peek(), "not")) {
                Next();
                negate = true;
            }
            if (!IsWord(Peek(), "null")) {
                Fail(QStringLiteral("\"null\" missing"), Peek().pos);
                return nullptr;
            }
            Next();
            auto n = std::make_unique<TFilterNode>();
            n->kind = TFilterNode::IsNull;
            n->leftField = left.field;
            n->leftValue = left.isNull ? QVariant() : left.value;
            n->negate = negate;
            return n;
        }
        const Token opTok = Next();
        CmpOp op;
        bool like = false;
        if (opTok.kind == TokKind::Op) {
            const QString o = opTok.text;
            if (o == QLatin1String("=") || o == QLatin1String("=="))
                op = CmpOp::Eq;
            else if (o == QLatin1String("<>") || o == QLatin1String("!="))
                op = CmpOp::Ne;
            else if (o == QLatin1String("<"))
                op = CmpOp::Lt;
            else if (o == QLatin1String(">"))
                op = CmpOp::Gt;
            else if (o == QLatin1String("<="))
                op = CmpOp::Le;
            else if (o == QLatin1String(">="))
                op = CmpOp::Ge;
            else {
                Fail(QStringLiteral("unknown operator \"%1\"").arg(o), opTok.pos);
                return nullptr;
            }
        } else if (IsWord(opTok, "like")) {
            // "like" compares for equality; a "%" is turned into "*" below, so a trailing "%"
            // makes it a prefix test.
            op = CmpOp::Eq;
            like = true;
        } else {
            Fail(opTok.kind == TokKind::End ? QStringLiteral("operator missing")
                                            : QStringLiteral("operator expected instead of \"%1\"").arg(opTok.text),
                 opTok.pos);
            return nullptr;
        }
        Operand right;
        if (!ParseOperand(&right))
            return nullptr;
        // A value on the left and a field on the right: turn it round.
        if (left.field < 0 && right.field >= 0) {
            // Example: "5 < [Qty]" becomes "[Qty] > 5"; = and <> read the same either way round.
            std::swap(left, right);
            switch (op) {
            case CmpOp::Lt: op = CmpOp::Gt; break;
            case CmpOp::Gt: op = CmpOp::Lt; break;
            case CmpOp::Le: op = CmpOp::Ge; break;
            case CmpOp::Ge: op = CmpOp::Le; break;
            default: break;
            }
        }
        auto n = std::make_unique<TFilterNode>();
        n->kind = TFilterNode::Cmp;
        n->op = op;
        n->caseInsensitive = options_.CaseInsensitive;
        n->leftField = left.field;
        n->rightField = right.field;
        // With no field on either side, the comparison becomes a Const node. When either side is
        // the null literal, the comparison ignores the case option, and CompareValues makes null =
        // null true.
        if (left.field < 0) {
            // Two values: decide now.
            const int c = left.isNull || right.isNull
                              ? CompareValues(left.isNull ? QVariant() : left.value, right.isNull ? QVariant() : right.value)
                              : CompareValues(left.value, right.value, options_.CaseInsensitive);
            n->kind = TFilterNode::Const;
            n->constant = Decide(op, c);
            return n;
        }
        n->leftValue = QVariant();
        if (right.field < 0) {
            QString text = right.isNull ? QString() : right.value.toString();
            if (like)
                text.replace(QLatin1Char('%'), QLatin1Char('*'));
            const TFieldDef &def = fields_[left.field];
            // A quoted literal ending in "*", with = or <>, becomes a prefix test: [Name] = 'Ab*'
            // tests whether the field's text starts with "Ab". A lone '*' leaves an empty prefix,
            // which every value, null included, starts with.
            if (right.isText && !options_.NoPartialCompare && (op == CmpOp::Eq || op == CmpOp::Ne) &&
                text.endsWith(QLatin1Char('*'))) {
                n->partial = true;
                n->rightValue = text.left(text.size() - 1);
            } else if (right.isNull || text.isEmpty()) {
                // An empty or null literal stays null, so [Name] = '' matches the records whose
                // field is null.
                n->rightValue = QVariant();
            } else {
                QVariant v;
                if (ValueFromText(def.Type, text, &v)) {
                    n->rightValue = v;
                } else {
                    // A literal that is no value of the field's type, such as 'abc' against an
                    // integer field, is compared with the field's caller text instead.
                    n->textCompare = true;
                    n->rightValue = text;
                }
            }
        }
        return n;
    }

public:
    // Turns a three-way result (<0, 0, >0) into the truth value of the operator.
    static bool Decide(CmpOp op, int c)
    {
        switch (op) {
        case CmpOp::Eq: return c == 0;
        case CmpOp::Ne: return c != 0;
        case CmpOp::Lt: return c < 0;
        case CmpOp::Gt: return c > 0;
        case CmpOp::Le: return c <= 0;
        case CmpOp::Ge: return c >= 0;
        }
        return false;
    }

private:
    QString s_;
    const TFieldDefs &fields_;
    TFilterExpr::Options options_;
    std::vector<Token> toks_;
    size_t pos_ = 0;
    int depth_ = 0;
    QString error_;
};

bool Eval(const TFilterNode &n, const std::function<QVariant(int)> &value)
{
    switch (n.kind) {
    // Or and And stop at the first operand that settles the result.
    case TFilterNode::Or:
        for (const auto &k : n.kids)
            if (Eval(*k, value))
                return true;
        return false;
    case TFilterNode::And:
        for (const auto &k : n.kids)
            if (!Eval(*k, value))
                return false;
        return true;
    case TFilterNode::Not:
        return !Eval(*n.kids.front(), value);
    case TFilterNode::Const:
        return n.constant;
    case TFilterNode::IsNull: {
        const QVariant v = n.leftField >= 0 ? value(n.leftField) : n.leftValue;
        // An empty text counts as null here too, although CompareValues treats it as a text.
        const bool isNull = !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
        return n.negate ? !isNull : isNull;
    }
    case TFilterNode::Cmp: {
        const QVariant l = value(n.leftField);
        if (n.rightField >= 0)
            return Parser::Decide(n.op, CompareValues(l, value(n.rightField), n.caseInsensitive));
        // For a partial match, <> gives the opposite of the prefix test.
        if (n.partial) {
            const bool starts = ValueToText(l).startsWith(n.rightValue.toString(),
                                                          n.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            return n.op == CmpOp::Eq ? starts : !starts;
        }
        if (n.textCompare) {
            const bool lnull = !l.isValid() || l.isNull();
            // A null field sorts before any text, so [Qty] < 'abc' is true for it.
            const int c = lnull ? -1
                                : ValueToText(l).compare(n.rightValue.toString(),
                                                         n.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
            return Parser::Decide(n.op, c < 0 ? -1 : (c > 0 ? 1 : 0));
        }
        return Parser::Decide(n.op, CompareValues(l, n.rightValue, n.caseInsensitive));
    }
    }
    return false;
}

} // namespace

TFilterExpr::TFilterExpr() = default;
TFilterExpr::~TFilterExpr() = default;
TFilterExpr::TFilterExpr(TFilterExpr &&) noexcept = default;
TFilterExpr &TFilterExpr::operator=(TFilterExpr &&) noexcept = default;

bool TFilterExpr::Compile(const QString &text, const TFieldDefs &fields, Options options, QString *error)
{
    // The old tree is dropped first, so after a failed compile Matches accepts every record.
    root_.reset();
    // A blank filter means no filter and always compiles.
    if (text.trimmed().isEmpty())
        return true;
    Parser p(text, fields, options);
    QString err;
    auto node = p.Parse(&err);
    if (!node) {
        // The error text is optional; with a null pointer, only the result reports the failure.
        if (error)
            *error = err;
        return false;
    }
    root_ = std::move(node);
    return true;
}

bool TFilterExpr::Matches(const std::function<QVariant(int)> &value) const
{
    // With no tree (a blank or failed filter), every record matches.
    return !root_ || Eval(*root_, value);
}
