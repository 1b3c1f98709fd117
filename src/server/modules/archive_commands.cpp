// Archive commands that are single server calls: deleting an operation (LC_OP_DEL) and the
// accounting system's key of an operation from its report (ExpSetID). The visa calls are the
// operations module's.
#include "archive.h"

#include "catalogue_common.h"
#include "modules.h"
#include "operations.h"

#include <QStringList>

namespace vl::server::archive {

namespace {

using operations::OperHead;

// Changes of an operation from the archive need the right of its kind in its business; an
// empty operation, which has no kind right, the archive's (as its visa does).
void requireChange(Session &s, const OperHead &head)
{
    if (operations::kindRight(head.kind))
        operations::requireWrite(s, head.kind, head.business);
    else
        s.requireRight(RightArchive, head.business);
}

// (number) -> true. The operation, its goods lines and their stock moves go in one transaction,
// and the stock of what they moved is counted again. A sent operation, one with a visa and a
// reserve that operations ship are refused.
Value deleteOperation(Session &s, QList<Value> &a)
{
    const OperHead head = operations::existingOperation(s, arg(a, 0));
    requireChange(s, head);
    if (head.sent)
        throw MethodFailed(QStringLiteral("Операция %1 уже передана: удалить ее нельзя").arg(head.id));
    if (head.visa)
        throw MethodFailed(
            QStringLiteral("Операция %1 завизирована: удалить ее нельзя. Сначала снимите визу.").arg(head.id));
    Db &db = s.db();
    QStringList children;
    {
        auto rows = db.query(QStringLiteral("SELECT id FROM lc_opers WHERE oper_ext_id = ? ORDER BY id"), {head.id});
        while (rows->next())
            children << QString::number(rows->int64(0));
    }
    if (!children.isEmpty())
        throw MethodFailed(QStringLiteral("Операцию %1 удалить нельзя: на нее ссылаются операции %2")
                               .arg(head.id)
                               .arg(children.join(u", ")));

    operations::StockUpdate stock(db);
    stock.dropOperation(head.id); // also marks the reserve it ships, to count its shipments again
    db.exec(QStringLiteral("DELETE FROM lc_oper_wares WHERE oper_id = ?"), {head.id});
    db.exec(QStringLiteral("DELETE FROM lc_opers WHERE id = ?"), {head.id});
    stock.finish();
    return true;
}

// (id_Oper: the key in the accounting system, id_LC_Oper: the operation) -> true. Stores the key
// as the operation's "ID_Main"; a report loaded again stores the same keys again. A sent or
// approved operation takes the key too: that is what the accounting system reports on.
Value setMainId(Session &s, QList<Value> &a)
{
    const auto key = catalogue::optionalId(arg(a, 0), QStringLiteral("id_Oper"));
    const OperHead head = operations::existingOperation(s, arg(a, 1));
    s.requireRight(RightArchive, head.business);
    requireChange(s, head);
    if (!key)
        throw MethodFailed(QStringLiteral("В отчете не указан номер операции %1 в системе учета").arg(head.id));
    s.db().exec(QStringLiteral("UPDATE lc_opers SET id_main = ? WHERE id = ?"), {*key, head.id});
    return true;
}

// (goods) -> the path of its category, outermost first, the names joined by "\"; "" for goods
// without category. The export writes it into its rows so that an import can find the goods by
// category and name.
Value goodsCategoryPath(Session &s, QList<Value> &a)
{
    const auto goods = catalogue::optionalId(arg(a, 0), QStringLiteral("id_Goods"));
    Db &db = s.db();
    Value category = Value::null();
    {
        auto rows = goods
                        ? db.query(QStringLiteral("SELECT business_id, category_id FROM goods WHERE id = ?"), {*goods})
                        : nullptr;
        if (!rows || !rows->next())
            throw MethodFailed(QStringLiteral("Товар %1 не найден").arg(arg(a, 0).toString()));
        const qint64 business = rows->int64(0);
        category = rows->value(1, FieldType::LargeInt);
        rows.reset();
        catalogue::requireAnyRight(s, {RightArchive, RightWareOper, RightOrderCosting}, business);
    }
    QStringList names;
    // A broken tree (a cycle) must not hang the session: no real tree is this deep.
    for (int depth = 0; !category.isNull() && depth < 1000; ++depth) {
        auto rows = db.query(QStringLiteral("SELECT name, parent_id FROM goods_categories WHERE id = ?"), {category});
        if (!rows->next())
            break;
        names.prepend(rows->text(0));
        category = rows->value(1, FieldType::LargeInt);
    }
    return names.join(u'\\');
}

} // namespace

void registerCommands(Registry &r)
{
    r.addMethod({.name = QStringLiteral("LC_OP_DEL"), .fn = deleteOperation, .flags = Writes});
    r.addMethod({.name = QStringLiteral("ExpSetID"), .fn = setMainId, .flags = Writes});
    r.addMethod({.name = QStringLiteral("GetWateCtg"), .fn = goodsCategoryPath});
}

} // namespace vl::server::archive

namespace vl::server {

void registerArchiveModule(Registry &registry)
{
    archive::registerList(registry);
    archive::registerCommands(registry);
}

} // namespace vl::server
