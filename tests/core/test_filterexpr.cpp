/*
 * Tests filter-expression compiling and row matching. Compiling takes the text, a resolver that
 * turns a field name into a column index (or -1), and a case-insensitive flag. Matching takes a
 * getter from column index to value. The Filter fixture builds seven rows once per test. Its ids()
 * helper compiles an expression and returns the id of each row that passes, in row order.
 * errorOf() returns the message of the Error that compiling throws. The tests cover NULL handling,
 * LIKE patterns, case folding, dates, numbers with either decimal sign, and error positions.
 */
#include "filterexpr.h"

#include <gtest/gtest.h>

using namespace vl;
using namespace Qt::StringLiterals;

namespace {

QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}
// Year and month are fixed at March 2026, so a call like at(15, 10, 20) is 15.03.2026 10:20:00,
// matching the dd.MM.yyyy literals in the tests.
DateTime at(int d, int h = 0, int mi = 0, int sec = 0, int ms = 0)
{
    return DateTime::fromParts(2026, 3, d, h, mi, sec, ms);
}

// A small table shaped like the archive list: each test filters it and looks at the ids that pass.
class Filter : public ::testing::Test {
protected:
    // The order here must match the enum below and the column order in SetUp: the resolver returns
    // a position in this list, and matches() reads that position from the row.
    const QStringList names{u"id_LC_Oper"_s, u"OperVid"_s, u"CheckDate"_s, u"Name"_s,
                            u"Flag"_s,       u"Price"_s,   u"DateLocal"_s, u"Code"_s};
    enum { Id, Vid, Check, Name, Flag, Price, Date, Code };
    QList<QList<Value>> rows;

    void SetUp() override
    {
        // Row 5 holds Null in most columns, while row 6's Code is Value(), an Empty value. The
        // NULL tests expect both to behave as Null.
        const Value null = Value::null();
        //        id  OperVid  CheckDate    Name                 Flag   Price  DateLocal        Code
        addRow({1, 1, at(1), s(u"xaby"), true, 10.0, at(14, 23, 59, 59, 999), s(u"12")});
        addRow({2, 2, null, s(u"AB"), false, 9.99, at(15), s(u" 12 ")});
        addRow({3, 201, null, s(u"ab"), true, 10.01, at(15, 10, 20), s(u"7,5")});
        // Price 9.995 and DateLocal 15.03 23:59:59.999 sit on the edges of the price band and the
        // one-day date range. Row 1's 14.03 23:59:59.999 sits just below the range.
        addRow({4, 4, at(2), s(u"ёлка Ab"), false, 9.995, at(15, 23, 59, 59, 999), s(u"abc")});
        addRow({5, 0, null, null, null, null, at(16), null});
        addRow({6, null, at(3), s(u"ПРИВЕТ"), true, -1.0, null, Value()});
        // Id -1 lets "id_LC_Oper<>-1" exclude one row. Its DateLocal is 1 ms past midnight on the
        // 16th, so "<='16.03.2026'" leaves it out, while row 5 at exactly midnight passes.
        addRow({-1, 201, at(4), s(u"a_c"), false, 10.005, at(16, 0, 0, 0, 1), s(u"5")});
    }
    void addRow(QList<Value> row) { rows.append(std::move(row)); }

    // Names resolve case-insensitively, and the first match wins. An unknown name returns -1,
    // which compile reports as an unknown-field error (see ErrorsNameTheFieldOrThePosition).
    FilterExpression compile(const QString &text, bool ci = false) const
    {
        return FilterExpression::compile(
            text,
            [this](QStringView name) {
                for (int i = 0; i < names.size(); ++i) {
                    if (names[i].compare(name, Qt::CaseInsensitive) == 0)
                        return i;
                }
                return -1;
            },
            ci);
    }

    QList<int> ids(const QString &text, bool ci = false) const
    {
        const FilterExpression fe = compile(text, ci);
        QList<int> out;
        for (const QList<Value> &row : rows) {
            // The getter indexes the row directly. This relies on the resolver only handing
            // compile indexes into names.
            if (fe.matches([&row](int i) { return row[i]; }))
                out.append(int(row[Id].toInt()));
        }
        return out;
    }

