/*
 * Compiles a filter text into a flat tree of nodes and evaluates it row by row. tokenize() turns
 * the text into tokens, and the nested Parser builds nodes by recursive descent, OR over AND over
 * NOT over predicates. Impl's builder methods fold constant parts, drop repeated tests and prepare
 * constants and LIKE patterns. Nodes, operands, patterns and junction children sit in vectors of
 * Impl and refer to one another by index. matches() walks the tree from the root with eval(),
 * reads field values through the RowReader and accepts a row only on True. Any error while
 * compiling throws Error, and the message shows the position.
 */
#include "filterexpr.h"

#include "convert.h"

#include <algorithm>
#include <vector>

// Semantics, as the generated filters and the users' own texts need them:
// - SQL three-valued logic: a comparison or LIKE with Null (or Empty) is unknown, NOT keeps it
//   unknown, and only rows whose whole expression is true pass. "X = NULL" means "X IS NULL".
// - A text compared with a number, a Boolean or a date is converted; a text that does not convert
//   is unequal to it and neither less nor greater. Booleans compare as 0 and 1.
// - Ignoring case folds both sides character by character (Cyrillic included), which also makes
//   UPPER() and LOWER() redundant; otherwise they map the field's characters the same way.
// Compiling folds constant parts ("1=1") away and prepares literals and LIKE patterns once.
namespace vl {

namespace {

// How the characters of a text are mapped before they are compared. In the case-insensitive mode
// every text is folded; otherwise UPPER() and LOWER() map the field's characters one by one, which
// keeps comparisons free of allocations.
enum class CharMap : quint8 { None, Upper, Lower, Fold };

// ASCII takes a fast path without QChar, where Lower and Fold agree. Elsewhere, a mapping whose
// result lies beyond the BMP leaves the unit unchanged, so each mapping still turns one UTF-16
// unit into one.
inline char16_t mapChar(char16_t c, CharMap m)
{
    if (c < 128) {
        switch (m) {
        case CharMap::None: return c;
        case CharMap::Upper: return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        case CharMap::Lower:
        case CharMap::Fold: return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        }
    }
    char32_t r = c;
    switch (m) {
    case CharMap::None: return c;
    case CharMap::Upper: r = QChar::toUpper(char32_t(c)); break;
    case CharMap::Lower: r = QChar::toLower(char32_t(c)); break;
    case CharMap::Fold: r = QChar::toCaseFolded(char32_t(c)); break;
    }
    return r <= 0xFFFF ? char16_t(r) : c;
}

// Maps unit by unit into a string of the same length, which is what equalMapped relies on.
QString mapText(QStringView s, CharMap m)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        p[i] = mapChar(s[i].unicode(), m);
    return out;
}

// Compares mapped UTF-16 unit values, not by locale. When neither side is mapped it uses
// QStringView::compare and brings the result to -1, 0 or 1. After a shared prefix the shorter text
// comes first: "ab" < "abc".
int compareMapped(QStringView a, CharMap ma, QStringView b, CharMap mb)
{
    if (ma == CharMap::None && mb == CharMap::None) {
        const int c = a.compare(b, Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = mapChar(a[i].unicode(), ma), cb = mapChar(b[i].unicode(), mb);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool equalMapped(QStringView a, CharMap ma, QStringView b, CharMap mb)
{
    // Each mapping turns one UTF-16 unit into one, so texts of different length never match.
    return a.size() == b.size() && compareMapped(a, ma, b, mb) == 0;
}

// Three-valued logic: a comparison with Null is neither true nor false.
enum class Tri : quint8 { False, True, Unknown };

Tri tri(bool b)
{
    return b ? Tri::True : Tri::False;
}

enum class CmpOp : quint8 { Eq, Ne, Lt, Gt, Le, Ge };

// Turns a three-way result c into the truth of op. fromCompare takes out kUnequal (2) before this
// point, because Ne, Gt and Ge would read it as greater.
bool applyOp(CmpOp op, int c)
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

// Needs only operator< of T; for doubles a NaN on either side gives 0.
template <typename T>
int cmp3(T x, T y)
{
    return x < y ? -1 : (y < x ? 1 : 0);
}

// A LIKE pattern split at '%' into segments; '_' inside a segment matches any one character.
struct LikePattern {
    struct Segment {
        qsizetype offset = 0;
        qsizetype length = 0;
    };
    QString text; // already mapped (folded in the case-insensitive mode)
    std::vector<Segment> parts;
    qsizetype minLength = 0;

    // Splits at every '%', so k signs give k+1 segments, some of them empty: "%ab%" gives "",
    // "ab", "" and minLength 2. No escape character is recognised.
    explicit LikePattern(QString pattern) : text(std::move(pattern))
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u'%') {
                parts.push_back({start, i - start});
                minLength += i - start;
                start = i + 1;
            }
        }
    }

    // The caller must keep at + seg.length within s. matches() ensures this through the minLength
    // check and the bounds it passes to find().
    bool segmentAt(QStringView s, qsizetype at, const Segment &seg, CharMap m) const
    {
        const char16_t *p = reinterpret_cast<const char16_t *>(text.constData()) + seg.offset;
        for (qsizetype i = 0; i < seg.length; ++i) {
            if (p[i] != u'_' && mapChar(s[at + i].unicode(), m) != p[i])
                return false;
        }
        return true;
    }

    // Leftmost place in [from, to] where the segment starts, or -1.
    qsizetype find(QStringView s, qsizetype from, qsizetype to, const Segment &seg, CharMap m) const
    {
        // Reads the segment's first unit, so it is called only for non-empty segments. It checks
        // that unit before the whole segment, and a leading '_' skips the check. When to < from
        // the loop does not run and -1 is returned.
        const char16_t first = text[seg.offset].unicode();
        for (qsizetype at = from; at <= to; ++at) {
            if (first != u'_' && mapChar(s[at].unicode(), m) != first)
                continue;
            if (segmentAt(s, at, seg, m))
                return at;
        }
        return -1;
    }

    bool matches(QStringView s, CharMap m) const
    {
        // A text shorter than all fixed characters together cannot match; this check also keeps
        // every later segment read in range.
        if (s.size() < minLength)
            return false;
        // Without '%' the pattern must cover the whole text, at exactly its length.
        if (parts.size() == 1)
            return s.size() == parts[0].length && segmentAt(s, 0, parts[0], m);
        const Segment &head = parts.front(), &tail = parts.back();
        // The head is anchored at the start and the tail at the end. The minLength check keeps
        // them from overlapping: "a%a" against "a" fails there, since minLength is 2.
        const qsizetype end = s.size() - tail.length;
        if (!segmentAt(s, 0, head, m) || !segmentAt(s, end, tail, m))
            return false;
        // Fixed-length segments between '%': taking each at its leftmost place never loses a match.
        qsizetype pos = head.length;
        // Middle segments are searched left to right, between the end of the previous match and
        // the start of the tail. For "%b%c%" on "abxc", b is found at 1, then c is searched from 2
        // to 3 and found at 3.
        for (size_t i = 1; i + 1 < parts.size(); ++i) {
            const Segment &seg = parts[i];
            if (seg.length == 0)
                continue;
            const qsizetype at = find(s, pos, end - seg.length, seg, m);
            if (at < 0)
                return false;
            pos = at + seg.length;
        }
        return true;
    }
};

// A field or a constant on one side of a comparison.
struct Operand {
    bool isField = false;
    // Index returned by the FieldResolver; stays -1 for a constant.
    int field = -1;
    CharMap map = CharMap::None; // applied to the field's text; constants are mapped already
    Value value;                 // a constant (Null for the NULL keyword)
    // Forms of a constant prepared once; `text` only for a text constant (folded when ignoring case).
    QString text;
    // These stay empty when the constant does not convert; compareTextWith then reports kUnequal.
    std::optional<double> number;
    std::optional<DateTime> date;
    std::optional<bool> boolean;
};

// Nodes point to children, operands and patterns by index into Impl's vectors, not by pointer, so
// growing those vectors while compiling keeps every link valid.
struct Node {
    enum Kind : quint8 { Const, And, Or, Not, Compare, Like, IsNull };
    Kind kind = Const;
    // Read only for Const nodes.
    Tri constant = Tri::True;
    CmpOp op = CmpOp::Eq;
    bool negated = false; // NOT LIKE, IS NOT NULL
    int a = -1;           // operand, child node (NOT), or first of the children (AND, OR)
    int b = -1;           // operand, pattern (LIKE), or number of the children (AND, OR)
};

// Minus and Plus are kept apart from Op because they occur only as the sign before a number.
enum class Tok : quint8 { End, Ident, QuotedIdent, Text, Number, Op, LParen, RParen, Minus, Plus };

struct Token {
    Tok kind = Tok::End;
    qsizetype pos = 0; // 0-based offset into the text
    QString text;      // identifier, text literal, number as written, or operator
    double number = 0;
    // True only when the number has no fraction and no exponent and its magnitude is below 9e18,
    // so the later qint64 conversion stays in range.
    bool integral = false;
};

// Shared start of every message thrown while compiling.
QString errorPrefix()
{
    return QStringLiteral("Ошибка в выражении фильтра");
}

// Reports the position 1-based by adding one to the token offset.
[[noreturn]] void failAt(qsizetype pos, const QString &what)
{
    throw Error(errorPrefix() + QStringLiteral(" (позиция %1): ").arg(pos + 1) + what);
}

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}
bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
// Two no-break spaces that locales put between digit groups; the number scanner skips them only
// between digits.
bool isGroupSeparator(QChar c)
{
    return c == QChar(0x00A0) || c == QChar(0x202F);
}

