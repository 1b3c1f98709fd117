/*
 * Computes one row's comparison figures for the order list from a field-lookup callback, decides
 * which cells are drawn as losses, and supplies the loss filter, the workbook title and the
 * rights-driven commands. Field names are built from the kInvRepSections tags by tagged, so the
 * figures and the set of loss fields follow the same section order.
 */
#include "invreprules.h"

#include "codes.h"
#include "ordercost.h"

#include <cmath>

namespace vl {

namespace {

QString tagged(const char16_t *prefix, const char16_t *tag, const char16_t *suffix)
{
    return QString::fromUtf16(prefix) + QString::fromUtf16(tag) + QString::fromUtf16(suffix);
}

} // namespace

InvRepFigures invRepFigures(const std::function<Value(const QString &)> &field)
{
    InvRepFigures f;
    const Value k1 = field(QStringLiteral("Klishe_Inv1")), k2 = field(QStringLiteral("Klishe_Inv2"));
    // KL_Delta is set only when costNumber yields a value for at least one cliché field; otherwise
    // it stays Null.
    if (costNumber(k1) || costNumber(k2))
        f.KL_Delta = n(k1) - n(k2);
    const double delta = n(field(QStringLiteral("Inv1"))) - n(field(QStringLiteral("Inv2")));
    f.INV_Delta = delta;
    // The per-unit difference is scaled by the actual quantity Amount2.
    f.INV_DeltaVal = n(field(QStringLiteral("Amount2"))) * delta;
    for (std::size_t i = 0; i < kInvRepSections.size(); ++i) {
        // Builds names such as "Time_Form1" and "Time_Form2" for each section in turn.
        const double h1 = ReportHours(field(tagged(u"Time_", kInvRepSections[i], u"1")));
        const double h2 = ReportHours(field(tagged(u"Time_", kInvRepSections[i], u"2")));
        const double d = h1 - h2;
        // Differences under 0.05 hours in magnitude are shown as empty. For example, 0.03 gives
        // Null and -0.2 is kept.
        f.T_Delta[i] = std::abs(d) < 0.05 ? Value::null() : Value(d);
        f.Time1_v[i] = h1;
        f.Time2_v[i] = h2;
    }
    return f;
}

bool invRepLossField(QStringView field)
{
    // A function-local static, so the set is built once, on the first call.
    static const QSet<QString> fields = [] {
        QSet<QString> s{QStringLiteral("INV_DeltaVal"), QStringLiteral("INV_Delta"), QStringLiteral("KL_Delta")};
        for (const char16_t *tag : kInvRepSections) {
            s << tagged(u"T_", tag, u"Delta") << tagged(u"Raw_", tag, u"Delta") << tagged(u"Time_", tag, u"Delta");
        }
        return s;
    }();
    return fields.contains(field.toString());
}

bool invRepRed(QStringView field, const Value &value)
{
    if (!invRepLossField(field))
        return false;
    const auto v = costNumber(value);
    // A cell is red only for a loss field whose number is below -0.005. For example, -0.004 is not
    // red and -0.01 is.
    return v && *v < 0 && std::abs(*v) > 0.005;
}

QStringList invRepFilterItems()
{
    return {QStringLiteral("Показывать все"), QStringLiteral("Убыточные по пленке"),
            QStringLiteral("Убыточные по клише")};
}

QString invRepFilterText(int item)
{
    switch (item) {
    // The conditions use a comma as the decimal separator. Item 0 and any unknown item give an
    // empty text.
    case 1: return QStringLiteral("INV_DeltaVal<=-0,005");
    case 2: return QStringLiteral("KL_Delta<=-0,005");
    default: return QString();
    }
}

QString invRepExcelTitle(const QString &caption, QDate from, QDate to)
{
    return caption + u' ' + from.toString(QStringLiteral("dd-MM-yyyy")) + u'-'
           + to.toString(QStringLiteral("dd-MM-yyyy"));
}

InvRepCommands invRepCommands(const QSet<int> &rights, bool hasRow)
{
    InvRepCommands c;
    // Visibility depends on the right alone; enabling also needs a current row.
    c.editVisible = c.unvisaVisible = rights.contains(RightOrderCosting);
    c.edit = c.editVisible && hasRow;
    c.unvisa = c.unvisaVisible && hasRow;
    return c;
}

MessageRequest invRepUnvisaQuestion()
{
    return removalQuestion(QStringLiteral("Снять визирование?"), QStringLiteral("Подтвердите визирование"));
}

} // namespace vl
