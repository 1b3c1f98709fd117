/*
 * Shared parts of the database layer that both backends rely on: turning a cell into a Value or
 * straight into CBOR, dialect text helpers, choosing a backend from a URL, and nested
 * transactions. begin, commit and rollback keep m_depth in step with the server. Depth 1 is the
 * real transaction, each deeper level is a savepoint named vl_sp plus the depth it was opened at,
 * and queued commit work runs only when the outermost level commits.
 */
#include "db.h"

#include <QLoggingCategory>

namespace vl::server {

// Copies the backend's UTF-8 view into a QString, so the result stays valid after next().
QString Rows::text(int col) const
{
    const std::string_view t = textUtf8(col);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

Value Rows::value(int col, FieldType type) const
{
    if (isNull(col))
        return Value::null();
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::LargeInt:
    case FieldType::AutoInc: return Value(int64(col));
    case FieldType::Boolean: return Value(int64(col) != 0);
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: return Value(dbl(col));
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return Value(DateTime{int64(col)});
    case FieldType::String:
    case FieldType::Memo: return Value(text(col));
    case FieldType::Blob: return Value::bytes(blob(col));
    }
    return Value::null();
}

void Rows::writeCell(int col, FieldType type, CborWriter &w) const
{
    if (isNull(col)) {
        w.writeNull();
        return;
    }
    switch (type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::LargeInt:
    case FieldType::AutoInc: w.writeInt(int64(col)); return;
    case FieldType::Boolean: w.writeBool(int64(col) != 0); return;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: w.writeDouble(dbl(col)); return;
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        char iso[DateTime::kIsoLength];
        DateTime{int64(col)}.writeIso(iso);
        // Tag 0 marks a CBOR standard date-time string; the ISO text has the fixed length
        // DateTime::kIsoLength, so no terminator is written.
        w.writeTag(0);
        w.writeTextUtf8(iso, DateTime::kIsoLength);
        return;
    }
    case FieldType::String:
    case FieldType::Memo: w.writeTextUtf8(textUtf8(col)); return;
    case FieldType::Blob: w.writeBytes(blob(col)); return;
    }
    w.writeNull();
}

void Rows::writeCells(const FieldType *types, int count, CborWriter &w) const
{
    for (int c = 0; c < count; ++c)
        writeCell(c, types[c], w);
}

// For table t, keys (a) and columns (b, c) this yields INSERT INTO t (a, b, c) VALUES (?, ?, ?) ON
// CONFLICT (a) DO UPDATE SET b = excluded.b, c = excluded.c; parameters bind keys first, then
// columns.
QString SqlDialect::upsertSql(const QString &table, const QStringList &keys, const QStringList &columns) const
{
    // Both dialects read this form (SQLite since 3.24).
    QStringList all = keys + columns, marks, sets;
    for (int i = 0; i < all.size(); ++i)
        marks << QStringLiteral("?");
    for (const QString &c : columns)
        sets << c + QStringLiteral(" = excluded.") + c;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5")
        .arg(table, all.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), keys.join(QStringLiteral(", ")),
             sets.join(QStringLiteral(", ")));
}

QString SqlDialect::expand(QString sql) const
{
    sql.replace(QStringLiteral("{id}"), idColumn());
    sql.replace(QStringLiteral("{blob}"), blobType());
    sql.replace(QStringLiteral("{double}"), doubleType());
    return sql;
}

std::unique_ptr<Db> Db::open(const QString &url)
{
    if (url.startsWith(u"sqlite:")) {
        // Drops the seven prefix characters: sqlite:data/vl.db opens data/vl.db; any other URL
        // goes to the PostgreSQL backend, which checks it.
        const QString path = url.mid(7);
        if (path.isEmpty())
            throw DbError(QStringLiteral("sqlite: URL without a file path"));
        return openSqlite(path);
    }
    return openPostgres(url);
}

qint64 Db::insertId(const QString &sql, const QList<Value> &params)
{
    const Value v = scalar(sql, params);
    if (v.isNull())
        throw DbError(QStringLiteral("INSERT returned no id"));
    return v.toInt();
}