// The list always ends with an End token whose pos is the text length. Because an identifier is
// therefore never last, the parser can read the token after it without a bounds check.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && s[i].isSpace())
            ++i;
        Token t;
        t.pos = i;
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const QChar c = s[i];
        // A quote inside a text literal is written twice: 'it''s' gives it's.
        if (c == u'\'') {
            t.kind = Tok::Text;
            ++i;
            while (true) {
                if (i >= n)
                    failAt(t.pos, QStringLiteral("не закрыта кавычка"));
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        t.text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
        } else if (c == u'[' || c == u'"') {
            // A name in [ ] ends at the first ']' and has no escape; a name in double quotes
            // writes an inner quote twice, as a text literal does.
            const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
            t.kind = Tok::QuotedIdent;
            ++i;
            while (true) {
                if (i >= n)
                    failAt(t.pos, QStringLiteral("не закрыто имя поля"));
                if (s[i] == close) {
                    if (close == u'"' && i + 1 < n && s[i + 1] == u'"') {
                        t.text += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s[i++];
            }
            // An all-blank name is rejected here, before the field is resolved.
            if (t.text.trimmed().isEmpty())
                failAt(t.pos, QStringLiteral("пустое имя поля"));
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
            // Digits with one decimal sign, "." or "," (the filter panel writes numbers the way
            // the locale does); a comma is a decimal sign only between digits, since the grammar
            // has no other use for it. The locale's digit-group separators (non-breaking spaces)
            // between digits are skipped for the same reason: two numbers in a row never parse.
            t.kind = Tok::Number;
            const qsizetype start = i;
            // A separator counts only after the first digit and just before another digit: "1 000"
            // with a no-break space reads as one number, while a separator at the end stops it.
            while (i < n && (isDigit(s[i]) || (isGroupSeparator(s[i]) && i > start && i + 1 < n && isDigit(s[i + 1]))))
                ++i;
            bool integral = true;
            // A point or comma followed by a digit is the decimal sign: "3,5" and "3.5" both read
            // as 3.5, while "3," stops before the comma.
            if (i + 1 < n && (s[i] == u'.' || s[i] == u',') && isDigit(s[i + 1])) {
                integral = false;
                ++i;
                while (i < n && isDigit(s[i]))
                    ++i;
            } else if (i < n && s[i] == u'.' && i == start) {
                integral = false;
                ++i;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            // An exponent is taken only when at least one digit follows the optional sign.
            // Otherwise the 'e' stays, and the check below rejects "2e".
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-'))
                    ++j;
                if (j < n && isDigit(s[j])) {
                    integral = false;
                    i = j;
                    while (i < n && isDigit(s[i]))
                        ++i;
                }
            }
            // A letter or digit right after a number, as in "12abc", is an error, not two tokens.
            if (i < n && isIdentChar(s[i]))
                failAt(t.pos, QStringLiteral("неверное число \"%1\"").arg(s.mid(start, i - start + 1)));
            t.text = s.mid(start, i - start);
            const auto d = parseFloatText(t.text, u'.', true);
            if (!d)
                failAt(t.pos, QStringLiteral("неверное число \"%1\"").arg(t.text));
            t.number = *d;
            t.integral = integral && std::fabs(*d) < 9.0e18;
        } else if (isIdentStart(c)) {
            t.kind = Tok::Ident;
            const qsizetype start = i;
            while (i < n && isIdentChar(s[i]))
                ++i;
            t.text = s.mid(start, i - start);
        } else if (c == u'(') {
            t.kind = Tok::LParen;
            ++i;
        } else if (c == u')') {
            t.kind = Tok::RParen;
            ++i;
        } else if (c == u'-') {
            t.kind = Tok::Minus;
            ++i;
        } else if (c == u'+') {
            t.kind = Tok::Plus;
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            t.kind = Tok::Op;
            const QChar next = i + 1 < n ? s[i + 1] : QChar();
            if ((c == u'<' && (next == u'>' || next == u'=')) || (c == u'>' && next == u'=')
                || (c == u'!' && next == u'=') || (c == u'=' && next == u'=')) {
                t.text = s.mid(i, 2);
                i += 2;
            } else if (c == u'!') {
                failAt(i, QStringLiteral("недопустимый символ \"!\""));
            } else {
                t.text = c;
                ++i;
            }
        } else {
            failAt(i, QStringLiteral("недопустимый символ \"%1\"").arg(c));
        }
        out.push_back(std::move(t));
    }
}

// Bounds recursion through NOT, parentheses and UPPER/LOWER nesting, so that a deeply nested text
// throws instead of exhausting the stack.
constexpr int kMaxDepth = 200;

} // namespace

