#include "dispatch.h"

#include "context.h"
#include "frame.h"
#include "registry.h"

namespace vl::server {

namespace {

const QString kServerName = QStringLiteral("vorlenta-server 0.1");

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
        QList<Value> args = q.args;
        const Value result =
            (m->flags & Writes) ? inTransaction(s.db(), [&] { return m->fn(s, args); }) : m->fn(s, args);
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
        StreamingOutput so(q.id, out, s.context().config().sliceBytes);
        if (p->open)
            p->open(s, q.params, so);
        so.finish();
        return;
    }
    out.sendPayload(encodeApplyReply(q.id, runApply(s, *p, q)));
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
        q = decodeRequest(payload);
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
    } catch (const std::exception &e) {
        // Details stay in the log; the client gets a generic text. Whatever the session had
        // open is rolled back, so no half of it can be committed later.
        const bool rolledBack = s.abortClientTransaction();
        qWarning("[%s] %s %s%s failed: %s%s", qPrintable(s.peer()), qPrintable(opName(q.op)), qPrintable(q.method),
                 qPrintable(q.provider), e.what(), rolledBack ? " (session transaction rolled back)" : "");
        out.sendPayload(encodeErrorReply(q.id, QStringLiteral("internal"), internalMessage(rolledBack)));
    }
    return true;
}

} // namespace vl::server