Value Db::scalar(const QString &sql, const QList<Value> &params, FieldType type)
{
    // The remaining rows are read to the end so the connection is free for the next statement; a
    // PgRows destroyed early would send a cancel request instead.
    auto rows = query(sql, params);
    if (!rows->next())
        return Value::null();
    Value v = rows->value(0, type);
    while (rows->next()) {}
    return v;
}

void Db::begin()
{
    if (m_depth == 0) {
        m_commitWork.clear();
        beginOuter();
    } else {
        // The savepoint is named after the depth before the increment: the second begin() opens
        // vl_sp1, which the matching commit or rollback addresses by the same number.
        exec(QStringLiteral("SAVEPOINT vl_sp%1").arg(m_depth));
    }
    ++m_depth;
}

void Db::commit()
{
    if (m_depth <= 0)
        throw DbError(QStringLiteral("commit without a transaction"));
    const int level = m_depth - 1;
    try {
        if (level == 0) {
            // Work may ask for more work of another kind while it runs.
            for (size_t i = 0; i < m_commitWork.size(); ++i)
                m_commitWork[i]->beforeCommit(*this);
            try {
                exec(QStringLiteral("COMMIT"));
            } catch (const DbError &e) {
                if (e.kind() == DbError::Kind::Lost)
                    throw DbError(e.message(), DbError::Kind::CommitUnknown);
                throw;
            }
            m_commitWork.clear();
            // The depth drops to zero only after COMMIT succeeded; if it failed the depth is still
            // 1, so the rollback in the handler below issues ROLLBACK and calls endOuter.
            m_depth = 0;
            endOuter();
        } else {
            exec(QStringLiteral("RELEASE SAVEPOINT vl_sp%1").arg(level));
            m_depth = level;
        }
    } catch (...) {
        // A failed COMMIT (a deferred constraint, a lost connection) leaves nothing half done.
        rollback();
        throw;
    }
}

void Db::rollback()
{
    if (m_depth <= 0)
        return;
    // The depth is lowered before the statement runs, so it stays consistent even when the
    // ROLLBACK itself fails and only a warning is logged.
    const int level = --m_depth;
    try {
        if (level == 0) {
            m_commitWork.clear();
            exec(QStringLiteral("ROLLBACK"));
        } else {
            exec(QStringLiteral("ROLLBACK TO SAVEPOINT vl_sp%1").arg(level));
            exec(QStringLiteral("RELEASE SAVEPOINT vl_sp%1").arg(level));
        }
    } catch (const std::exception &e) {
        // Called while unwinding; the original error matters more. A dead connection rolls
        // back by itself.
        qWarning("rollback failed: %s", e.what());
    }
    if (level == 0)
        endOuter();
}

QString numberPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    // Single and Double are inside quoted literals or identifiers, Line and Block inside comments;
    // only a ? seen in Normal is replaced. SELECT '?', ? -- ? becomes SELECT '?', $1 -- ? with
    // count 1.
    enum { Normal, Single, Double, Line, Block } state = Normal;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        switch (state) {
        case Normal:
            if (c == u'?') {
                out += u'$' + QString::number(++n);
                continue;
            }
            if (c == u'\'')
                state = Single;
            else if (c == u'"')
                state = Double;
            else if (c == u'-' && next == u'-')
                state = Line;
            else if (c == u'/' && next == u'*')
                state = Block;
            break;
        case Single:
            if (c == u'\'')
                state = Normal; // a doubled quote re-enters Single at the next character
            break;
        case Double:
            if (c == u'"')
                state = Normal;
            break;
        case Line:
            if (c == u'\n')
                state = Normal;
            break;
        case Block:
            if (c == u'*' && next == u'/') {
                out += c;
                out += next;
                // The closing slash is consumed with the star so that, back in Normal, it cannot
                // pair with a following star as a new opening.
                ++i;
                state = Normal;
                continue;
            }
            break;
        }
        out += c;
    }
    if (count)
        *count = n;
    return out;
}

} // namespace vl::server