// Holds the compiled form together with the builder methods the Parser calls. root stays -1 until
// compile() parses a non-blank text.
struct FilterExpression::Impl {
    QString text;
    bool caseInsensitive = false;
    std::vector<Node> nodes;
    std::vector<Operand> operands;
    std::vector<LikePattern> patterns;
    std::vector<int> children; // of AND and OR nodes
    int root = -1;

    // --- compiling ---

    struct Parser {
        Impl &d;
        const FieldResolver &resolve;
        std::vector<Token> toks;
        size_t at = 0;
        // Current nesting level, raised by enter() and checked against kMaxDepth.
        int depth = 0;

        const Token &cur() const { return toks[at]; }
        bool isKeyword(const Token &t, QStringView kw) const
        {
            // Keywords ignore case: "and", "And" and "AND" are the same.
            return t.kind == Tok::Ident && t.text.compare(kw, Qt::CaseInsensitive) == 0;
        }
        bool acceptKeyword(QStringView kw)
        {
            if (!isKeyword(cur(), kw))
                return false;
            ++at;
            return true;
        }
        // A reserved word cannot be a bare field name; a field with such a name has to be quoted,
        // as in [Not].
        bool isReserved(const Token &t) const
        {
            static const char16_t *const words[] = {u"AND", u"OR", u"NOT", u"LIKE", u"IS", u"NULL", u"TRUE", u"FALSE"};
            for (const char16_t *w : words) {
                if (isKeyword(t, QStringView(w)))
                    return true;
            }
            return false;
        }

