// Tables of production orders.
//
// order_sections maps the section codes that clients pass to Inv_GetMN onto the manufacture (MN
// object) of each production section. production_lines are the lines of the sections: a line
// with section_no 1-4 is the one INV_LinesPrice answers for that section number. line_actions
// are the dictionary of work of each line (ext_id 1 marks cliché mounting); line_hour_prices the
// price of one hour of a line from a date on.
//
// orders holds one row per order. Durations (time_*) are stored like every date-time, as ms of the
// wall clock: a duration of d days is the date-time d days after 1899-12-30 00:00. last_updated is
// the row version; insert_token identifies the insert for Getid_Project.
//
// order_times are the work time rows of an order, one per action (planned and actual duration);
// order_wares its raw-material rows per section (planned quantity and price, actual quantity and
// sum). semi_goods lists the goods that are semi-finished products of the sections.
#include "orders.h"

namespace vl::server::orders {

namespace {

const char *const kSectionTags[] = {"form", "print", "lam", "rez"};

QString sectionColumns()
{
    QString s;
    for (const char *tag : kSectionTags) {
        const QString t = QString::fromLatin1(tag);
        s += QStringLiteral("    time_%1_price {double},\n    raw_%1_amount {double},\n    raw_%1_1 {double},\n"
                            "    raw_%1_2 {double},\n    raw_%1_price_stat {double},\n    raw_%1_delta {double},\n"
                            "    time_%1_time BIGINT,\n    time_%1_tuning BIGINT,\n    time_%1_delta BIGINT,\n")
                 .arg(t);
    }
    return s;
}

QString schema()
{
    return QStringLiteral(R"(
CREATE TABLE order_sections (
    code INTEGER PRIMARY KEY,
    manufact_id BIGINT REFERENCES manufactures (id)
);

CREATE TABLE production_lines (
    id {id},
    name VARCHAR(255) NOT NULL,
    section_no SMALLINT CHECK (section_no BETWEEN 1 AND 4),
    sort_no INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX production_lines_section ON production_lines (section_no);

CREATE TABLE line_actions (
    id {id},
    line_id BIGINT NOT NULL REFERENCES production_lines (id),
    name VARCHAR(255) NOT NULL,
    ext_id INTEGER,
    sort_no INTEGER NOT NULL DEFAULT 0,
    disabled SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX line_actions_line ON line_actions (line_id);

CREATE TABLE line_hour_prices (
    line_id BIGINT NOT NULL REFERENCES production_lines (id) ON DELETE CASCADE,
    date_from BIGINT NOT NULL,
    price {double} NOT NULL,
    PRIMARY KEY (line_id, date_from)
);

CREATE TABLE orders (
    id {id},
    prj_num BIGINT,
    id_main BIGINT,
    user_id BIGINT REFERENCES users (id),
    id_inv BIGINT,
    id_lc BIGINT,
    goods_id BIGINT,
    name VARCHAR(255) NOT NULL,
    wname VARCHAR(255),
    komposit VARCHAR(255),
    own_name VARCHAR(255),
    comment VARCHAR(1000),
    prj_date BIGINT NOT NULL,
    date_create BIGINT NOT NULL,
    calc_date BIGINT,
    check_date BIGINT,
    check_date_fact BIGINT,
    send_fact BIGINT,
    disabled SMALLINT NOT NULL DEFAULT 0,
    amount1 {double},
    amount2 {double},
    inv1 {double},
    inv2 {double},
    price {double},
    klishe_inv1 {double},
    klishe_inv2 {double},
    klishe_price {double},
    klishe_amount {double},
    klishe_price2 {double},
    klishe_amount2 {double},
    inv_prev {double},
    inv_real {double},
    kl_prev {double},
    kl_real {double},
    kl_price {double},
    price_real {double},
)") + sectionColumns()
           + QStringLiteral(R"(
    last_updated BIGINT NOT NULL,
    insert_token BIGINT
);
CREATE INDEX orders_date ON orders (prj_date);

CREATE TABLE order_times (
    id {id},
    order_id BIGINT NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
    action_id BIGINT NOT NULL REFERENCES line_actions (id),
    val BIGINT,
    val_plan BIGINT
);
CREATE INDEX order_times_order ON order_times (order_id);
CREATE INDEX order_times_action ON order_times (action_id);

CREATE TABLE semi_goods (
    goods_id BIGINT PRIMARY KEY REFERENCES goods (id) ON DELETE CASCADE
);

CREATE TABLE order_wares (
    id {id},
    order_id BIGINT NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
    goods_id BIGINT NOT NULL REFERENCES goods (id),
    measure_id BIGINT REFERENCES measures (id),
    manufact_id BIGINT REFERENCES manufactures (id),
    amount_plan {double},
    price_plan {double},
    amount {double},
    summ {double}
);
CREATE INDEX order_wares_order ON order_wares (order_id);
CREATE INDEX order_wares_goods ON order_wares (goods_id);
CREATE INDEX order_wares_manufact ON order_wares (manufact_id);
)");
}

} // namespace

Migration schemaMigration(int version)
{
    return sqlMigration(version, QStringLiteral("production orders"), schema());
}

} // namespace vl::server::orders
