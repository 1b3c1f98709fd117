#include "dispatch.h"

#include "context.h"
#include "frame.h"
#include "registry.h"

#include <QTemporaryFile>

#include <chrono>
#include <memory>
#include <random>
#include <thread>

namespace vl::server {

namespace {

const QString kServerName = QStringLiteral("vorlenta-server 0.1");

constexpr int kConflictRetries = 5;

QString transientMessage(DbError::Kind kind)
{
    switch (kind) {
    case DbError::Kind::Conflict:
        return QStringLiteral("Сервер занят: запись столкнулась с одновременной записью другого пользователя. "
                              "Повторите попытку.");
    case DbError::Kind::Lost:
        return QStringLiteral("Нет связи сервера с базой данных. Повторите попытку немного позже.");
    case DbError::Kind::CommitUnknown:
        return QStringLiteral("Связь сервера с базой данных прервалась во время сохранения: неизвестно, сохранены "
                              "ли изменения. Проверьте данные, прежде чем повторять.");
    default: return QStringLiteral("Сервер занят: база данных не освободилась вовремя. Повторите попытку.");
    }
}

// A write or commit after the server rolled the session transaction back (and the request
// that made it roll back).
[[noreturn]] void refuseLost(Session &s, bool forget)
{
    const QString why = s.lostTransaction();
    if (forget)
        s.forgetLostTransaction();
    throw Refused(QStringLiteral("transaction-lost"),
                  QStringLiteral("Транзакция отменена: %1. Изменения не сохранены, повторите сохранение.").arg(why));
}

// Runs a request. Outside a session transaction the request is the whole unit of work, so a
// deadlock or serialization failure is simply run again (after a short random pause), and a
// broken database connection is opened again and the request run once more. Inside a session
// transaction the database has already undone the transaction: the session learns it as
// "transaction-lost". What still fails reaches the client as "busy", never as a broken
// constraint or an internal error. Nothing of a request reaches the client before it is done
// (open replies are spooled), so running it again is always possible.
template <typename F>
void retrying(Session &s, const QString &what, F &&f)
{
    for (int attempt = 1;; ++attempt) {
        try {
            f();
            return;
        } catch (const DbError &e) {
            if (!e.transient() && e.kind() != DbError::Kind::CommitUnknown)
                throw;
            const bool lost = e.kind() == DbError::Kind::Lost || e.kind() == DbError::Kind::CommitUnknown;
            if (s.clientTransactionOpen()) {
                qWarning("[%s] %s: %s; the session transaction is rolled back", qPrintable(s.peer()), qPrintable(what),
                         e.what());
                s.loseClientTransaction(lost ? QStringLiteral("связь сервера с базой данных прервалась")
                                             : QStringLiteral("запись столкнулась с одновременной записью другого "
                                                              "пользователя"));
                if (lost)
                    s.dropDb();
                refuseLost(s, false);
            }
            if (lost)
                s.dropDb();
            const bool again = (e.kind() == DbError::Kind::Conflict && attempt <= kConflictRetries)
                               || (e.kind() == DbError::Kind::Lost && attempt == 1);
            qWarning("[%s] %s: %s%s", qPrintable(s.peer()), qPrintable(what), e.what(),
                     again ? "; running it again" : "");
            if (!again)
                throw Refused(QStringLiteral("busy"), transientMessage(e.kind()));
            thread_local std::minstd_rand random(std::random_device{}());
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % (20 * attempt)));
        }
    }
}

QString internalMessage(bool rolledBack)
{
    QString m = QStringLiteral("Внутренняя ошибка сервера. Подробности записаны в журнал сервера.");
    if (rolledBack)
        m += QStringLiteral(" Транзакция отменена, изменения не сохранены.");
    return m;
}

// An `open` result on its way to the client: rows are encoded as they come and sent in slices
// of about sliceBytes, each a frame with "more": true; the last frame carries the out-params.
class StreamingOutput final : public ProviderOutput {
public:
    StreamingOutput(quint64 id, FrameSender &out, qsizetype sliceBytes)
        : m_id(id), m_out(out), m_slice(sliceBytes), m_w(m_buf)
    {
        m_buf.reserve(sliceBytes + 64 * 1024);
    }

    void begin(const QList<FieldDesc> &fields) override
    {
        if (m_begun)
            throw DbError(QStringLiteral("provider began its output twice"));
        m_begun = true;
        m_fields = fields;
        m_types.clear();
        for (const auto &f : fields)
            m_types.append(f.type);
    }

    void rowFromQuery(const Rows &rows) override
    {
        requireBegun();
        const qsizetype n = m_types.size();
        if (!m_columnsChecked) {
            if (rows.columnCount() < n)
                throw DbError(QStringLiteral("query has %1 columns for %2 fields").arg(rows.columnCount()).arg(n));
            m_columnsChecked = true;
        }
        m_w.writeArrayHeader(quint64(n));
        rows.writeCells(m_types.constData(), int(n), m_w);
        rowDone();
    }