        // AND and OR chains become one node each, so that a long chain does not nest deeply.
        int parseOr()
        {
            // AND binds tighter than OR: "A OR B AND C" is A OR (B AND C).
            std::vector<int> items{parseAnd()};
            while (acceptKeyword(u"OR"))
                items.push_back(parseAnd());
            return d.junction(Node::Or, items);
        }
        int parseAnd()
        {
            std::vector<int> items{parseNot()};
            while (acceptKeyword(u"AND"))
                items.push_back(parseNot());
            return d.junction(Node::And, items);
        }
        int parseNot()
        {
            enter();
            int r;
            // NOT is right-recursive, so "NOT NOT X" nests, and enter() counts each level.
            if (acceptKeyword(u"NOT"))
                r = d.negate(parseNot());
            else
                r = parsePredicate();
            --depth;
            return r;
        }
        void enter()
        {
            if (++depth > kMaxDepth)
                failAt(cur().pos, QStringLiteral("слишком глубокая вложенность"));
        }

        int parsePredicate()
        {
            // A parenthesis starts again at parseOr, so the inner text may hold a full expression.
            if (cur().kind == Tok::LParen) {
                ++at;
                const int inner = parseOr();
                if (cur().kind != Tok::RParen)
                    failAt(cur().pos, QStringLiteral("ожидается \")\""));
                ++at;
                return inner;
            }
            const int left = parseOperand();
            if (acceptKeyword(u"IS")) {
                const bool negated = acceptKeyword(u"NOT");
                if (!acceptKeyword(u"NULL"))
                    failAt(cur().pos, QStringLiteral("после IS ожидается NULL"));
                return d.isNull(left, negated);
            }
            bool notLike = false;
            // After an operand, NOT is valid only as NOT LIKE; the LIKE itself is consumed by
            // acceptKeyword below.
            if (isKeyword(cur(), u"NOT")) {
                ++at;
                if (!isKeyword(cur(), u"LIKE"))
                    failAt(cur().pos, QStringLiteral("после NOT ожидается LIKE"));
                notLike = true;
            }
            if (acceptKeyword(u"LIKE")) {
                // The pattern must be a quoted literal; a field or a number is rejected here.
                if (cur().kind != Tok::Text)
                    failAt(cur().pos, QStringLiteral("после LIKE ожидается текст в кавычках"));
                const QString pattern = cur().text;
                ++at;
                return d.like(left, pattern, notLike);
            }
            if (cur().kind != Tok::Op)
                failAt(cur().pos, QStringLiteral("ожидается знак сравнения, LIKE или IS"));
            const Token opTok = cur();
            ++at;
            // tokenize() limits Op tokens to the listed forms, so "=" and "==" both stay Eq.
            CmpOp op = CmpOp::Eq;
            if (opTok.text == u"<>" || opTok.text == u"!=")
                op = CmpOp::Ne;
            else if (opTok.text == u"<")
                op = CmpOp::Lt;
            else if (opTok.text == u">")
                op = CmpOp::Gt;
            else if (opTok.text == u"<=")
                op = CmpOp::Le;
            else if (opTok.text == u">=")
                op = CmpOp::Ge;
            const int right = parseOperand();
            // "X = NULL" is taken as "X IS NULL": nothing else would make sense of it.
            const bool leftNull = d.isNullConstant(left), rightNull = d.isNullConstant(right);
            if (leftNull || rightNull) {
                if (op != CmpOp::Eq && op != CmpOp::Ne)
                    failAt(opTok.pos, QStringLiteral("NULL сравнивают только знаками = и <>"));
                // The side that is not NULL is tested: "NULL <> F" gives F IS NOT NULL, and "NULL
                // = NULL" tests the left NULL constant and folds to True.
                return d.isNull(rightNull ? left : right, op == CmpOp::Ne);
            }
            return d.compare(op, left, right);
        }

