// Tables of the operations.
//
// lc_opers holds one row per operation. Its own object is at most one of acc_id, warehouse_id,
// manufact_id; its other object at most one of repr_id, acc_ext_id, warehouse_ext_id,
// manufact_ext_id. An operation between two own objects is listed from both sides: the view
// lc_oper_sides gives its stored side (is_mirr 0) and, when the other object is an own one, the
// mirror side (is_mirr 1) with the objects swapped and the direction turned round.
// Extra values dig1..15, str1..15 and date1..15 are the slots of the business's extra data.
// oper_ext_id links an operation that ships a reserve to that reserve.
//
// lc_oper_wares are the goods lines: quantity in the line's measure, real_koef the measure's
// factor to the goods' base measure (set by the server), price in the operation's currency.
//
// ware_moves are the stock moves that the lines make (see operations.h, StockUpdate): amount in
// the base measure, signed (in +, out -) for stock; for a reserve (is_reserve 1) the reserved
// quantity with left_amount the part not yet shipped. line_sum is the line's own value and
// total_sum the valued one, both in the base currency.
#include "operations.h"

namespace vl::server::operations {

namespace {

QString slotColumns()
{
    QString s;
    for (int i = 1; i <= 15; ++i)
        s += QStringLiteral("    dig%1 {double},\n    str%1 VARCHAR(100),\n    date%1 BIGINT,\n").arg(i);
    return s;
}

QString schema()
{
    return QStringLiteral(R"(
CREATE TABLE formal_distribs (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL
);
CREATE INDEX formal_distribs_business ON formal_distribs (business_id);

CREATE TABLE func_distribs (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL
);
CREATE INDEX func_distribs_business ON func_distribs (business_id);

CREATE TABLE lc_opers (
    id {id},
    oper_vid INTEGER NOT NULL,
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    date_local BIGINT NOT NULL,
    user_creator BIGINT REFERENCES users (id),
    is_correct SMALLINT NOT NULL DEFAULT 0,
    type_in SMALLINT NOT NULL DEFAULT 0,
    currency_oper BIGINT REFERENCES currencies (id),
    price_oper {double},
    currency_sys BIGINT REFERENCES currencies (id),
    summ_sys {double},
    acc_id BIGINT REFERENCES accounts (id),
    warehouse_id BIGINT REFERENCES warehouses (id),
    manufact_id BIGINT REFERENCES manufactures (id),
    repr_id BIGINT REFERENCES representatives (id),
    acc_ext_id BIGINT REFERENCES accounts (id),
    warehouse_ext_id BIGINT REFERENCES warehouses (id),
    manufact_ext_id BIGINT REFERENCES manufactures (id),
    koeff SMALLINT NOT NULL DEFAULT 0,
    formal_distrib_id BIGINT REFERENCES formal_distribs (id),
    func_distrib_id BIGINT REFERENCES func_distribs (id),
    doc_type_id BIGINT,
    imp_pay_basic VARCHAR(1000),
    acc_inv_pay_assignment VARCHAR(1000),
    contract VARCHAR(1000),
    op_comment VARCHAR(1000),
    check_date BIGINT,
    oper_ext_id BIGINT REFERENCES lc_opers (id),
    sended SMALLINT NOT NULL DEFAULT 0,
    id_main BIGINT,
    date_vized BIGINT,
    vized SMALLINT NOT NULL DEFAULT 0,
)") + slotColumns()
           + QStringLiteral(R"(
    CHECK ((CASE WHEN acc_id IS NULL THEN 0 ELSE 1 END) + (CASE WHEN warehouse_id IS NULL THEN 0 ELSE 1 END)
           + (CASE WHEN manufact_id IS NULL THEN 0 ELSE 1 END) <= 1),
    CHECK ((CASE WHEN repr_id IS NULL THEN 0 ELSE 1 END) + (CASE WHEN acc_ext_id IS NULL THEN 0 ELSE 1 END)
           + (CASE WHEN warehouse_ext_id IS NULL THEN 0 ELSE 1 END)
           + (CASE WHEN manufact_ext_id IS NULL THEN 0 ELSE 1 END) <= 1)
);
CREATE INDEX lc_opers_business_date ON lc_opers (business_id, date_local);
CREATE INDEX lc_opers_ext ON lc_opers (oper_ext_id);

CREATE VIEW lc_oper_sides AS
SELECT id AS oper_id, 0 AS is_mirr, type_in, acc_id, warehouse_id, manufact_id,
       repr_id, acc_ext_id, warehouse_ext_id, manufact_ext_id
FROM lc_opers
UNION ALL
SELECT id, 1, 1 - type_in, acc_ext_id, warehouse_ext_id, manufact_ext_id,
       NULL, acc_id, warehouse_id, manufact_id
FROM lc_opers
WHERE acc_ext_id IS NOT NULL OR warehouse_ext_id IS NOT NULL OR manufact_ext_id IS NOT NULL;

CREATE TABLE lc_oper_wares (
    id {id},
    oper_id BIGINT NOT NULL REFERENCES lc_opers (id) ON DELETE CASCADE,
    goods_id BIGINT NOT NULL REFERENCES goods (id),
    measure_id BIGINT REFERENCES measures (id),
    real_koef {double} NOT NULL DEFAULT 1,
    amount {double} NOT NULL DEFAULT 0,
    price {double},
    summ_sys {double}
);
CREATE INDEX lc_oper_wares_oper ON lc_oper_wares (oper_id);
CREATE INDEX lc_oper_wares_goods ON lc_oper_wares (goods_id);

CREATE TABLE ware_moves (
    id {id},
    oper_id BIGINT NOT NULL REFERENCES lc_opers (id) ON DELETE CASCADE,
    line_id BIGINT NOT NULL REFERENCES lc_oper_wares (id) ON DELETE CASCADE,
    warehouse_id BIGINT NOT NULL REFERENCES warehouses (id),
    goods_id BIGINT NOT NULL REFERENCES goods (id),
    move_date BIGINT NOT NULL,
    is_reserve SMALLINT NOT NULL DEFAULT 0,
    at_cost SMALLINT NOT NULL DEFAULT 0,
    amount {double} NOT NULL,
    line_sum {double} NOT NULL,
    total_sum {double} NOT NULL,
    left_amount {double} NOT NULL DEFAULT 0
);
CREATE INDEX ware_moves_stock ON ware_moves (warehouse_id, goods_id, move_date);
CREATE INDEX ware_moves_line ON ware_moves (line_id);
CREATE INDEX ware_moves_oper ON ware_moves (oper_id);
)");
}

} // namespace

Migration schemaMigration(int version)
{
    return sqlMigration(version, QStringLiteral("operations"), schema());
}

// Each non-reserve move keeps the stock of its warehouse and goods item after it (run_*), so a
// save counts only the moves from its date on; the partial indexes find the move before a date
// and the reserve moves of a pair without reading the rest.
Migration runningStockMigration(int version)
{
    return Migration{version, QStringLiteral("running stock"), [](Db &db) {
                         db.execScript(db.sql().expand(QStringLiteral(R"(
ALTER TABLE ware_moves ADD COLUMN run_amount {double} NOT NULL DEFAULT 0;
ALTER TABLE ware_moves ADD COLUMN run_sum {double} NOT NULL DEFAULT 0;
ALTER TABLE ware_moves ADD COLUMN run_avg {double};
CREATE INDEX ware_moves_run ON ware_moves (warehouse_id, goods_id, move_date, id) WHERE is_reserve = 0;
CREATE INDEX ware_moves_reserve ON ware_moves (warehouse_id, goods_id) WHERE is_reserve <> 0;
)")));
                         recountStock(db, QStringLiteral("1 = 1"));
                     }};
}

} // namespace vl::server::operations