    void row(const QList<Value> &values) override
    {
        requireBegun();
        const qsizetype n = m_types.size();
        m_w.writeArrayHeader(quint64(n));
        for (qsizetype c = 0; c < n; ++c)
            writeValue(m_w, c < values.size() ? values[c] : Value::null());
        rowDone();
    }

    void finish()
    {
        if (!m_begun)
            m_begun = true; // no fields: an empty result
        flush(false);
    }

private:
    void requireBegun() const
    {
        if (!m_begun)
            throw DbError(QStringLiteral("provider sent a row before its fields"));
    }
    void rowDone()
    {
        ++m_count;
        if (m_buf.size() >= m_slice)
            flush(true);
    }
    void flush(bool more)
    {
        const NamedValues none;
        const NamedValues &params = more ? none : outParams();
        const QByteArray head =
            openFrameHead(m_id, m_sentFirst ? nullptr : &m_fields, m_count, m_buf.size(), more, params);
        const QByteArray tail = openFrameTail(more, params);
        if (head.size() - 4 + m_buf.size() + tail.size() > kMaxFramePayload)
            throw DbError(QStringLiteral("a single row exceeds the frame limit"));
        m_out.sendParts(head, m_buf, tail);
        m_sentFirst = true;
        m_buf.resize(0); // keeps the capacity
        m_count = 0;
    }

    quint64 m_id;
    FrameSender &m_out;
    qsizetype m_slice;
    QByteArray m_buf;
    CborWriter m_w;
    QList<FieldDesc> m_fields;
    QList<FieldType> m_types;
    quint64 m_count = 0;
    bool m_begun = false;
    bool m_sentFirst = false;
    bool m_columnsChecked = false;
};

// The frames of an `open` reply, kept until the provider is done: the query is read to its end
// at the database's pace and its snapshot released (on SQLite it holds the write-ahead log back),
// however slowly the client then takes the frames. Beyond a few MiB they go to a temporary file.
class SpoolSender final : public FrameSender {
public:
    static constexpr qsizetype kInMemory = 8 * 1024 * 1024;

    void sendParts(const QByteArray &a, const QByteArray &b, const QByteArray &c) override
    {
        m_frames.append(a.size() + b.size() + c.size());
        for (const QByteArray *part : {&a, &b, &c})
            write(*part);
    }
    void clear()
    {
        m_memory.clear();
        m_frames.clear();
        m_file.reset();
    }
    // Sends the frames kept, one by one.
    void sendTo(FrameSender &out)
    {
        if (!m_file) {
            qsizetype at = 0;
            for (qsizetype n : std::as_const(m_frames)) {
                out.sendParts(m_memory.mid(at, n), QByteArray(), QByteArray());
                at += n;
            }
            return;
        }
        if (!m_file->flush() || !m_file->seek(0))
            throw DbError(QStringLiteral("cannot read back the reply's temporary file"));
        for (qsizetype n : std::as_const(m_frames)) {
            const QByteArray frame = m_file->read(n);
            if (frame.size() != n)
                throw DbError(QStringLiteral("cannot read back the reply's temporary file"));
            out.sendParts(frame, QByteArray(), QByteArray());
        }
    }

private:
    void write(const QByteArray &part)
    {
        if (part.isEmpty())
            return;
        if (!m_file && m_memory.size() + part.size() > kInMemory) {
            m_file = std::make_unique<QTemporaryFile>();
            if (!m_file->open() || m_file->write(m_memory) != m_memory.size())
                throw DbError(QStringLiteral("cannot write the reply's temporary file"));
            m_memory = QByteArray();
        }
        if (m_file) {
            if (m_file->write(part) != part.size())
                throw DbError(QStringLiteral("cannot write the reply's temporary file"));
        } else {
            m_memory.append(part);
        }
    }

    QByteArray m_memory;
    QList<qsizetype> m_frames;
    std::unique_ptr<QTemporaryFile> m_file;
};

ApplyResult runApply(Session &s, const ProviderDef &p, const Request &q)
{
    if (!p.applyChange)
        throw MethodFailed(QStringLiteral("Источник данных \"%1\" не принимает изменений").arg(p.name));
    if (p.checkApply)
        p.checkApply(s, q.params);
    ApplyResult result;
    Db &db = s.db();
    db.begin();
    try {
        for (int i = 0; i < q.changes.size(); ++i) {
            // Each change in its own savepoint: a refused row leaves the others (and, in
            // PostgreSQL, the transaction) usable.
            db.begin();
            try {
                p.applyChange(s, q.params, q.changes[i]);
                db.commit();
                ++result.applied;
            } catch (const MethodFailed &e) {
                db.rollback();
                result.errors.append({i, e.message()});
            } catch (const DbError &e) {
                db.rollback();
                if (e.transient() || e.kind() == DbError::Kind::CommitUnknown)
                    throw; // not the row's fault: the whole apply is tried again or refused
                qWarning("[%s] apply %s change %d refused by the database: %s", qPrintable(s.peer()),
                         qPrintable(p.name), i, e.what());
                result.errors.append(
                    {i, QStringLiteral("Запись не может быть сохранена: нарушены ограничения базы данных")});
            } catch (...) {
                db.rollback(); // the change's savepoint; the outer handler undoes the rest
                throw;
            }
            if (q.maxErrors >= 0 && result.errors.size() > q.maxErrors)
                break;
        }
    } catch (...) {
        db.rollback();
        throw;
    }
    if (q.maxErrors >= 0 && result.errors.size() > q.maxErrors) {
        db.rollback();
        result.applied = 0;
    } else {
        db.commit();
    }
    return result;
}