        int parseOperand()
        {
            const Token &t = cur();
            switch (t.kind) {
            // A sign applies only to a number that follows it directly: "-5" works, "-F" and "-
            // (1)" fail. The sign is also added to the written form.
            case Tok::Minus:
            case Tok::Plus: {
                const bool minus = t.kind == Tok::Minus;
                ++at;
                if (cur().kind != Tok::Number)
                    failAt(cur().pos, QStringLiteral("после знака ожидается число"));
                Token num = cur();
                ++at;
                if (minus) {
                    num.number = -num.number;
                    num.text.prepend(u'-');
                }
                return d.numberConstant(num);
            }
            case Tok::Number: {
                ++at;
                return d.numberConstant(t);
            }
            case Tok::Text: {
                ++at;
                return d.textConstant(t.text);
            }
            case Tok::QuotedIdent: {
                ++at;
                return d.fieldOperand(t.text, resolve);
            }
            case Tok::Ident: {
                if (isKeyword(t, u"NULL")) {
                    ++at;
                    return d.constant(Value::null());
                }
                if (isKeyword(t, u"TRUE") || isKeyword(t, u"FALSE")) {
                    ++at;
                    Operand o;
                    // TRUE and FALSE also carry 1 or 0 as their number, so they can be compared
                    // with numeric fields.
                    o.value = Value(isKeyword(t, u"TRUE"));
                    o.number = o.value.toBool() ? 1 : 0;
                    o.boolean = o.value.toBool();
                    return d.addOperand(std::move(o));
                }
                // An identifier followed by '(' is a function call, and only UPPER and LOWER
                // exist. The argument is a single operand, not an expression.
                if (toks[at + 1].kind == Tok::LParen) {
                    CharMap m = CharMap::None;
                    if (t.text.compare(u"UPPER", Qt::CaseInsensitive) == 0)
                        m = CharMap::Upper;
                    else if (t.text.compare(u"LOWER", Qt::CaseInsensitive) == 0)
                        m = CharMap::Lower;
                    else
                        failAt(t.pos, QStringLiteral("неизвестная функция \"%1\"").arg(t.text));
                    // Steps over the name and the '('.
                    at += 2;
                    enter();
                    const int inner = parseOperand();
                    --depth;
                    if (cur().kind != Tok::RParen)
                        failAt(cur().pos, QStringLiteral("ожидается \")\""));
                    ++at;
                    return d.transform(inner, m);
                }
                // A reserved word where an operand should be, as in "AND = 1", falls through to
                // the error below.
                if (isReserved(t))
                    break;
                ++at;
                return d.fieldOperand(t.text, resolve);
            }
            default: break;
            }
            failAt(t.pos, QStringLiteral("ожидается имя поля или значение"));
        }
    };

    int addNode(Node n)
    {
        nodes.push_back(n);
        return int(nodes.size() - 1);
    }
    int addOperand(Operand o)
    {
        operands.push_back(std::move(o));
        return int(operands.size() - 1);
    }
    int constNode(Tri v)
    {
        Node n;
        n.kind = Node::Const;
        n.constant = v;
        return addNode(n);
    }
    const Node *constantOf(int node) const
    {
        return nodes[size_t(node)].kind == Node::Const ? &nodes[size_t(node)] : nullptr;
    }

    // A field equals only a field with the same index and mapping; two constants must agree in
    // type, prepared text and value.
    bool sameOperand(int x, int y) const
    {
        const Operand &a = operands[size_t(x)], &b = operands[size_t(y)];
        if (a.isField || b.isField)
            return a.isField && b.isField && a.field == b.field && a.map == b.map;
        return a.value.type() == b.value.type() && a.text == b.text && a.value == b.value;
    }

    // Predicates that test the same operands the same way; junctions and NOT are not compared.
    bool sameTest(int x, int y) const
    {
        const Node &a = nodes[size_t(x)], &b = nodes[size_t(y)];
        if (a.kind != b.kind || a.negated != b.negated)
            return false;
        switch (a.kind) {
        case Node::Compare: return a.op == b.op && sameOperand(a.a, b.a) && sameOperand(a.b, b.b);
        case Node::Like: return sameOperand(a.a, b.a) && patterns[size_t(a.b)].text == patterns[size_t(b.b)].text;
        case Node::IsNull: return sameOperand(a.a, b.a);
        default: return false;
        }
    }