    // "<no error>" is returned when compiling succeeds, so a missing error shows up as a readable
    // mismatch instead of an empty string.
    QString errorOf(const QString &text) const
    {
        try {
            compile(text);
        } catch (const Error &e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
};

using Ids = QList<int>;

TEST_F(Filter, ArchiveKindAndVisaFilters)
{
    // Trace: OperVid<>1 drops row 1, and row 6 too, because its Null OperVid is neither equal nor
    // unequal. The visa part then keeps 4 and -1 (CheckDate set) and 3 (OperVid 201). Row 2 drops
    // out because its CheckDate is Null and its OperVid is 2.
    EXPECT_EQ(ids(u"(1=1) AND (OperVid<>1) AND (CheckDate IS NOT NULL OR OperVid=201)"_s), Ids({3, 4, -1}));
    // Reserves pass both visa filters; a reserve without a visa stays under "Завизированные".
    EXPECT_EQ(ids(u"(1=1) AND (CheckDate IS NOT NULL OR OperVid=201)"_s), Ids({1, 3, 4, 6, -1}));
    EXPECT_EQ(ids(u"(1=1) AND (CheckDate IS NULL OR OperVid=201)"_s), Ids({2, 3, 5, -1}));
    EXPECT_EQ(ids(u"(1=1) AND (OperVid<>201) AND (CheckDate IS NOT NULL OR OperVid=201)"_s), Ids({1, 4}));
    EXPECT_EQ(ids(u"(1=1) AND (OperVid<>1) AND (OperVid<>2) AND (OperVid<>4) AND (OperVid<>0) AND (OperVid<>201)"_s),
              Ids({}));
    EXPECT_EQ(ids(u"id_LC_Oper<>-1"_s), Ids({1, 2, 3, 4, 5, 6}));
}

TEST_F(Filter, GridPanelTextCondition)
{
    const QString panel = u"1=1 and (Name LIKE '%AB%' OR Name='AB' OR UPPER(Name) LIKE '%AB%' OR UPPER(Name)='AB')"_s;
    EXPECT_EQ(ids(panel, true), Ids({1, 2, 3, 4}));
    // Case-sensitive, UPPER() still reaches the lower-case rows.
    EXPECT_EQ(ids(panel, false), Ids({1, 2, 3, 4}));
    // Case-sensitive LIKE keeps only "AB": "ab" differs in case, and "ёлка Ab" has a lower-case b.
    EXPECT_EQ(ids(u"Name LIKE '%AB%'"_s, false), Ids({2}));
    EXPECT_EQ(ids(u"LOWER(Name) = 'ab'"_s, false), Ids({2, 3}));
    EXPECT_EQ(ids(u"Name = 'ab'"_s, true), Ids({2, 3}));
    EXPECT_EQ(ids(u"Name = 'ab'"_s, false), Ids({3}));
}

TEST_F(Filter, CyrillicFoldsInTheCaseInsensitiveMode)
{
    EXPECT_EQ(ids(u"Name LIKE 'ЁЛКА%'"_s, true), Ids({4}));
    EXPECT_EQ(ids(u"Name LIKE 'ЁЛКА%'"_s, false), Ids({}));
    EXPECT_EQ(ids(u"Name = 'привет'"_s, true), Ids({6}));
    EXPECT_EQ(ids(u"UPPER(Name) = 'ЁЛКА AB'"_s, false), Ids({4}));
    // In case-insensitive mode, ordering also folds case: "ПРИВЕТ" falls between the two bounds.
    EXPECT_EQ(ids(u"Name > 'ПРИВЕС' AND Name < 'ПРИВЕТЬ'"_s, true), Ids({6}));
}

// % matches any run including none, and _ exactly one character, even a non-ASCII one. The pattern
// must cover the whole text. "%ab" against "abab" and "%b_d" against "abxdbcd" only pass if an
// earlier partial match is abandoned for a later one.
TEST(FilterLike, Patterns)
{
    struct Case {
        const char16_t *pattern;
        const char16_t *text;
        bool expected;
    };
    const Case cases[] = {
        {u"%AB%", u"xABy", true}, {u"%AB%", u"xAy", false}, {u"AB%", u"ABc", true},       {u"AB%", u"cAB", false},
        {u"%AB", u"cAB", true},   {u"%AB", u"ABc", false},  {u"A_C", u"ABC", true},       {u"A_C", u"AC", false},
        {u"A_C", u"ABBC", false}, {u"A%C", u"AC", true},    {u"A%B%C", u"AxxBxxC", true}, {u"A%B%C", u"ACB", false},
        {u"%", u"", true},        {u"", u"", true},         {u"", u"a", false},           {u"%a%a%", u"aa", true},
        {u"%a%a%", u"a", false},  {u"a%a", u"a", false},    {u"%ab", u"abab", true},      {u"_", u"ё", true},
        {u"%_%_", u"a", false},   {u"x%%y", u"xy", true},   {u"%b_d%", u"abcbxd", true},  {u"%b_d", u"abxdbcd", true},
    };
    for (const Case &c : cases) {
        const FilterExpression fe = FilterExpression::compile(
            u"F LIKE '"_s + QString::fromUtf16(c.pattern) + u"'"_s, [](QStringView n) { return n == u"F" ? 0 : -1; },
            false);
        const Value v(QString::fromUtf16(c.text));
        EXPECT_EQ(fe.matches([&v](int) { return v; }), c.expected)
            << QString::fromUtf16(c.pattern).toStdString() << " ~ " << QString::fromUtf16(c.text).toStdString();
    }
}

TEST_F(Filter, NotLikeAndNullRows)
{
    // Row 5's Null Name passes neither LIKE nor NOT LIKE, whether NOT comes before the field or
    // before LIKE.
    EXPECT_EQ(ids(u"Name NOT LIKE '%b%'"_s, true), Ids({6, -1}));
    EXPECT_EQ(ids(u"NOT Name LIKE '%b%'"_s, true), Ids({6, -1}));
    // Here _ matches the literal underscore in "a_c"; "ab" and "AB" are too short for a
    // three-character pattern.
    EXPECT_EQ(ids(u"Name LIKE 'a_c'"_s), Ids({-1}));
}

TEST_F(Filter, BooleansCompareAsZeroAndOne)
{
    // Row 5's Null Flag fails both =0 and <>0. TRUE and the text 'false' compare as 1 and 0.
    EXPECT_EQ(ids(u"Flag<>0"_s), Ids({1, 3, 6}));
    EXPECT_EQ(ids(u"Flag=0"_s), Ids({2, 4, -1}));
    EXPECT_EQ(ids(u"Flag=1"_s), Ids({1, 3, 6}));
    EXPECT_EQ(ids(u"Flag=TRUE"_s), Ids({1, 3, 6}));
    EXPECT_EQ(ids(u"Flag='false'"_s), Ids({2, 4, -1}));
}

TEST_F(Filter, DatesAgainstQuotedLiterals)
{
    EXPECT_EQ(ids(u"DateLocal>='15.03.2026' AND DateLocal<'16.03.2026'"_s), Ids({2, 3, 4}));
    // The filter panel always ignores case; literals keep their meaning.
    EXPECT_EQ(ids(u"1=1 and (DateLocal>='15.03.2026' AND DateLocal<'16.03.2026')"_s, true), Ids({2, 3, 4}));
    EXPECT_EQ(ids(u"1=1 and (Price>=9,995 AND Price<=10,005)"_s, true), Ids({1, 4, -1}));
    EXPECT_EQ(ids(u"1=1 and (Flag<>0)"_s, true), Ids({1, 3, 6}));
    EXPECT_EQ(ids(u"Flag='TRUE'"_s, true), Ids({1, 3, 6}));
    EXPECT_EQ(ids(u"DateLocal>='2026-03-15' AND DateLocal<'2026-03-16'"_s), Ids({2, 3, 4}));
    EXPECT_EQ(ids(u"DateLocal='15.03.2026 10:20:00'"_s), Ids({3}));
    // "<=" against a date-only literal means up to midnight itself: row 5 passes, and row -1, 1 ms
    // later, does not.
    EXPECT_EQ(ids(u"DateLocal<='16.03.2026'"_s), Ids({1, 2, 3, 4, 5}));
    // A text that is no date is unequal to every date, and neither less nor greater.
    EXPECT_EQ(ids(u"DateLocal='tomorrow'"_s), Ids({}));
    // Row 6 is excluded even from <>'tomorrow' because its DateLocal is Null.
    EXPECT_EQ(ids(u"DateLocal<>'tomorrow'"_s), Ids({1, 2, 3, 4, 5, -1}));
    EXPECT_EQ(ids(u"DateLocal<'tomorrow' OR DateLocal>='tomorrow'"_s), Ids({}));
    // A text field compares as text even when the literal looks like a date.
    EXPECT_EQ(ids(u"Name='15.03.2026'"_s), Ids({}));
}

TEST_F(Filter, NumbersWithEitherDecimalSign)
{
    const Ids band{1, 4, -1};
    // Both bounds are inclusive: rows 4 (9.995) and -1 (10.005) sit on them, and row 1 is 10.0.
    // Rows 2 (9.99) and 3 (10.01) fall outside.
    EXPECT_EQ(ids(u"Price>=9,995 AND Price<=10,005"_s), band);
    EXPECT_EQ(ids(u"Price>=9.995 AND Price<=10.005"_s), band);
    EXPECT_EQ(ids(u"Price >= 9,995 and Price <= 10,005"_s), band);
    EXPECT_EQ(ids(u"Price>=-0,5"_s), Ids({1, 2, 3, 4, -1}));
    // A no-break space inside the literal acts as a thousands separator, giving 1000.5.
    EXPECT_EQ(ids(u"Price<1\u00A0000,5 AND Price>=10,01"_s), Ids({3}));
    EXPECT_EQ(ids(u"Price<-0.5"_s), Ids({6}));
    EXPECT_EQ(ids(u"Price>1e1"_s), Ids({3, -1}));
    // A quoted number against a numeric field compares numerically: row 1's 10.0 is not below
    // '10'.
    EXPECT_EQ(ids(u"Price>='9,995' AND Price<'10'"_s), Ids({4}));
    // A text field against a number compares numerically when its text converts.
    EXPECT_EQ(ids(u"Code=12"_s), Ids({1, 2}));
    EXPECT_EQ(ids(u"Code>7"_s), Ids({1, 2, 3}));
    EXPECT_EQ(ids(u"Code<=7"_s), Ids({-1}));
    // "abc" is no number: unequal to 5, neither less nor greater than 7.
    EXPECT_EQ(ids(u"Code<>5"_s), Ids({1, 2, 3, 4}));
    EXPECT_EQ(ids(u"Flag<>'maybe'"_s), Ids({1, 2, 3, 4, 6, -1}));
}

TEST_F(Filter, NullIsNeitherEqualNorUnequal)
{
    EXPECT_EQ(ids(u"OperVid<>1"_s), Ids({2, 3, 4, 5, -1}));
    EXPECT_EQ(ids(u"NOT (OperVid=1)"_s), Ids({2, 3, 4, 5, -1}));
    // For row 6, Name='x' is false, so the AND is false despite the Null OperVid, and NOT makes it
    // true.
    EXPECT_EQ(ids(u"NOT (OperVid=1 AND Name='x')"_s), Ids({1, 2, 3, 4, 5, 6, -1}));
    EXPECT_EQ(ids(u"OperVid IS NULL"_s), Ids({6}));
    // Unlike SQL, "= NULL" and "<> NULL" act as IS NULL and IS NOT NULL.
    EXPECT_EQ(ids(u"OperVid = NULL"_s), Ids({6}));
    EXPECT_EQ(ids(u"OperVid <> NULL"_s), Ids({1, 2, 3, 4, 5, -1}));
    EXPECT_EQ(ids(u"OperVid<>1 OR OperVid IS NULL"_s), Ids({2, 3, 4, 5, 6, -1}));
    // An Empty (unassigned) value counts as Null.
    EXPECT_EQ(ids(u"Code IS NULL"_s), Ids({5, 6}));
    // A Null on either side fails <>: row 5 has two Nulls, and row 6 has an Empty Code.
    EXPECT_EQ(ids(u"Name <> Code"_s), Ids({1, 2, 3, 4, -1}));
}

TEST_F(Filter, NamesKeywordsAndConstants)
{
    EXPECT_EQ(ids(u"operVID=4"_s), Ids({4}));
    EXPECT_EQ(ids(u"[OperVid]=4"_s), Ids({4}));
    EXPECT_EQ(ids(u"\"OperVid\"=4"_s), Ids({4}));
    // AND binds tighter than OR. Row 3 passes only through name like 'a%'. Row 6 fails because NOT
    // of its Null comparison stays unknown.
    EXPECT_EQ(ids(u"checkdate is not null and not (opervid = 201) or name like 'a%'"_s), Ids({1, 3, 4, -1}));
    EXPECT_EQ(ids(u"1=1"_s).size(), 7);
    EXPECT_EQ(ids(u"1=0"_s), Ids({}));
    EXPECT_EQ(ids(u"1=1 AND (2>1) AND 'a'='a' AND OperVid=4"_s), Ids({4}));
    EXPECT_EQ(ids(u"1=0 OR OperVid=4"_s), Ids({4}));
    EXPECT_EQ(ids(u"4=OperVid"_s), Ids({4}));

    // Whitespace alone compiles to an empty expression that matches any row, and text() keeps the
    // text exactly as given.
    const FilterExpression empty = compile(u"  "_s);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.matches([](int) { return Value(); }));
    EXPECT_EQ(empty.text(), u"  "_s);
    FilterExpression moved;
    EXPECT_TRUE(moved.isEmpty());
    moved = compile(u"OperVid=4"_s);
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.text(), u"OperVid=4"_s);
}