void serve(Session &s, const Request &q, FrameSender &out)
{
    Registry &reg = s.context().registry();
    if (q.op == Request::Op::Hello) {
        if (q.protocol != kProtocolVersion)
            throw ProtocolError(QStringLiteral("bad-request"),
                                QStringLiteral("Неподдерживаемая версия протокола: %1").arg(q.protocol), q.id);
        out.sendPayload(encodeHelloReply(q.id, kServerName));
        return;
    }
    if (q.op == Request::Op::Call) {
        const Registry::Method *m = reg.method(q.method);
        if (!s.loggedIn() && !(m && (m->flags & BeforeLogin))) {
            out.sendPayload(encodeErrorReply(q.id, QStringLiteral("not-logged-in"),
                                             QStringLiteral("Сначала необходимо войти в систему")));
            return;
        }
        if (!m) {
            out.sendPayload(encodeErrorReply(q.id, QStringLiteral("unknown-method"),
                                             QStringLiteral("Неизвестный метод сервера: %1").arg(q.method)));
            return;
        }
        if (!s.lostTransaction().isEmpty() && ((m->flags & Writes) || asciiLower(q.method) == u"committrans"))
            refuseLost(s, asciiLower(q.method) == u"committrans");
        QList<Value> args;
        Value result;
        retrying(s, q.method, [&] {
            args = q.args;
            result = (m->flags & Writes) ? inTransaction(s.db(), [&] { return m->fn(s, args); }) : m->fn(s, args);
        });
        out.sendPayload(encodeCallReply(q.id, result, args));
        return;
    }
    if (!s.loggedIn()) {
        out.sendPayload(encodeErrorReply(q.id, QStringLiteral("not-logged-in"),
                                         QStringLiteral("Сначала необходимо войти в систему")));
        return;
    }
    const ProviderDef *p = reg.provider(q.provider);
    if (!p) {
        out.sendPayload(encodeErrorReply(q.id, QStringLiteral("unknown-provider"),
                                         QStringLiteral("Неизвестный источник данных: %1").arg(q.provider)));
        return;
    }
    if (q.op == Request::Op::Open) {
        SpoolSender spool;
        retrying(s, q.provider, [&] {
            spool.clear();
            StreamingOutput so(q.id, spool, s.context().config().sliceBytes);
            if (p->open)
                p->open(s, q.params, so);
            so.finish();
        });
        spool.sendTo(out);
        return;
    }
    if (!s.lostTransaction().isEmpty())
        refuseLost(s, false);
    ApplyResult result;
    retrying(s, q.provider, [&] { result = runApply(s, *p, q); });
    out.sendPayload(encodeApplyReply(q.id, result));
}

} // namespace

void FrameSender::sendPayload(const QByteArray &payload)
{
    QByteArray head;
    appendFrameHeader(head, quint32(payload.size()));
    sendParts(head, payload, QByteArray());
}

bool handlePayload(Session &s, const QByteArray &payload, FrameSender &out)
{
    Request q;
    try {
        q = decodeRequest(payload, s.context().config().maxDecodedBytes);
    } catch (const ProtocolError &e) {
        // A frame that is not a well-formed map ends the connection after the reply.
        out.sendPayload(encodeErrorReply(e.id(), e.code(), e.message()));
        return e.code() != u"bad-frame";
    }
    try {
        serve(s, q, out);
    } catch (const ConnectionLost &) {
        throw;
    } catch (const ProtocolError &e) {
        out.sendPayload(encodeErrorReply(q.id, e.code(), e.message()));
    } catch (const MethodFailed &e) {
        out.sendPayload(encodeErrorReply(q.id, QStringLiteral("failed"), e.message()));
    } catch (const AccessDenied &e) {
        out.sendPayload(encodeErrorReply(q.id, QStringLiteral("access-denied"), e.message()));
    } catch (const Refused &e) {
        out.sendPayload(encodeErrorReply(q.id, e.code(), e.message()));
    } catch (const std::exception &e) {
        // Details stay in the log; the client gets a generic text. Whatever the session had
        // open is rolled back, so no half of it can be committed later.
        const bool rolledBack = s.abortClientTransaction();
        qWarning("[%s] %s %s%s failed: %s%s", qPrintable(s.peer()), qPrintable(opName(q.op)), qPrintable(q.method),
                 qPrintable(q.provider), e.what(), rolledBack ? " (session transaction rolled back)" : "");
        out.sendPayload(encodeErrorReply(q.id, QStringLiteral("internal"), internalMessage(rolledBack)));
    }
    s.touch();
    return true;
}

} // namespace vl::server
