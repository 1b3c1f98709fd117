// Helpers of the operations tests: the 70 values of the save call, line changes, the client's
// save sequence, stock figures, and fresh goods without history.
#pragma once

#include "catalogue_support.h"

#include <QCborArray>
#include <QCborMap>
#include <QDateTime>

namespace vl::test {

// The values of LC_OP_OperAdd_v2 in their order. Extra values are Undefined (Empty) unless set.
struct Header {
    qint64 kind = 1;
    QCborValue business = kVector;
    bool correct = false;
    bool typeIn = true;
    QCborValue currency = 1, price = kNull, currencySys = kNull, summSys = kNull;
    QCborValue acc = kNull, accExt = kNull, warehouse = kNull, warehouseExt = kNull, manufact = kNull,
               manufactExt = kNull, repr = kNull;
    QCborValue user = 1, docType = kNull, payBasic = kNull, payAssignment = kNull, contract = kNull, comment = kNull;
    QCborValue koeff = 0;
    QCborValue digs[15], strs[15], dates[15]; // Undefined by default
    QCborValue formal = kNull, func = kNull, operExt = kNull;

    QCborArray args() const
    {
        QCborArray a{kind,    business, correct,       typeIn,       currency, price,       currencySys, summSys,
                     acc,     accExt,   warehouse,     warehouseExt, manufact, manufactExt, repr,        user,
                     docType, payBasic, payAssignment, contract,     comment,  koeff};
        for (const QCborValue *extra : {digs, strs, dates})
            for (int i = 0; i < 15; ++i)
                a.append(extra[i]);
        a << formal << func << operExt;
        return a;
    }
};

inline QCborMap lineValues(const QCborValue &oper, qint64 goods, const QCborValue &measure, const QCborValue &amount,
                           const QCborValue &price)
{
    return QCborMap{{str("id_LC_Oper"), oper},    {str("id_Goods"), goods},
                    {str("id_Measure"), measure}, {str("AmountOper"), amount},
                    {str("PriceOper"), price},    {str("SummSys"), kNull},
                    {str("RealKoef"), 1},         {str("WareName"), str("как в клиенте")}};
}

inline QCborMap insertLine(const QCborValue &oper, qint64 goods, const QCborValue &measure, const QCborValue &amount,
                           const QCborValue &price)
{
    return RawClient::change(str("insert"), {}, lineValues(oper, goods, measure, amount, price));
}

class OperationsTest : public CatalogueTest {
protected:
    qint64 warehouse(const char *name, qint64 business = kVector)
    {
        return idOf(str("SELECT id FROM warehouses WHERE name = ? AND business_id = ?"), {str(name), business});
    }
    // A legal representative (named as its counteragent).
    qint64 repr(const char *name, qint64 business = kVector)
    {
        return idOf(str("SELECT id FROM representatives WHERE name = ? AND business_id = ?"), {str(name), business});
    }
    qint64 measure(const char *shortName)
    {
        return idOf(str("SELECT id FROM measures WHERE short_name = ?"), {str(shortName)});
    }
    // A goods item without stock or history: base measure "шт", and "кор" of 12.
    qint64 freshGoods(const char *name, qint64 business = kVector)
    {
        const qint64 id =
            direct().insertId(str("INSERT INTO goods (business_id, name, name_key, price, last_updated, measure_id) "
                                  "VALUES (?, ?, ?, 10, 0, ?) RETURNING id"),
                              {business, str(name), str(name).toCaseFolded(), measure("шт")});
        direct().exec(str("INSERT INTO goods_measures (goods_id, measure_id, koef) VALUES (?, ?, 12)"),
                      {id, measure("кор")});
        return id;
    }
    // An incoming operation of Центральный склад from ООО «Стройснаб» (the first business).
    Header incoming()
    {
        Header h;
        h.warehouse = warehouse("Центральный склад");
        h.repr = repr("ООО «Стройснаб»");
        return h;
    }

    Reply add(RawClient &c, const Header &h) { return callMethod(c, "LC_OP_OperAdd_v2", h.args()); }
    Reply edit(RawClient &c, qint64 id, const Header &h)
    {
        QCborArray a = h.args();
        a.prepend(id);
        return callMethod(c, "LC_OP_OperEdit_v2", a);
    }
    QCborMap applyLines(RawClient &c, const QCborArray &changes, int maxErrors = 0, const QCborValue &oper = -1)
    {
        return c.apply(str("dsLcWare"), {{str("@id_LC_Oper"), oper}}, changes, maxErrors);
    }
    // The client's save: BeginTruns, the add call, the lines under the new number, CommitTrans.
    // Returns the new number; -1 when any step failed (then rolled back).
    qint64 save(RawClient &c, const Header &h, const QList<std::tuple<qint64, QCborValue, double, double>> &lines)
    {
        EXPECT_TRUE(callMethod(c, "BeginTruns").ok);
        const Reply r = add(c, h);
        QCborArray changes;
        for (const auto &[goods, measure, amount, price] : lines)
            changes << insertLine(r.result, goods, measure, amount, price);
        const QCborMap applied = r.ok ? applyLines(c, changes) : QCborMap();
        if (!r.ok || applied.value(str("applied")).toInteger() != changes.size()) {
            ADD_FAILURE() << "save refused: " << r.message.toStdString()
                          << QCborValue(applied).toDiagnosticNotation().toStdString();
            callMethod(c, "RollbackTrans");
            return -1;
        }
        EXPECT_TRUE(callMethod(c, "CommitTrans").ok);
        return r.result.toInteger();
    }
    Table record(RawClient &c, const QCborValue &id, const QCborValue &mirror = kNull)
    {
        return openTable(c, str("dsLcProp"), {{str("@id_LC_Oper"), id}, {str("@is_Mirr"), mirror}});
    }
    Table lines(RawClient &c, const QCborValue &id)
    {
        return openTable(c, str("dsLcWare"), {{str("@id_LC_Oper"), id}});
    }

    // ware_stock of a warehouse and goods item: amount, sum, reserved, reserved and not shipped.
    struct Stock {
        double amount = 0, sum = 0, reserved = 0, left = 0;
    };
    Stock stock(qint64 warehouse, qint64 goods)
    {
        auto rows = direct().query(str("SELECT amount, total_sum, reserved, reserved_left FROM ware_stock "
                                       "WHERE warehouse_id = ? AND goods_id = ?"),
                                   {warehouse, goods});
        if (!rows->next())
            return {};
        return {rows->dbl(0), rows->dbl(1), rows->dbl(2), rows->dbl(3)};
    }
};

} // namespace vl::test
