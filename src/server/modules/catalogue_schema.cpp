// Tables of the catalogues. Names that clients search or compare without regard to case keep a
// case-folded copy (name_key), because SQLite folds only ASCII and PostgreSQL's folding depends
// on the collation: the server folds in C++ and both dialects compare the same bytes.
//
// lc_groups holds the groups of every kind (kind: 0 accounts, 1 representatives, 2 manufactures,
// 3 warehouses, 5 counteragents); only account groups nest (parent_id). user_groups lists the
// groups given to a restricted user; a group below a given one is available too.
//
// ware_stock is the current balance of a goods item in a warehouse, in the goods' base measure:
// the amount and its sum, the quantity reserved in total, the part of it not yet shipped and that
// part's sum. The operations keep it up to date.
#include "catalogue.h"

#include <QStringList>

namespace vl::server {

namespace {

// The {id} and {double} markers are not SQL, so the script is usable only through sqlMigration, to
// which catalogueSchemaMigration passes it. Referenced tables come first: lc_groups before the
// object tables, contr_agents before its contacts, comments and representatives, and warehouses
// and goods before ware_stock. The lc_groups name index wraps parent_id in COALESCE because a
// unique index treats Nulls as distinct. Two top-level groups with the same kind, business and
// name_key would otherwise both be accepted with parent Null; with COALESCE both index as parent
// 0, and the second is refused.
const QString kSchema = QStringLiteral(R"(
CREATE TABLE lc_groups (
    id {id},
    kind SMALLINT NOT NULL,
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    parent_id BIGINT REFERENCES lc_groups (id),
    name VARCHAR(255) NOT NULL,
    name_key VARCHAR(255) NOT NULL,
    show_in_root SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX lc_groups_business ON lc_groups (kind, business_id);
CREATE UNIQUE INDEX lc_groups_name ON lc_groups (kind, business_id, (COALESCE(parent_id, 0)), name_key);
CREATE INDEX lc_groups_parent ON lc_groups (parent_id);

CREATE TABLE user_groups (
    user_id BIGINT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    group_id BIGINT NOT NULL REFERENCES lc_groups (id) ON DELETE CASCADE,
    PRIMARY KEY (user_id, group_id)
);
CREATE INDEX user_groups_group ON user_groups (group_id);

CREATE TABLE warehouses (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL,
    group_id BIGINT REFERENCES lc_groups (id),
    id_main BIGINT
);
CREATE INDEX warehouses_business ON warehouses (business_id, group_id);
CREATE INDEX warehouses_group ON warehouses (group_id);

CREATE TABLE manufactures (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL,
    group_id BIGINT REFERENCES lc_groups (id),
    id_main BIGINT
);
CREATE INDEX manufactures_business ON manufactures (business_id, group_id);
CREATE INDEX manufactures_group ON manufactures (group_id);

CREATE TABLE accounts (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL,
    group_id BIGINT REFERENCES lc_groups (id),
    disabled SMALLINT NOT NULL DEFAULT 0,
    id_main BIGINT
);
CREATE INDEX accounts_business ON accounts (business_id, group_id);
CREATE INDEX accounts_group ON accounts (group_id);

CREATE TABLE contr_agents (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL,
    name_key VARCHAR(50) NOT NULL,
    group_id BIGINT REFERENCES lc_groups (id),
    is_own SMALLINT NOT NULL DEFAULT 0,
    disabled SMALLINT NOT NULL DEFAULT 0,
    currency_id BIGINT REFERENCES currencies (id),
    addr VARCHAR(2000),
    descr VARCHAR(2000),
    show_in_root SMALLINT NOT NULL DEFAULT 0,
    id_main BIGINT
);
CREATE INDEX contr_agents_business ON contr_agents (business_id, group_id);
CREATE INDEX contr_agents_group ON contr_agents (group_id);
CREATE INDEX contr_agents_name ON contr_agents (business_id, name_key);

CREATE TABLE ca_contacts (
    id {id},
    ca_id BIGINT NOT NULL REFERENCES contr_agents (id) ON DELETE CASCADE,
    fio VARCHAR(255) NOT NULL,
    post VARCHAR(50),
    phone VARCHAR(50),
    email VARCHAR(50)
);
CREATE INDEX ca_contacts_ca ON ca_contacts (ca_id);

CREATE TABLE ca_comments (
    id {id},
    ca_id BIGINT NOT NULL REFERENCES contr_agents (id) ON DELETE CASCADE,
    comment VARCHAR(255) NOT NULL,
    comment_type SMALLINT NOT NULL DEFAULT 0,
    date_create BIGINT NOT NULL,
    user_id BIGINT REFERENCES users (id)
);
CREATE INDEX ca_comments_ca ON ca_comments (ca_id);

CREATE TABLE representatives (
    id {id},
    ca_id BIGINT REFERENCES contr_agents (id),
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    is_jur SMALLINT NOT NULL DEFAULT 1,
    name VARCHAR(255),
    first_name VARCHAR(30),
    middle_name VARCHAR(30),
    last_name VARCHAR(30),
    currency_id BIGINT REFERENCES currencies (id),
    disabled SMALLINT NOT NULL DEFAULT 0,
    addr VARCHAR(2000),
    descr VARCHAR(2000),
    need_send SMALLINT NOT NULL DEFAULT 1,
    group_id BIGINT REFERENCES lc_groups (id),
    bik VARCHAR(255),
    bank VARCHAR(255),
    acc_name VARCHAR(255),
    cor_acc_name VARCHAR(255),
    okpo VARCHAR(50),
    inn VARCHAR(50),
    kpp VARCHAR(50),
    id_main BIGINT
);
CREATE INDEX representatives_ca ON representatives (ca_id);
CREATE INDEX representatives_business ON representatives (business_id);
CREATE INDEX representatives_group ON representatives (group_id);

CREATE TABLE measures (
    id {id},
    business_id BIGINT REFERENCES businesses (id),
    name VARCHAR(50) NOT NULL,
    short_name VARCHAR(10) NOT NULL,
    disabled SMALLINT NOT NULL DEFAULT 0
);

CREATE TABLE goods_categories (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    parent_id BIGINT REFERENCES goods_categories (id),
    name VARCHAR(255) NOT NULL,
    name_key VARCHAR(255) NOT NULL,
    short_name VARCHAR(100),
    disabled SMALLINT NOT NULL DEFAULT 0
);
CREATE INDEX goods_categories_level ON goods_categories (business_id, parent_id);
CREATE INDEX goods_categories_parent ON goods_categories (parent_id);

CREATE TABLE goods (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id),
    category_id BIGINT REFERENCES goods_categories (id),
    name VARCHAR(255) NOT NULL,
    name_key VARCHAR(255) NOT NULL,
    short_name VARCHAR(100),
    bar_code VARCHAR(20),
    price {double},
    disabled SMALLINT NOT NULL DEFAULT 0,
    last_updated BIGINT NOT NULL,
    measure_id BIGINT REFERENCES measures (id),
    gtd VARCHAR(50),
    country VARCHAR(255),
    doc_nom_code VARCHAR(50),
    doc_price_code VARCHAR(50),
    doc_art VARCHAR(50),
    doc_number VARCHAR(50),
    id_main BIGINT
);
CREATE INDEX goods_category ON goods (category_id);
CREATE INDEX goods_business_name ON goods (business_id, name_key);
CREATE INDEX goods_bar_code ON goods (bar_code);

CREATE TABLE goods_measures (
    goods_id BIGINT NOT NULL REFERENCES goods (id) ON DELETE CASCADE,
    measure_id BIGINT NOT NULL REFERENCES measures (id),
    koef {double} NOT NULL,
    disabled SMALLINT NOT NULL DEFAULT 0,
    PRIMARY KEY (goods_id, measure_id)
);

CREATE TABLE ware_stock (
    warehouse_id BIGINT NOT NULL REFERENCES warehouses (id),
    goods_id BIGINT NOT NULL REFERENCES goods (id),
    amount {double} NOT NULL DEFAULT 0,
    total_sum {double} NOT NULL DEFAULT 0,
    reserved {double} NOT NULL DEFAULT 0,
    reserved_left {double} NOT NULL DEFAULT 0,
    reserved_left_sum {double} NOT NULL DEFAULT 0,
    price {double},
    currency_id BIGINT REFERENCES currencies (id),
    PRIMARY KEY (warehouse_id, goods_id)
);
CREATE INDEX ware_stock_goods ON ware_stock (goods_id);
)");

} // namespace

// The version number comes from the caller; the whole catalogue schema is a single migration step,
// named "catalogues".
Migration catalogueSchemaMigration(int version)
{
    return sqlMigration(version, QStringLiteral("catalogues"), kSchema);
}

namespace {

// Rows that share a key the new unique indexes forbid: "id, id, ..." per key, for the message.
QStringList duplicates(Db &db, const QString &sql)
{
    // Collects the first column of every row as text; an empty list means the query found no
    // clash.
    QStringList found;
    auto rows = db.query(sql);
    while (rows->next())
        found << rows->text(0);
    return found;
}

} // namespace

// Makes the counteragent name index unique and adds unique indexes on goods names within a
// category and on bar codes. All three checks run before the script, so one message lists every
// clash instead of the first CREATE UNIQUE INDEX simply failing.
Migration catalogueUniqueNamesMigration(int version)
{
    // The migration is a lambda run against the database being upgraded; it stops by throwing
    // DbError and writes nothing until all three checks pass.
    return Migration{version, QStringLiteral("unique counteragent names and goods names and codes"), [](Db &db) {
                         // Stored duplicates are not renamed behind the users' backs: the
                         // migration stops and names them, and an administrator resolves them.
                         const QStringList ca = duplicates(
                             db, QStringLiteral("SELECT MIN(name) FROM contr_agents GROUP BY business_id, name_key "
                                                "HAVING COUNT(*) > 1"));
                         // Goods without a category are left out, mirroring the WHERE of the
                         // partial index, so they may keep duplicate names.
                         const QStringList goods =
                             duplicates(db, QStringLiteral("SELECT MIN(name) FROM goods WHERE category_id IS NOT NULL "
                                                           "GROUP BY category_id, name_key HAVING COUNT(*) > 1"));
                         // Null bar codes are left out, so several goods may go without a code, as
                         // the partial index also allows.
                         const QStringList codes =
                             duplicates(db, QStringLiteral("SELECT bar_code FROM goods WHERE bar_code IS NOT NULL "
                                                           "GROUP BY bar_code HAVING COUNT(*) > 1"));
                         // Any non-empty list stops the migration before an index is dropped, so a
                         // failed upgrade leaves the old indexes in place. Each list is joined
                         // with "; " inside its own brackets.
                         if (!ca.isEmpty() || !goods.isEmpty() || !codes.isEmpty())
                             throw DbError(QStringLiteral("duplicate names must be resolved before the upgrade: "
                                                          "counteragents [%1], goods [%2], goods codes [%3]")
                                               .arg(ca.join(u"; "), goods.join(u"; "), codes.join(u"; ")));
                         // Both changed indexes are dropped first because the new ones reuse their
                         // names. goods_bar_code becomes partial as well as unique.
                         db.execScript(QStringLiteral(R"(
DROP INDEX contr_agents_name;
CREATE UNIQUE INDEX contr_agents_name ON contr_agents (business_id, name_key);
CREATE UNIQUE INDEX goods_category_name ON goods (category_id, name_key) WHERE category_id IS NOT NULL;
DROP INDEX goods_bar_code;
CREATE UNIQUE INDEX goods_bar_code ON goods (bar_code) WHERE bar_code IS NOT NULL;
)"));
                     }};
}

} // namespace vl::server
