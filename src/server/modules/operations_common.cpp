// Rights and look-ups shared by the parts of the operations module, and its registration.
#include "operations.h"

#include "catalogue_common.h"
#include "modules.h"

#include <QDateTime>

namespace vl::server::operations {

// Maps an operation kind to the right that guards it. The two extended kinds take the right of
// their base kind (OperWareExt uses OperWare's, OperFinExt uses OperFin's), and every other kind
// goes to operKindRight unchanged. A result of 0 means the kind has no right of its own.
int kindRight(qint64 kind)
{
    switch (kind) {
    case OperWareExt: return operKindRight(OperWare);
    case OperFinExt: return operKindRight(OperFin);
    default: return operKindRight(kind);
    }
}

// The archive right alone is enough to read. Otherwise the kind's right is needed, or, for a kind
// whose right is 0, any one of the operation rights in that business.
void requireRead(Session &s, qint64 kind, qint64 business)
{
    if (s.hasRight(RightArchive, business))
        return;
    // An empty operation belongs to no kind right: any of them lets its business's users read it.
    const int right = kindRight(kind);
    const QList<int> rights = right ? QList<int>{right} : catalogue::kOperationRights;
    if (!catalogue::hasAnyRight(s, rights, business))
        s.requireRight(RightArchive, business); // throws with the archive's name
}

// Writing accepts only a kind with a right of its own: a kind that maps to 0 is refused as
// invalid. Callers that must accept such a kind, such as requireVisaRight, check the archive right
// instead of calling this.
void requireWrite(Session &s, qint64 kind, qint64 business)
{
    const int right = kindRight(kind);
    if (!right)
        throw MethodFailed(QStringLiteral("Неверный вид операции: %1").arg(kind));
    s.requireRight(right, business);
}

DateTime now()
{
    return DateTime::fromQDateTime(QDateTime::currentDateTime());
}

// A visa is a non-null check_date and "sent" is a non-zero sended. An unknown id gives nullopt,
// not an error.
std::optional<OperHead> readHead(Db &db, qint64 id)
{
    auto rows =
        db.query(QStringLiteral("SELECT oper_vid, business_id, check_date, sended FROM lc_opers WHERE id = ?"), {id});
    if (!rows->next())
        return std::nullopt;
    return OperHead{id, rows->int64(0), rows->int64(1), !rows->isNull(2), rows->int64(3) != 0};
}

// A missing number and an unknown number give the same "not found" error. The read right is
// checked before the head is returned.
OperHead existingOperation(Session &s, const Value &id)
{
    const auto number = catalogue::optionalId(id, QStringLiteral("номер операции"));
    const auto head = number ? readHead(s.db(), *number) : std::nullopt;
    if (!head)
        throw MethodFailed(QStringLiteral("Операция %1 не найдена").arg(id.toString()));
    requireRead(s, head->kind, head->business);
    return *head;
}

} // namespace vl::server::operations

namespace vl::server {

void registerOperationsModule(Registry &registry)
{
    operations::registerCurrencies(registry);
    operations::registerRecord(registry);
    operations::registerLines(registry);
    operations::registerExtData(registry);
    operations::registerEmpty(registry);
}

} // namespace vl::server
