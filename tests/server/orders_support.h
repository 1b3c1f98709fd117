// Helpers of the order tests: dates and durations as the wire carries them, changes, and the
// order window's save of a new order.
#pragma once

#include "catalogue_support.h"

#include <QDateTime>

namespace vl::test {

// Gives a moment of March 2030 in UTC, day first, with the omitted fields at zero; at(10, 12) is
// 10 March 2030 12:00:00.000.
inline QCborValue at(int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QCborValue(QDateTime(QDate(2030, 3, day), QTime(hour, minute, second, ms), Qt::UTC));
}

// A duration of so many hours as the wire carries it: the date-time that many hours after
// 1899-12-30 00:00.
inline QCborValue dur(double hours)
{
    // Hours become whole milliseconds, truncated: dur(3.5) is 12 600 000 ms after the epoch, that
    // is 1899-12-30 03:30.
    return QCborValue(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(qint64(hours * 3600000)));
}

inline double hoursOf(const QCborValue &v)
{
    // Reverses dur: milliseconds from the same epoch back to hours, so hoursOf(dur(1.25)) is 1.25.
    // A value that is no date-time converts to an invalid QDateTime, for which msecsTo gives 0.
    return double(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).msecsTo(v.toDateTime())) / 3600000;
}

// An insert carries no old values.
inline QCborMap insert(const QCborMap &values)
{
    return RawClient::change(str("insert"), {}, values);
}
inline QCborMap update(const QCborMap &old, const QCborMap &values)
{
    return RawClient::change(str("update"), old, values);
}
// A delete names only the old row and carries no new values.
inline QCborMap remove(const QCborMap &old)
{
    return RawClient::change(str("delete"), old, {});
}

// A loaded row as the "old" of a change.
inline QCborMap rowMap(const Table &t, int row)
{
    // Pairs field names with the row's cells by position; row is indexed without a bounds check,
    // so it must exist.
    QCborMap m;
    for (int i = 0; i < t.fields.size(); ++i)
        m.insert(t.fields[i], t.rows[row].at(i));
    return m;
}

class OrdersTest : public CatalogueTest {
protected:
    struct Applied {
        qint64 applied = 0;
        QStringList errors;
    };
    // Collects each per-change error message. When the whole reply has ok false, it also adds the
    // top-level message; a reply without ok keeps only the per-change errors.
    static Applied applied(const QCborMap &reply)
    {
        Applied a;
        a.applied = reply.value(str("applied")).toInteger();
        for (const QCborValue &e : reply.value(str("errors")).toArray())
            a.errors << e.toMap().value(str("message")).toString();
        if (reply.value(str("ok")) == QCborValue(false))
            a.errors << reply.value(str("error")).toMap().value(str("message")).toString();
        return a;
    }
    // order becomes @id_Project; the default -1 is sent when no order is given.
    Applied apply(RawClient &c, const char *provider, const QCborArray &changes, const QCborValue &order = -1)
    {
        return applied(c.apply(str(provider), {{str("@id_Project"), order}}, changes, 0));
    }

    // Only the number and the date vary; Time_Form_Time carries 3.5 hours in the wire's duration
    // form.
    static QCborMap header(int num, const QCborValue &date)
    {
        return {{str("PrjNum"), num},
                {str("PrjDate"), date},
                {str("Name"), str("Пакет для молока 1 л")},
                {str("OwnName"), str("ООО «Молочный двор»")},
                {str("Komposit"), str("БОПП 20 / ПЭ 50")},
                {str("Amount1"), 120000.0},
                {str("id_Inv"), 1},
                {str("Time_Form_Time"), dur(3.5)}};
    }
    Table time(RawClient &c, const QCborValue &order)
    {
        return openTable(c, str("dsTime"), {{str("@id_Project"), order}});
    }
    Table wares(RawClient &c, const QCborValue &order)
    {
        // All four parameters are sent, with the ones that do not select the order given as null
        // or 0.
        return openTable(
            c, str("dsInvWare"),
            {{str("@id_Project"), order}, {str("@PrjNum"), kNull}, {str("@id_Manufact"), kNull}, {str("@Mode"), 0}});
    }
    Table order(RawClient &c, const QCborValue &id) { return openTable(c, str("dsPP"), {{str("@id_Project"), id}}); }
    Table list(RawClient &c, const QCborValue &from, const QCborValue &to)
    {
        return openTable(c, str("dsPrjList"), {{str("@DateFrom"), from}, {str("@DateTo"), to}});
    }