TEST_F(Filter, LongChainsAndNesting)
{
    QString chain = u"OperVid=4"_s;
    // A flat chain of 20001 comparisons must compile and run, while nesting has a depth limit: 100
    // levels pass here, and 1000 fail below.
    for (int i = 0; i < 20000; ++i)
        chain += u" OR OperVid=1000"_s;
    EXPECT_EQ(ids(chain), Ids({4}));
    const QString nested = QString(100, u'(') + u"OperVid=4"_s + QString(100, u')');
    EXPECT_EQ(ids(nested), Ids({4}));
}

TEST_F(Filter, ErrorsNameTheFieldOrThePosition)
{
    EXPECT_EQ(errorOf(u"Foo=1"_s), s(u"Ошибка в выражении фильтра: неизвестное поле \"Foo\""));
    EXPECT_EQ(errorOf(u"OperVid=1 AND [Bar baz] IS NULL"_s),
              s(u"Ошибка в выражении фильтра: неизвестное поле \"Bar baz\""));
    struct Case {
        const char16_t *text;
        const char16_t *expected;
    };
    // Positions count characters from 1, and one past the end means the text ran out. For
    // "Price>1,2,3", "1,2" is read as one number, so the error is the second comma at 10.
    const Case cases[] = {
        {u"Name = 'abc", u"(позиция 8): не закрыта кавычка"},
        {u"(OperVid=1", u"(позиция 11): ожидается \")\""},
        {u"OperVid=1)", u"(позиция 10): лишняя скобка \")\""},
        {u"OperVid 1", u"(позиция 9): ожидается знак сравнения, LIKE или IS"},
        {u"OperVid=", u"(позиция 9): ожидается имя поля или значение"},
        {u"OperVid=1 AND", u"(позиция 14): ожидается имя поля или значение"},
        {u"Name LIKE 5", u"(позиция 11): после LIKE ожидается текст в кавычках"},
        {u"OperVid IS 5", u"(позиция 12): после IS ожидается NULL"},
        {u"FOO(Name)='a'", u"(позиция 1): неизвестная функция \"FOO\""},
        {u"Price>1,2,3", u"(позиция 10): недопустимый символ \",\""},
        {u"Price>1,", u"(позиция 8): недопустимый символ \",\""},
        {u"OperVid # 1", u"(позиция 9): недопустимый символ \"#\""},
        {u"OperVid < NULL", u"(позиция 9): NULL сравнивают только знаками = и <>"},
        {u"OperVid=1 OperVid=2", u"(позиция 11): ожидается AND или OR"},
        {u"[Name='a'", u"(позиция 1): не закрыто имя поля"},
        {u"Price>12abc", u"(позиция 7): неверное число \"12a\""},
        {u"Price>1e999", u"(позиция 7): неверное число \"1e999\""},
        {u"Price>-'a'", u"(позиция 8): после знака ожидается число"},
        {u"AND=1", u"(позиция 1): ожидается имя поля или значение"},
        {u"()", u"(позиция 2): ожидается имя поля или значение"},
    };
    // The common prefix ends with a space, not a colon, before the position part.
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(QString::fromUtf16(c.text)),
                  s(u"Ошибка в выражении фильтра ") + QString::fromUtf16(c.expected))
            << QString::fromUtf16(c.text).toStdString();

    const QString deep = QString(1000, u'(') + u"OperVid=4"_s + QString(1000, u')');
    EXPECT_TRUE(errorOf(deep).contains(u"слишком глубокая вложенность"_s));
}

} // namespace
