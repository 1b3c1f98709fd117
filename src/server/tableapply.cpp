/*
 * Turns one client Change into a single INSERT, UPDATE or DELETE against the table a TableMapping
 * names, binding every client value as a ? parameter so that only names from the mapping reach the
 * SQL text. columnFor resolves each client field to its mapped column and refuses unknown ones.
 * keyCondition builds the WHERE clause from the key columns' old values, appending them to the
 * same parameter list after any SET values so the placeholders stay in order. An update or delete
 * that touches no row is refused, and an insert returns the generated key when the mapping has
 * one.
 */
#include "tableapply.h"

#include "registry.h"

namespace vl::server {

namespace {

// Linear search with a case-insensitive match; if two columns share a field name, the first one
// wins. An unknown field throws rather than being skipped, so the client cannot reach a column
// outside the mapping.
const TableMapping::Column &columnFor(const TableMapping &m, const QString &field)
{
    for (const auto &c : m.columns)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    throw MethodFailed(QStringLiteral("Поле \"%1\" не может быть сохранено").arg(field));
}

// Appends to params in column order after whatever the caller already pushed, so SET values and
// key values line up with their placeholders. A key with a null or empty old value refuses the
// row, and a mapping with no key column throws instead of returning an empty condition.
QString keyCondition(const TableMapping &m, const Change &change, QList<Value> &params)
{
    QStringList parts;
    for (const auto &c : m.columns) {
        if (!c.key)
            continue;
        const Value v = param(change.oldValues, c.field);
        if (v.isNullOrEmpty())
            throw MethodFailed(QStringLiteral("Не указан ключ записи \"%1\"").arg(c.field));
        parts << c.column + QStringLiteral(" = ?");
        params << v;
    }
    if (parts.isEmpty())
        throw MethodFailed(QStringLiteral("У таблицы %1 нет ключа").arg(m.table));
    return parts.join(QStringLiteral(" AND "));
}

} // namespace

qint64 applyToTable(Db &db, const TableMapping &m, const Change &change)
{
    QList<Value> params;
    switch (change.kind) {
    case Change::Kind::Insert: {
        QStringList cols, marks;
        for (const auto &[field, value] : change.newValues) {
            const auto &c = columnFor(m, field);
            if (!c.writable)
                continue; // e.g. an auto-increment id the client filled with a placeholder
            cols << c.column;
            marks << QStringLiteral("?");
            params << value;
        }
        if (cols.isEmpty())
            throw MethodFailed(QStringLiteral("Новая запись не содержит данных"));
        // For example, fields name and code mapped onto table t give INSERT INTO t (name,code)
        // VALUES (?,?).
        QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m.table, cols.join(u','), marks.join(u','));
        // The last key column that is not writable is taken as the generated identity, and its
        // value is read back through RETURNING.
        const TableMapping::Column *identity = nullptr;
        for (const auto &c : m.columns)
            if (c.key && !c.writable)
                identity = &c;
        if (identity)
            return db.insertId(sql + QStringLiteral(" RETURNING ") + identity->column, params);
        db.exec(sql, params);
        return 0;
    }
    case Change::Kind::Update: {
        QStringList sets;
        for (const auto &[field, value] : change.newValues) {
            const auto &c = columnFor(m, field);
            if (!c.writable)
                throw MethodFailed(QStringLiteral("Поле \"%1\" нельзя изменить").arg(field));
            sets << c.column + QStringLiteral(" = ?");
            params << value;
        }
        // When newValues is empty, nothing is run, so the existence of the row is not checked
        // either.
        if (sets.isEmpty())
            return 0;
        const QString where = keyCondition(m, change, params);
        // Zero affected rows means the old key values matched nothing, and this is reported as a
        // concurrent change or delete.
        if (db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(m.table, sets.join(u','), where), params) == 0)
            throw MethodFailed(QStringLiteral("Запись изменена или удалена другим пользователем"));
        return 0;
    }
    case Change::Kind::Delete: {
        const QString where = keyCondition(m, change, params);
        if (db.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m.table, where), params) == 0)
            throw MethodFailed(QStringLiteral("Запись изменена или удалена другим пользователем"));
        return 0;
    }
    }
    return 0;
}

} // namespace vl::server