    // Each lookup runs on the direct connection, and idOf flags a failure when no row has the
    // name.
    qint64 goods(const char *name) { return idOf(str("SELECT id FROM goods WHERE name = ?"), {str(name)}); }
    qint64 manufact(const char *name) { return idOf(str("SELECT id FROM manufactures WHERE name = ?"), {str(name)}); }
    qint64 measure(const char *shortName)
    {
        return idOf(str("SELECT id FROM measures WHERE short_name = ?"), {str(shortName)});
    }
    qint64 action(const char *name) { return idOf(str("SELECT id FROM line_actions WHERE name = ?"), {str(name)}); }

    QCborMap ware(const char *goodsName, const char *ms, const char *section, double amountPlan, double pricePlan)
    {
        // Each name is resolved to its id, so the demo data must hold the goods, measure and
        // section named.
        return {{str("id_Inv_Ware"), -1},         {str("id_Goods"), goods(goodsName)},
                {str("id_Measure"), measure(ms)}, {str("id_Manufact"), manufact(section)},
                {str("AmountPlan"), amountPlan},  {str("PricePlan"), pricePlan},
                {str("GName"), str(goodsName)}};
    }

    // The window's save of a new order: one transaction, the header, its id, the rows under it.
    qint64 saveNew(RawClient &c, const QCborMap &head, const QList<std::pair<const char *, double>> &plan,
                   const QList<QCborMap> &raw)
    {
        // The order of steps matters. The header is inserted first, so Getid_Project can return
        // its id, and the time and ware rows then carry that id in id_Project.
        EXPECT_TRUE(callMethod(c, "BeginTruns").ok);
        const Applied h = apply(c, "dsPP", {insert(head)});
        const qint64 id = callMethod(c, "Getid_Project").result.toInteger();
        QCborArray times, rows;
        for (const auto &[name, hours] : plan)
            times << insert({{str("id_Project"), id},
                             {str("id_TimeDict"), action(name)},
                             {str("ValPlan"), dur(hours)},
                             {str("Val"), kNull},
                             {str("Name"), str(name)}});
        // r is taken by value, so adding id_Project leaves the caller's maps unchanged.
        for (QCborMap r : raw) {
            r.insert(str("id_Project"), id);
            rows << insert(r);
        }
        const Applied t = apply(c, "dsTime", times, id);
        const Applied w = apply(c, "dsInvWare", rows, id);
        // Every change must be applied: the header once and one for each time and ware row, for
        // example 3 and 2 in sample. Any shortfall adds a failure, rolls back and returns -1.
        if (h.applied != 1 || id <= 0 || t.applied != times.size() || w.applied != rows.size()) {
            ADD_FAILURE() << "save refused: " << (h.errors + t.errors + w.errors).join(u"; ").toStdString();
            callMethod(c, "RollbackTrans");
            return -1;
        }
        EXPECT_TRUE(callMethod(c, "CommitTrans").ok);
        return id;
    }
    // Defaults: order 7001 on 10 March 2030 12:00, three planned actions totalling 6.5 + 1.25 +
    // 1.5 = 9.25 hours, and two ware rows.
    qint64 sample(RawClient &c, int num = 7001, const QCborValue &date = at(10, 12))
    {
        return saveNew(c, header(num, date), {{"Печать тиража", 6.5}, {"Приладка", 1.25}, {"Монтаж клише", 1.5}},
                       {ware("Пленка БОПП прозрачная 20 мкм", "кг", "Участок печати", 500, 265),
                        ware("Клише (комплект форм)", "шт", "Формный участок", 1, 14000)});
    }
    Reply planVisa(RawClient &c, qint64 id, bool on)
    {
        // on sets the date of 12 March 2030 00:00 and off sends null; factVisa does the same
        // through the fact method.
        return callMethod(c, "Inv_ProjectSetCheckDate", {id, on ? at(12) : kNull});
    }
    Reply factVisa(RawClient &c, qint64 id, bool on)
    {
        return callMethod(c, "Inv_ProjectSetCheckDateFact", {id, on ? at(12) : kNull});
    }
};

} // namespace vl::test