    // For AND over [1=1, F>2, F>2, G IS NULL], the True constant is neutral and is dropped, and
    // the second F>2 repeats the first, which leaves a two-child AND. A False item anywhere
    // returns a False constant at once.
    int junction(Node::Kind kind, const std::vector<int> &items)
    {
        // Constant parts such as the "1=1" every generated filter starts with fold away. A test
        // that repeats an earlier one of the chain goes too (X OR X is X): ignoring case makes
        // "F LIKE 'T'" and "UPPER(F) LIKE 'T'" the same test, which is then made once a row.
        const Tri absorbing = kind == Node::And ? Tri::False : Tri::True;
        const Tri neutral = kind == Node::And ? Tri::True : Tri::False;
        std::vector<int> kept;
        bool unknown = false;
        for (int item : items) {
            if (const Node *c = constantOf(item)) {
                if (c->constant == absorbing)
                    return constNode(absorbing);
                if (c->constant == Tri::Unknown)
                    unknown = true;
                continue;
            }
            if (std::any_of(kept.begin(), kept.end(), [&](int k) { return sameTest(k, item); }))
                continue;
            kept.push_back(item);
        }
        // With every item folded away the result is the neutral value, or Unknown when one of the
        // items was Unknown.
        if (kept.empty())
            return constNode(unknown ? Tri::Unknown : neutral);
        // An Unknown constant is kept as a child, so evaluation still gives Unknown when no other
        // child decides.
        if (unknown)
            kept.push_back(constNode(Tri::Unknown));
        if (kept.size() == 1)
            return kept.front();
        Node n;
        n.kind = kind;
        n.a = int(children.size());
        n.b = int(kept.size());
        // The kept children are stored together in the shared children vector, with a as their
        // start and b as their count.
        children.insert(children.end(), kept.begin(), kept.end());
        return addNode(n);
    }

    // NOT of a constant folds: True becomes False, and Unknown stays Unknown.
    int negate(int child)
    {
        if (const Node *c = constantOf(child))
            return constNode(c->constant == Tri::Unknown ? Tri::Unknown : tri(c->constant == Tri::False));
        Node n;
        n.kind = Node::Not;
        n.a = child;
        return addNode(n);
    }

    bool isNullConstant(int operand) const
    {
        const Operand &o = operands[size_t(operand)];
        return !o.isField && o.value.isNull();
    }

    int constant(Value v)
    {
        Operand o;
        o.value = std::move(v);
        return addOperand(std::move(o));
    }

    // Parses the literal once here as a number, a date and a Boolean, so evaluation never parses
    // it again.
    int textConstant(const QString &s)
    {
        Operand o;
        o.value = Value(s);
        o.text = caseInsensitive ? mapText(s, CharMap::Fold) : s;
        o.number = parseFloatText(s, u',', true);
        o.date = parseDateText(s);
        o.boolean = boolOfText(s);
        return addOperand(std::move(o));
    }

    // An integral token becomes an Int value. Its double form and its truth, which is non-zero,
    // are kept for mixed comparisons.
    int numberConstant(const Token &t)
    {
        Operand o;
        o.value = t.integral ? Value(qint64(t.number)) : Value(t.number);
        o.number = t.number;
        o.boolean = t.number != 0;
        return addOperand(std::move(o));
    }

    int fieldOperand(const QString &name, const FieldResolver &resolve)
    {
        // Throws when there is no resolver or it returns a negative index; this message has no
        // position.
        const int index = resolve ? resolve(name) : -1;
        if (index < 0)
            throw Error(errorPrefix() + QStringLiteral(": неизвестное поле \"%1\"").arg(name));
        Operand o;
        o.isField = true;
        o.field = index;
        // In the case-insensitive mode every field reference is folded from the start.
        o.map = caseInsensitive ? CharMap::Fold : CharMap::None;
        return addOperand(std::move(o));
    }

    // UPPER or LOWER of a constant is applied at once and gives a new text constant; a Null or
    // Empty constant is left as it is. In the case-insensitive mode the call is dropped, because
    // the field is folded and text constants were folded when they were built.
    int transform(int operand, CharMap m)
    {
        Operand &o = operands[size_t(operand)];
        if (caseInsensitive)
            return operand; // folding makes UPPER() and LOWER() of no account
        if (o.isField) {
            // For example, UPPER(LOWER(F)) maps F to upper case.
            o.map = m; // the outer function wins
            return operand;
        }
        if (o.value.isNullOrEmpty())
            return operand;
        return textConstant(mapText(o.value.toString(), m));
    }

    // Two constants are compared now through compareValues, so the "1=1" of generated filters
    // becomes a True constant.
    int compare(CmpOp op, int left, int right)
    {
        const Operand &l = operands[size_t(left)], &r = operands[size_t(right)];
        if (!l.isField && !r.isField) {
            return constNode(compareValues(op, l, l.value, r, r.value));
        }
        Node n;
        n.kind = Node::Compare;
        n.op = op;
        n.a = left;
        n.b = right;
        return addNode(n);
    }

    int like(int operand, const QString &pattern, bool negated)
    {
        const Operand &o = operands[size_t(operand)];
        // In the case-insensitive mode the pattern is folded like the fields. A constant on the
        // left is matched at once and becomes a Const node.
        patterns.emplace_back(caseInsensitive ? mapText(pattern, CharMap::Fold) : pattern);
        Node n;
        n.kind = Node::Like;
        n.negated = negated;
        n.a = operand;
        n.b = int(patterns.size() - 1);
        if (!o.isField)
            return constNode(evalLike(n, o.value));
        return addNode(n);
    }

    int isNull(int operand, bool negated)
    {
        const Operand &o = operands[size_t(operand)];
        // Empty counts as null, here and during evaluation alike.
        if (!o.isField)
            return constNode(tri(o.value.isNullOrEmpty() != negated));
        Node n;
        n.kind = Node::IsNull;
        n.negated = negated;
        n.a = operand;
        return addNode(n);
    }

