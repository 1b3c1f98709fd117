/*
 * Evaluates calculator text with a small recursive-descent parser and builds two widgets on top of
 * it. evaluateExpression runs an ExpressionParser over the whole text. It rejects leftover
 * characters, non-finite results and division by zero. calcText turns a result back into text with
 * a chosen decimal sign. CalcEdit reads its value through the parser, replaces its text with the
 * result (rounded if so set) on "=", and swaps a typed "." or "," for the system's decimal sign.
 * Calculator feeds its buttons' keys into a CalcEdit display that rounds results to two decimals.
 */
#include "calcedit.h"

#include "convert.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vl {

namespace {

// Recursive descent over: expr = term {(+|-) term}; term = factor {(*|/) factor};
// factor = (+|-) factor | number | "(" expr ")".
class ExpressionParser {
public:
    explicit ExpressionParser(QStringView text) : m_text(text) {}

    // Succeeds only when the whole text, blanks aside, is one expression. E.g. "2+3)" fails
    // because ")" is left over, and "1e308*10" fails because the result is infinite.
    std::optional<double> parse()
    {
        skipBlanks();
        if (atEnd())
            return std::nullopt;
        auto v = expr();
        skipBlanks();
        if (!v || !atEnd() || !std::isfinite(*v))
            return std::nullopt;
        return v;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    void skipBlanks()
    {
        // Non-breaking spaces count as blanks too.
        while (!atEnd() && (peek().isSpace() || peek() == QChar(0x00A0)))
            ++m_pos;
    }
    // Blanks are skipped first, so any operator may have spaces around it.
    bool take(QChar c)
    {
        skipBlanks();
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    // Left-associative: "8-3-2" is (8-3)-2 = 3. An operand that fails turns the whole result into
    // nullopt, which ends the loop.
    std::optional<double> expr()
    {
        auto v = term();
        while (v) {
            if (take(u'+')) {
                auto r = term();
                v = r ? std::optional(*v + *r) : std::nullopt;
            } else if (take(u'-')) {
                auto r = term();
                v = r ? std::optional(*v - *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }

    std::optional<double> term()
    {
        auto v = factor();
        while (v) {
            if (take(u'*')) {
                auto r = factor();
                v = r ? std::optional(*v * *r) : std::nullopt;
            } else if (take(u'/')) {
                auto r = factor();
                // A zero divisor makes the expression fail rather than give infinity.
                v = r && *r != 0 ? std::optional(*v / *r) : std::nullopt;
            } else {
                break;
            }
        }
        return v;
    }

    std::optional<double> factor()
    {
        // Counts nested factors. Each unary sign or parenthesis adds a level, and going past 200
        // levels makes the parse fail.
        if (++m_depth > 200) // a pathological text must not exhaust the stack
            return std::nullopt;
        std::optional<double> v;
        // Unary signs nest: "--5" is 5.
        if (take(u'-')) {
            v = factor();
            if (v)
                v = -*v;
        } else if (take(u'+')) {
            v = factor();
        } else if (take(u'(')) {
            v = expr();
            if (v && !take(u')'))
                v = std::nullopt;
        } else {
            v = number();
        }
        --m_depth;
        return v;
    }

    std::optional<double> number()
    {
        skipBlanks();
        QString digits;
        bool point = false;
        while (!atEnd()) {
            const QChar c = peek();
            // Only ASCII digits are taken; other Unicode digits end the number.
            if (c.isDigit() && c.unicode() < 128) {
                digits += c;
            } else if ((c == u'.' || c == u',') && !point) {
                point = true;
                digits += u'.';
            } else if (c == u' ' || c == QChar(0x00A0)) {
                // blanks between digits group thousands
                if (m_pos + 1 >= m_text.size() || !m_text.at(m_pos + 1).isDigit())
                    break;
            } else {
                break;
            }
            ++m_pos;
        }
        // A lone decimal sign is not a number.
        if (digits.isEmpty() || digits == u".")
            return std::nullopt;
        // "E" notation from a displayed result ("1E-5")
        if (!atEnd() && (peek() == u'E' || peek() == u'e')) {
            // The exponent is read on a lookahead index and taken only when it has digits. So "2E"
            // leaves the "E" unread, and the parse then fails on it.
            qsizetype p = m_pos + 1;
            QString exp;
            if (p < m_text.size() && (m_text.at(p) == u'-' || m_text.at(p) == u'+'))
                exp += m_text.at(p++);
            while (p < m_text.size() && m_text.at(p).isDigit() && m_text.at(p).unicode() < 128)
                exp += m_text.at(p++);
            if (!exp.isEmpty() && exp != u"-" && exp != u"+") {
                digits += u'e' + exp;
                m_pos = p;
            }
        }
        bool ok = false;
        const double d = digits.toDouble(&ok);
        return ok ? std::optional(d) : std::nullopt;
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

} // namespace

std::optional<double> evaluateExpression(QStringView text)
{
    return ExpressionParser(text).parse();
}

QString calcText(double value, QChar decimalSeparator)
{
    // 15 significant digits hide the noise of binary fractions; e.g. 0.1+0.2 shows as 0.3. Very
    // large or very small values come out in E notation, which number() reads back.
    QString s = QString::number(value, 'g', 15);
    s.replace(u'.', decimalSeparator);
    return s;
}

CalcEdit::CalcEdit(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight);
}

void CalcEdit::setValue(double v)
{
    setText(calcText(v, systemDecimalSeparator()));
}

bool CalcEdit::calculate()
{
    const auto v = value();
    if (!v)
        return false;
    // A negative m_decimals means no rounding. With 2 decimals, -0.125 becomes -0.13, half away
    // from zero.
    setValue(m_decimals >= 0 ? roundHalfAway(*v, m_decimals) : *v);
    return true;
}

void CalcEdit::keyPressEvent(QKeyEvent *event)
{
    const QString t = event->text();
    // Either sign typed is replaced by the system's, so the display keeps one convention. The
    // parser accepts both signs anyway.
    if (t == u"." || t == u",") {
        insert(QString(systemDecimalSeparator()));
        return;
    }
    // "=" is never inserted; it evaluates the text instead. Text that does not evaluate is left as
    // it is.
    if (t == u"=") {
        calculate();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

Calculator::Calculator(QWidget *parent) : QWidget(parent)
{
    m_display = new CalcEdit(this);
    m_display->setObjectName(QStringLiteral("edDisplay"));
    m_display->setResultDecimals(2);

    auto *pad = new QGridLayout;
    pad->setSpacing(2);
    const QString sep(systemDecimalSeparator());
    // The pad is laid out in rows of four. The decimal key shows the system's sign and inserts
    // that sign when pressed.
    const QString keys[5][4] = {
        {QStringLiteral("C"), QStringLiteral("("), QStringLiteral(")"), QStringLiteral("←")},
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("/")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("*")},
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("-")},
        {QStringLiteral("0"), sep, QStringLiteral("="), QStringLiteral("+")},
    };
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            const QString key = keys[r][c];
            auto *b = new QPushButton(key, this);
            b->setFocusPolicy(Qt::NoFocus); // typing stays in the display
            b->setAutoDefault(false);
            b->setFixedSize(36, 26);
            // Each button captures its own key text, and press decides what to do by that text.
            connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
            pad->addWidget(b, r, c);
        }
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_display);
    layout->addLayout(pad);
    // Focus given to the calculator goes to its display.
    setFocusProxy(m_display);
}

bool Calculator::calculate()
{
    return m_display->calculate();
}

void Calculator::press(const QString &key)
{
    if (key == u"C")
        m_display->clear();
    else if (key == u"←")
        m_display->backspace();
    else if (key == u"=")
        calculate();
    else
        m_display->insert(key);
    // Focus returns to the display after every press, so typing continues there.
    m_display->setFocus();
}

} // namespace vl
