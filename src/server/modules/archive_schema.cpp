// The extra value dictionary of the businesses, and its demo rows.
//
// oper_ext_data_names names the slots dig1..15 (type 1), str1..15 (type 2) and date1..15 (type 3)
// of lc_opers for one business; visible says whether the archive shows the slot's column.
#include "archive.h"

#include <QStringList>

#include <algorithm>

namespace vl::server::archive {

Migration schemaMigration(int version)
{
    return sqlMigration(version, QStringLiteral("extra data names"), QStringLiteral(R"(
CREATE TABLE oper_ext_data_names (
    id {id},
    business_id BIGINT NOT NULL REFERENCES businesses (id) ON DELETE CASCADE,
    type SMALLINT NOT NULL CHECK (type BETWEEN 1 AND 3),
    num_prm SMALLINT NOT NULL CHECK (num_prm BETWEEN 1 AND 15),
    par_name VARCHAR(100) NOT NULL,
    visible SMALLINT NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX oper_ext_data_names_slot ON oper_ext_data_names (business_id, type, num_prm);
)"));
}

void demoExtData(Db &db)
{
    struct Name {
        int type, slot;
        const char16_t *name;
        bool visible;
    };
    // The first business shows Str3 as its project; the second names the same slot but hides it.
    static const Name first[] = {
        {1, 1, u"Сумма по смете", true}, {1, 2, u"Скидка, %", false},  {2, 1, u"Статья бюджета", true},
        {2, 3, u"Проект", true},         {3, 1, u"Срок оплаты", true},
    };
    static const Name second[] = {
        {1, 1, u"Норма расхода", true},
        {2, 2, u"Подразделение", true},
        {2, 3, u"Заказчик", false},
        {3, 1, u"Дата акта", true},
    };
    QList<qint64> businesses;
    {
        auto rows = db.query(QStringLiteral("SELECT id FROM businesses ORDER BY id"));
        while (rows->next() && businesses.size() < 2)
            businesses << rows->int64(0);
    }
    const QString insert = QStringLiteral(
        "INSERT INTO oper_ext_data_names (business_id, type, num_prm, par_name, visible) VALUES (?, ?, ?, ?, ?)");
    for (int b = 0; b < businesses.size(); ++b) {
        const auto add = [&](const Name &n) {
            db.exec(insert, {businesses[b], n.type, n.slot, QString::fromUtf16(n.name), n.visible});
        };
        if (b == 0)
            std::for_each(std::begin(first), std::end(first), add);
        else
            std::for_each(std::begin(second), std::end(second), add);
    }

    // Some values in the named slots, so that the archive's budget columns are not all empty.
    static const char16_t *const projects[] = {u"Склад-2", u"Ремонт офиса", u"Выставка"};
    for (int b = 0; b < businesses.size(); ++b) {
        QList<qint64> opers;
        {
            auto rows =
                db.query(QStringLiteral("SELECT id FROM lc_opers WHERE business_id = ? ORDER BY id"), {businesses[b]});
            while (rows->next())
                opers << rows->int64(0);
        }
        for (int i = 0; i < opers.size(); i += 4) {
            const QString text = QString::fromUtf16(projects[(i / 4) % 3]);
            if (b == 0)
                db.exec(QStringLiteral("UPDATE lc_opers SET str3 = ?, dig1 = ? WHERE id = ?"),
                        {text, double(1000 * (i % 7 + 1)), opers[i]});
            else
                db.exec(QStringLiteral("UPDATE lc_opers SET str2 = ?, dig1 = ? WHERE id = ?"),
                        {text, double(i % 5 + 1), opers[i]});
        }
    }
}

} // namespace vl::server::archive