    // --- evaluating ---

    // Result of comparing a text that does not convert with a number, a date or a Boolean: it is
    // unequal to it, but neither less nor greater.
    static constexpr int kUnequal = 2;

    // For a kUnequal result only = and <> decide: = gives False, <> gives True, and the ordering
    // operators give Unknown. Such a row therefore fails both F < 'x' and NOT (F < 'x').
    static Tri fromCompare(CmpOp op, int c)
    {
        if (c != kUnequal)
            return tri(applyOp(op, c));
        return op == CmpOp::Eq ? Tri::False : (op == CmpOp::Ne ? Tri::True : Tri::Unknown);
    }

    static std::optional<bool> boolOfText(QStringView s)
    {
        // Accepts true or false in any case after trimming, or any number, where non-zero is true:
        // " TRUE " gives true.
        s = s.trimmed();
        if (s.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        if (const auto d = parseFloatText(s, u',', true))
            return *d != 0;
        return std::nullopt;
    }

    static std::optional<double> numberOf(const Operand &o, const Value &v)
    {
        // A constant returns the form prepared while compiling; a field value is parsed again on
        // each call, and its textPtr() is dereferenced, so only text values may come here.
        if (!o.isField)
            return o.number;
        return parseFloatText(*v.textPtr(), u',', true);
    }
    static std::optional<DateTime> dateOf(const Operand &o, const Value &v)
    {
        if (!o.isField)
            return o.date;
        return parseDateText(*v.textPtr());
    }

    // Compares `tv` (a text) with `ov` (a date-time, a Boolean or a number).
    static int compareTextWith(const Operand &to, const Value &tv, const Value &ov)
    {
        if (ov.type() == ValueType::DateTime) {
            const auto d = dateOf(to, tv);
            return d ? cmp3(d->ms, ov.toDateTime().ms) : kUnequal;
        }
        if (ov.type() == ValueType::Bool) {
            const auto b = to.isField ? boolOfText(*tv.textPtr()) : to.boolean;
            return b ? cmp3(int(*b), int(ov.toBool())) : kUnequal;
        }
        // Any other type of ov, such as Int or Float, is compared as a double.
        const auto d = numberOf(to, tv);
        return d ? cmp3(*d, ov.toDouble()) : kUnequal;
    }

    Tri compareValues(CmpOp op, const Operand &lo, const Value &lv, const Operand &ro, const Value &rv) const
    {
        // The checks run in order: Null or Empty, then text against text under the mappings, text
        // against any non-bytes value by conversion, bytes only against bytes (Unknown otherwise),
        // date-times by ms, integers and Booleans as qint64, and everything else as double. For
        // example, F = 2.0 with F holding the Int 2 reaches the double comparison and is True.
        if (lv.isNullOrEmpty() || rv.isNullOrEmpty())
            return Tri::Unknown;
        const ValueType lt = lv.type(), rt = rv.type();
        if (lt == ValueType::Text && rt == ValueType::Text) {
            // Constants use their prepared text, which is already folded in the case-insensitive
            // mode, so only the field side is mapped.
            const QStringView a = lo.isField ? QStringView(*lv.textPtr()) : QStringView(lo.text);
            const QStringView b = ro.isField ? QStringView(*rv.textPtr()) : QStringView(ro.text);
            const CharMap ma = lo.isField ? lo.map : CharMap::None;
            const CharMap mb = ro.isField ? ro.map : CharMap::None;
            // Equality goes through equalMapped, which rejects texts of different length before
            // mapping anything.
            if (op == CmpOp::Eq || op == CmpOp::Ne)
                return tri(equalMapped(a, ma, b, mb) == (op == CmpOp::Eq));
            return tri(applyOp(op, compareMapped(a, ma, b, mb)));
        }
        if (lt == ValueType::Text && rt != ValueType::Bytes)
            return fromCompare(op, compareTextWith(lo, lv, rv));
        if (rt == ValueType::Text && lt != ValueType::Bytes) {
            const int c = compareTextWith(ro, rv, lv);
            // The sign is flipped because the text was on the right: 5 < '7' is worked out as '7'
            // against 5, which gives 1, and then turned into -1, so the result is True.
            return fromCompare(op, c == kUnequal ? c : -c);
        }
        if (lt == ValueType::Bytes || rt == ValueType::Bytes) {
            if (lt != rt)
                return Tri::Unknown;
            return tri(applyOp(op, Value::compare(lv, rv)));
        }
        if (lt == ValueType::DateTime && rt == ValueType::DateTime)
            return tri(applyOp(op, cmp3(lv.toDateTime().ms, rv.toDateTime().ms)));
        // Booleans count as integers here: TRUE = 1 compares 1 with 1.
        const bool lInt = lt == ValueType::Int || lt == ValueType::Bool;
        const bool rInt = rt == ValueType::Int || rt == ValueType::Bool;
        if (lInt && rInt)
            return tri(applyOp(op, cmp3(lv.toInt(), rv.toInt())));
        return tri(applyOp(op, cmp3(lv.toDouble(), rv.toDouble())));
    }

    // Values that are not text are matched through their text form, so a number field can be
    // tested with LIKE '12%'.
    Tri evalLike(const Node &n, const Value &v) const
    {
        if (v.isNullOrEmpty())
            return Tri::Unknown;
        const Operand &o = operands[size_t(n.a)];
        const LikePattern &p = patterns[size_t(n.b)];
        // A constant carries no mapping of its own, so it uses the expression's mode.
        const CharMap m = o.isField ? o.map : (caseInsensitive ? CharMap::Fold : CharMap::None);
        bool hit;
        if (const QString *s = v.textPtr())
            hit = p.matches(*s, m);
        else
            hit = p.matches(v.toString(), m);
        // NOT LIKE flips only a known result; Null still gives Unknown.
        return tri(hit != n.negated);
    }

    // Field values of a non-text kind under UPPER()/LOWER() are compared as their text.
    Value textual(const Operand &o, Value v) const
    {
        // Under UPPER or LOWER a number or date field turns into text, so the comparison becomes a
        // text comparison. Fold is excluded because it comes from the mode, not from a function.
        if (o.map == CharMap::None || o.map == CharMap::Fold || v.isNullOrEmpty() || v.type() == ValueType::Text)
            return v;
        return Value(v.toString());
    }

    // Recurses through the node tree. Junctions are flat, and parsing limits nesting to kMaxDepth,
    // which also bounds this recursion.
    Tri eval(int index, const RowReader &row) const
    {
        const Node &n = nodes[size_t(index)];
        switch (n.kind) {
        case Node::Const: return n.constant;
        case Node::And:
        case Node::Or: {
            // Kleene logic: the deciding value (False for AND, True for OR) wins over Unknown.
            const Tri decisive = n.kind == Node::And ? Tri::False : Tri::True;
            bool unknown = false;
            for (int i = 0; i < n.b; ++i) {
                // Children are evaluated in order, and the first decisive value ends the loop: for
                // AND, a False from the first child skips the rest.
                const Tri v = eval(children[size_t(n.a + i)], row);
                if (v == decisive)
                    return decisive;
                unknown = unknown || v == Tri::Unknown;
            }
            // With no decisive child and no Unknown, AND gives True and OR gives False.
            return unknown ? Tri::Unknown : (decisive == Tri::False ? Tri::True : Tri::False);
        }
        case Node::Not: {
            const Tri a = eval(n.a, row);
            return a == Tri::Unknown ? Tri::Unknown : tri(a == Tri::False);
        }
        // Reads the value through the RowReader by the resolved field index.
        case Node::IsNull: return tri(row(operands[size_t(n.a)].field).isNullOrEmpty() != n.negated);
        case Node::Like: return evalLike(n, row(operands[size_t(n.a)].field));
        case Node::Compare: {
            const Operand &l = operands[size_t(n.a)], &r = operands[size_t(n.b)];
            if (l.isField && r.isField)
                return compareValues(n.op, l, textual(l, row(l.field)), r, textual(r, row(r.field)));
            if (l.isField)
                return compareValues(n.op, l, textual(l, row(l.field)), r, r.value);
            return compareValues(n.op, l, l.value, r, textual(r, row(r.field)));
        }
        }
        return Tri::Unknown;
    }
};

FilterExpression FilterExpression::compile(const QString &text, const FieldResolver &resolve, bool caseInsensitive)
{
    FilterExpression fe;
    fe.d->text = text;
    fe.d->caseInsensitive = caseInsensitive;
    // A blank text gives an expression with root -1 that matches every row.
    if (text.trimmed().isEmpty())
        return fe;
    Impl::Parser p{*fe.d, resolve, tokenize(text)};
    fe.d->root = p.parseOr();
    const Token &rest = p.cur();
    // The whole text must be used up: a leftover ')' or a token after a complete expression, as in
    // "A = 1 B = 2", is reported at its position.
    if (rest.kind == Tok::RParen)
        failAt(rest.pos, QStringLiteral("лишняя скобка \")\""));
    if (rest.kind != Tok::End)
        failAt(rest.pos, QStringLiteral("ожидается AND или OR"));
    return fe;
}

// Each constructed expression owns an Impl; only a moved-from object has none, and isEmpty() and
// text() allow for that.
FilterExpression::FilterExpression() : d(std::make_unique<Impl>()) {}
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&) noexcept = default;

bool FilterExpression::isEmpty() const
{
    return !d || d->root < 0;
}

bool FilterExpression::matches(const RowReader &row) const
{
    if (isEmpty())
        return true;
    // Only True lets a row pass; False and Unknown both reject it.
    return d->eval(d->root, row) == Tri::True;
}

const QString &FilterExpression::text() const
{
    // A moved-from expression returns this static empty string, so the returned reference stays
    // valid.
    static const QString none;
    return d ? d->text : none;
}

} // namespace vl
