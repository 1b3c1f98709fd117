/*
 * Encodes and decodes the CBOR maps that carry requests and replies. decodeRequest reads one
 * payload three times. The first pass looks for the id without failing, the second checks for a
 * single map with nothing after it, and the third is a strict parse that refuses duplicate keys,
 * checks each op's required keys and charges decoded values to a per-thread memory budget. Replies
 * go through parseReply, whose ReplyHead collects id, ok and error while a callback takes the
 * other keys, and are then checked against the expected id. OpenReplyReader passes the frames of
 * one open reply to a sink and defers rows that arrive before the frame is known good.
 */
#include "message.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace vl {

namespace {

using namespace std::string_view_literals;

// What the values being decoded may still take in memory, in bytes, while decodeRequest runs
// with a limit (-1 otherwise). A frame of a few bytes per value can decode to tens of bytes per
// value; the frame limit alone does not bound that.
thread_local qint64 t_decodeBudget = -1;

// A negative budget means no limit is active, and nothing is charged. On an overdraft the budget
// is set to zero before the reader fails.
void spend(CborReader &r, qint64 bytes)
{
    if (t_decodeBudget < 0)
        return;
    if (bytes > t_decodeBudget) {
        t_decodeBudget = 0;
        r.fail("the request decodes to more than the server accepts");
    }
    t_decodeBudget -= bytes;
}

// A list's storage may be twice its size while it grows.
qint64 valueCost(const Value &v)
{
    // Counts two Value slots, because the list may grow, plus the payload, with text at two bytes
    // per UTF-16 unit. For example, a 10-character text costs 2*sizeof(Value)+20 and an integer
    // costs 2*sizeof(Value).
    qint64 n = 2 * qint64(sizeof(Value));
    if (const QString *t = v.textPtr())
        n += 2 * t->size();
    else if (v.type() == ValueType::Bytes)
        n += v.toBytes().size();
    return n;
}

Value readBudgetedValue(CborReader &r)
{
    // The value is charged only after readValue has built it, so the budget bounds the total and
    // not each allocation.
    Value v = readValue(r);
    spend(r, valueCost(v));
    return v;
}

constexpr qsizetype kMaxNames = 65536;     // names in one map of values (params, a row)
constexpr qsizetype kMaxRequestKeys = 256; // keys of a request or reply map

// Calls onKey(key) for each pair of the map the reader stands on; onKey must consume the value.
template <class F>
void readMap(CborReader &r, F &&onKey)
{
    // A negative count marks an indefinite-length map, which is read up to its break marker and
    // the marker consumed. Otherwise exactly n pairs are read.
    const qint64 n = r.readMapHeader();
    for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i) {
        if (r.peekType() != CborReader::Type::Text)
            r.fail("map key is not text");
        onKey(r.readTextUtf8());
    }
    if (n < 0)
        r.readBreak();
}

template <class F>
void readArray(CborReader &r, F &&onItem)
{
    // Counts are handled as in readMap. onItem must consume exactly one item, or the loop loses
    // step with the count or the break.
    const qint64 n = r.readArrayHeader();
    for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i)
        onItem();
    if (n < 0)
        r.readBreak();
}

QList<Value> readValueList(CborReader &r)
{
    QList<Value> out;
    // Each item is charged to the decode budget as it is read.
    readArray(r, [&] { out.append(readBudgetedValue(r)); });
    return out;
}

NamedValues readNamedValues(CborReader &r)
{
    NamedValues out;
    // Duplicates and the name count are checked on the raw UTF-8 keys, before they become
    // QStrings.
    std::unordered_set<std::string_view> seen;
    readMap(r, [&](std::string_view key) {
        // The cap is tested before the insert, so the 65537th name fails.
        if (qsizetype(seen.size()) >= kMaxNames)
            r.fail("too many names");
        if (!seen.insert(key).second)
            r.fail("duplicate name");
        // Charges the pair's slot, doubled for growth, plus the name as UTF-16. The key's UTF-8
        // byte count is never less than its UTF-16 unit count, so it serves as a bound.
        spend(r, 2 * qint64(sizeof(std::pair<QString, Value>)) + 2 * qint64(key.size()));
        out.append({QString::fromUtf8(key.data(), qsizetype(key.size())), readBudgetedValue(r)});
    });
    return out;
}

void writeNamedValues(CborWriter &w, const NamedValues &values)
{
    w.writeMapHeader(quint64(values.size()));
    for (const auto &[name, value] : values) {
        w.writeText(name);
        writeValue(w, value);
    }
}

void writeValueList(CborWriter &w, const QList<Value> &values)
{
    w.writeArrayHeader(quint64(values.size()));
    for (const auto &v : values)
        writeValue(w, v);
}

// The 64-bit value is range-checked before it is narrowed. The bounds therefore have to lie within
// int, as they do at every call here.
int readIntIn(CborReader &r, qint64 lo, qint64 hi, const char *what)
{
    const qint64 v = r.readInt();
    if (v < lo || v > hi)
        r.fail(what);
    return int(v);
}

// Tracks top-level keys already seen, so that a repeated key is refused instead of one
// silently winning. Bounded: no request or reply has more than a handful of keys.
class KeySet {
public:
    // Returns false for a repeated key. The cap is tested first, so a 257th distinct key fails
    // even though it is new.
    bool insert(CborReader &r, std::string_view key)
    {
        if (qsizetype(m_keys.size()) >= kMaxRequestKeys)
            r.fail("too many keys");
        return m_keys.insert(key).second;
    }

private:
    std::unordered_set<std::string_view> m_keys;
};

const char *changeKindName(Change::Kind k)
{
    switch (k) {
    case Change::Kind::Insert: return "insert";
    case Change::Kind::Update: return "update";
    case Change::Kind::Delete: return "delete";
    }
    return "";
}

// kind is required and must be one of the three names. old and new keep Change's defaults when
// absent, and any other key is skipped.
Change readChange(CborReader &r)
{
    Change c;
    bool haveKind = false;
    readMap(r, [&](std::string_view key) {
        if (key == "kind"sv) {
            const std::string_view kind = r.readTextUtf8();
            if (kind == "insert"sv)
                c.kind = Change::Kind::Insert;
            else if (kind == "update"sv)
                c.kind = Change::Kind::Update;
            else if (kind == "delete"sv)
                c.kind = Change::Kind::Delete;
            else
                r.fail("unknown change kind");
            haveKind = true;
        } else if (key == "old"sv) {
            c.oldValues = readNamedValues(r);
        } else if (key == "new"sv) {
            c.newValues = readNamedValues(r);
        } else {
            r.skip();
        }
    });
    if (!haveKind)
        r.fail("change without kind");
    return c;
}

// Every malformed-reply path ends here with code bad-frame. Being [[noreturn]], it can close a
// branch in the callers.
[[noreturn]] void badReply(const QString &what)
{
    throw ProtocolError(QStringLiteral("bad-frame"), QStringLiteral("Неверный ответ сервера: %1").arg(what));
}

// The keys every reply has: id, ok and error.
struct ReplyHead {
    std::optional<quint64> id;
    std::optional<bool> ok;
    QString code;
    QString message;

    // Consumes the value of a head key; false for any other key.
    bool take(std::string_view key, CborReader &r)
    {
        // Inside error only code and message are kept, and its other keys are skipped.
        if (key == "id"sv) {
            id = r.readUInt();
        } else if (key == "ok"sv) {
            ok = r.readBool();
        } else if (key == "error"sv) {
            readMap(r, [&](std::string_view k) {
                if (k == "code"sv)
                    code = r.readText();
                else if (k == "message"sv)
                    message = r.readText();
                else
                    r.skip();
            });
        } else {
            return false;
        }
        return true;
    }

    // Throws unless this is a successful reply to request `expected`. `okRequired` is false
    // for continuation frames of an open, where a missing "ok" reads as true.
    void check(quint64 expected, bool okRequired = true) const
    {
        if (!id)
            badReply(QStringLiteral("ответ без номера запроса"));
        // When okRequired is false a missing ok is allowed. failed is then false, so the reply
        // counts as a success.
        if (!ok && okRequired)
            badReply(QStringLiteral("ответ без признака \"ok\""));
        const bool failed = ok.has_value() && !*ok;
        // For example, with expected 7, id 0 with ok false passes this test and throws
        // ServerError, while id 0 with ok true throws a foreign-reply ProtocolError.
        if (*id != expected && !(failed && *id == 0))
            badReply(QStringLiteral("ответ на чужой запрос (%1 вместо %2)").arg(*id).arg(expected));
        if (failed) {
            // An error without a code is reported as internal, and one without a message gets a
            // text naming the code.
            const QString c = code.isEmpty() ? QStringLiteral("internal") : code;
            throw ServerError(c, message.isEmpty() ? QStringLiteral("Ошибка сервера (%1)").arg(c) : message);
        }
    }
};

// Parses a reply payload: the head keys plus whatever onKey consumes (it returns false to have
// the key skipped). CBOR errors become ProtocolError.
template <class F>
ReplyHead parseReply(const QByteArray &payload, F &&onKey)
{
    ReplyHead head;
    try {
        CborReader r(payload);
        // The top level must be a map. The reader's failures surface as CborError and are caught
        // below.
        if (r.atEnd() || r.peekType() != CborReader::Type::Map)
            r.fail("reply is not a map");
        // Duplicate detection covers head keys and the callback's keys alike.
        KeySet seen;
        readMap(r, [&](std::string_view key) {
            if (!seen.insert(r, key))
                r.fail("duplicate key");
            // take is tried first, so head keys are never offered to onKey. A key neither one
            // consumes is skipped.
            if (!head.take(key, r) && !onKey(key, r))
                r.skip();
        });
        if (!r.atEnd())
            r.fail("bytes after the reply");
    } catch (const CborError &e) {
        badReply(e.message());
    }
    return head;
}

// pairs is the whole map's count, including the id and ok written here, so callers write exactly
// pairs-2 more pairs. For example, encodeHelloReply passes 4 for id, ok, protocol and server.
void replyStart(QByteArray &out, quint64 id, quint64 pairs)
{
    CborWriter w(out);
    w.writeMapHeader(pairs);
    w.writeTextUtf8("id"sv);
    w.writeUInt(id);
    w.writeTextUtf8("ok"sv);
    w.writeBool(true);
}

} // namespace

QString opName(Request::Op op)
{
    switch (op) {
    case Request::Op::Hello: return QStringLiteral("hello");
    case Request::Op::Call: return QStringLiteral("call");
    case Request::Op::Open: return QStringLiteral("open");
    case Request::Op::Apply: return QStringLiteral("apply");
    }
    return {};
}

// The header counts must match the pairs written below. Each op writes id, op and two pairs of its
// own, and apply adds changes and maxErrors for six.
QByteArray encodeRequest(const Request &q)
{
    QByteArray out;
    CborWriter w(out);
    switch (q.op) {
    case Request::Op::Hello: w.writeMapHeader(4); break;
    case Request::Op::Call: w.writeMapHeader(4); break;
    case Request::Op::Open: w.writeMapHeader(4); break;
    case Request::Op::Apply: w.writeMapHeader(6); break;
    }
    w.writeTextUtf8("id"sv);
    w.writeUInt(q.id);
    w.writeTextUtf8("op"sv);
    w.writeText(opName(q.op));
    switch (q.op) {
    case Request::Op::Hello:
        w.writeTextUtf8("protocol"sv);
        w.writeInt(q.protocol);
        w.writeTextUtf8("client"sv);
        w.writeText(q.client);
        break;
    case Request::Op::Call:
        w.writeTextUtf8("method"sv);
        w.writeText(q.method);
        w.writeTextUtf8("args"sv);
        writeValueList(w, q.args);
        break;
    case Request::Op::Open:
    case Request::Op::Apply:
        w.writeTextUtf8("provider"sv);
        w.writeText(q.provider);
        w.writeTextUtf8("params"sv);
        writeNamedValues(w, q.params);
        if (q.op == Request::Op::Apply) {
            w.writeTextUtf8("changes"sv);
            w.writeArrayHeader(quint64(q.changes.size()));
            for (const Change &c : q.changes) {
                // Every change carries all three keys, with empty lists included.
                w.writeMapHeader(3);
                w.writeTextUtf8("kind"sv);
                w.writeTextUtf8(std::string_view(changeKindName(c.kind)));
                w.writeTextUtf8("old"sv);
                writeNamedValues(w, c.oldValues);
                w.writeTextUtf8("new"sv);
                writeNamedValues(w, c.newValues);
            }
            w.writeTextUtf8("maxErrors"sv);
            w.writeInt(q.maxErrors);
        }
        break;
    }
    return out;
}

Request decodeRequest(const QByteArray &payload, qint64 decodeBudget)
{
    // Installs the budget for this thread and restores -1 on every exit, throws included, so
    // decoding outside decodeRequest is unlimited.
    struct Budget {
        explicit Budget(qint64 b) { t_decodeBudget = b; }
        ~Budget() { t_decodeBudget = -1; }
    } budget(decodeBudget);
    // Find the id first, best effort, so that any complaint, even about a malformed frame, can
    // name the request.
    Request q;
    bool haveId = false;
    try {
        CborReader r(payload);
        // Only an unsigned id counts. A fault before the id leaves haveId false, so the error
        // below reports id 0.
        if (!r.atEnd() && r.peekType() == CborReader::Type::Map) {
            readMap(r, [&](std::string_view key) {
                if (key == "id"sv && r.peekType() == CborReader::Type::UInt) {
                    q.id = r.readUInt();
                    haveId = true;
                } else {
                    r.skip();
                }
            });
        }
    } catch (const CborError &) {
        // Reported below, with the id if it came before the fault.
    }

    // A well-formed CBOR map and nothing after it, else the frame itself is bad.
    try {
        // A fault found here is bad-frame, and one found in the strict pass below is bad-request.
        CborReader r(payload);
        if (r.atEnd() || r.peekType() != CborReader::Type::Map)
            r.fail("payload is not a map");
        r.skip();
        if (!r.atEnd())
            r.fail("bytes after the map");
    } catch (const CborError &e) {
        throw ProtocolError(QStringLiteral("bad-frame"), QStringLiteral("Неверный кадр: %1").arg(e.message()),
                            haveId ? q.id : 0);
    }

    // Pass 3: the request itself.
    try {
        CborReader r(payload);
        std::optional<Request::Op> op;
        bool haveProtocol = false, haveMethod = false, haveProvider = false, haveChanges = false;
        bool haveMaxErrors = false;
        KeySet seen;
        q.maxErrors = 0; // an apply that does not say tolerates no refused change
        readMap(r, [&](std::string_view key) {
            if (!seen.insert(r, key))
                r.fail("duplicate key");
            // The id was already taken by the first pass, and here it is only consumed.
            if (key == "id"sv) {
                r.readUInt();
            } else if (key == "op"sv) {
                const std::string_view name = r.readTextUtf8();
                if (name == "hello"sv)
                    op = Request::Op::Hello;
                else if (name == "call"sv)
                    op = Request::Op::Call;
                else if (name == "open"sv)
                    op = Request::Op::Open;
                else if (name == "apply"sv)
                    op = Request::Op::Apply;
                else
                    r.fail("unknown op");
            } else if (key == "protocol"sv) {
                q.protocol = r.readInt();
                haveProtocol = true;
            } else if (key == "client"sv) {
                q.client = r.readText();
            } else if (key == "method"sv) {
                q.method = r.readText();
                // An empty method counts as missing.
                haveMethod = !q.method.isEmpty();
            } else if (key == "args"sv) {
                q.args = readValueList(r);
            } else if (key == "provider"sv) {
                q.provider = r.readText();
                haveProvider = !q.provider.isEmpty();
            } else if (key == "params"sv) {
                q.params = readNamedValues(r);
            } else if (key == "changes"sv) {
                readArray(r, [&] {
                    // Each change is charged two Change slots here. Its names and values are
                    // charged separately inside readChange.
                    spend(r, 2 * qint64(sizeof(Change)));
                    q.changes.append(readChange(r));
                });
                haveChanges = true;
            } else if (key == "maxErrors"sv) {
                // Accepts -1 up to INT_MAX, and 0 is kept when the key is absent.
                q.maxErrors = readIntIn(r, -1, std::numeric_limits<int>::max(), "maxErrors out of range");
                haveMaxErrors = true;
            } else {
                r.skip(); // keys of later versions
            }
        });
        // haveId comes from the first pass, so a request whose id was not an unsigned integer is
        // refused.
        if (!haveId)
            r.fail("request without an unsigned id");
        if (!op)
            r.fail("request without op");
        q.op = *op;
        switch (q.op) {
        case Request::Op::Hello:
            // A hello without "protocol" asks for the current version.
            Q_UNUSED(haveProtocol);
            break;
        case Request::Op::Call:
            if (!haveMethod)
                r.fail("call without method");
            break;
        case Request::Op::Open:
            if (!haveProvider)
                r.fail("open without provider");
            break;
        case Request::Op::Apply:
            if (!haveProvider || !haveChanges)
                r.fail("apply without provider or changes");
            break;
        }
        Q_UNUSED(haveMaxErrors);
    } catch (const CborError &e) {
        // Errors from the strict pass carry the id whenever the first pass found one.
        throw ProtocolError(QStringLiteral("bad-request"), QStringLiteral("Неверный запрос: %1").arg(e.message()),
                            haveId ? q.id : 0);
    }
    return q;
}

// The id may be 0 when the request could not be read. ReplyHead::check accepts id 0 only together
// with ok false.
QByteArray encodeErrorReply(quint64 id, const QString &code, const QString &message)
{
    QByteArray out;
    CborWriter w(out);
    w.writeMapHeader(3);
    w.writeTextUtf8("id"sv);
    w.writeUInt(id);
    w.writeTextUtf8("ok"sv);
    w.writeBool(false);
    w.writeTextUtf8("error"sv);
    w.writeMapHeader(2);
    w.writeTextUtf8("code"sv);
    w.writeText(code);
    w.writeTextUtf8("message"sv);
    w.writeText(message);
    return out;
}

QByteArray encodeHelloReply(quint64 id, const QString &server)
{
    QByteArray out;
    replyStart(out, id, 4);
    CborWriter w(out);
    w.writeTextUtf8("protocol"sv);
    w.writeInt(kProtocolVersion);
    w.writeTextUtf8("server"sv);
    w.writeText(server);
    return out;
}

QByteArray encodeCallReply(quint64 id, const Value &result, const QList<Value> &args)
{
    QByteArray out;
    replyStart(out, id, 4);
    CborWriter w(out);
    w.writeTextUtf8("result"sv);
    writeValue(w, result);
    w.writeTextUtf8("args"sv);
    writeValueList(w, args);
    return out;
}

// The pair count of 4 covers id, ok, applied and errors.
QByteArray encodeApplyReply(quint64 id, const ApplyResult &result)
{
    QByteArray out;
    replyStart(out, id, 4);
    CborWriter w(out);
    w.writeTextUtf8("applied"sv);
    w.writeInt(result.applied);
    w.writeTextUtf8("errors"sv);
    w.writeArrayHeader(quint64(result.errors.size()));
    for (const auto &e : result.errors) {
        w.writeMapHeader(2);
        w.writeTextUtf8("index"sv);
        w.writeInt(e.index);
        w.writeTextUtf8("message"sv);
        w.writeText(e.message);
    }
    return out;
}

QByteArray encodeOpenReplyFrame(const OpenReplyFrame &f)
{
    QByteArray out;
    // params goes on the last frame always, and on earlier frames only when it is not empty. For
    // example, a middle frame with no params has 3+1 = 4 pairs (id, ok, rows, more), and a last
    // frame that also carries fields has 3+1+1 = 5.
    const bool withParams = !f.more || !f.params.isEmpty();
    replyStart(out, f.id, 3 + (f.fields ? 1 : 0) + (f.more ? 1 : 0) + (withParams ? 1 : 0));
    CborWriter w(out);
    if (f.fields) {
        w.writeTextUtf8("fields"sv);
        writeFieldDescs(w, *f.fields);
    }
    w.writeTextUtf8("rows"sv);
    w.writeArrayHeader(quint64(f.rows.size()));
    for (const auto &row : f.rows)
        writeValueList(w, row);
    if (f.more) {
        w.writeTextUtf8("more"sv);
        w.writeBool(true);
    }
    if (withParams) {
        w.writeTextUtf8("params"sv);
        writeNamedValues(w, f.params);
    }
    return out;
}

HelloReply decodeHelloReply(const QByteArray &payload, quint64 id)
{
    HelloReply out;
    bool haveProtocol = false;
    const ReplyHead head = parseReply(payload, [&](std::string_view key, CborReader &r) {
        if (key == "protocol"sv) {
            out.protocol = r.readInt();
            haveProtocol = true;
        } else if (key == "server"sv) {
            out.server = r.readText();
        } else {
            return false;
        }
        return true;
    });
    // The id and ok checks run only after the whole payload has parsed, so a malformed error reply
    // is a ProtocolError and not a ServerError.
    head.check(id);
    if (!haveProtocol)
        badReply(QStringLiteral("ответ на hello без версии протокола"));
    return out;
}

CallReply decodeCallReply(const QByteArray &payload, quint64 id)
{
    CallReply out;
    const ReplyHead head = parseReply(payload, [&](std::string_view key, CborReader &r) {
        // readValue is used directly here, and the decode budget is in force only inside
        // decodeRequest.
        if (key == "result"sv)
            out.result = readValue(r);
        else if (key == "args"sv)
            out.args = readValueList(r);
        else
            return false;
        return true;
    });
    head.check(id);
    return out;
}

ApplyResult decodeApplyReply(const QByteArray &payload, quint64 id)
{
    ApplyResult out;
    bool haveApplied = false;
    const ReplyHead head = parseReply(payload, [&](std::string_view key, CborReader &r) {
        if (key == "applied"sv) {
            // applied and each error index must be non-negative and fit in an int.
            out.applied = readIntIn(r, 0, std::numeric_limits<int>::max(), "applied out of range");
            haveApplied = true;
        } else if (key == "errors"sv) {
            readArray(r, [&] {
                ApplyResult::RowError e;
                readMap(r, [&](std::string_view k) {
                    if (k == "index"sv)
                        e.index = readIntIn(r, 0, std::numeric_limits<int>::max(), "index out of range");
                    else if (k == "message"sv)
                        e.message = r.readText();
                    else
                        r.skip();
                });
                // A row error without index or message keeps RowError's defaults.
                out.errors.append(std::move(e));
            });
        } else {
            return false;
        }
        return true;
    });
    head.check(id);
    if (!haveApplied)
        badReply(QStringLiteral("ответ на apply без \"applied\""));
    return out;
}

namespace {
// Thrown through the parser after the sink failed; the failure itself is kept aside.
struct SinkAbort {};
} // namespace

// Keeps the sink's exception and throws SinkAbort in its place, so parseReply's CborError handler
// lets it pass. feed then switches to drain.
template <class F>
void OpenReplyReader::toSink(F &&f)
{
    try {
        f();
    } catch (...) {
        m_sinkFailure = std::current_exception();
        throw SinkAbort{};
    }
}

// Frames are counted before parsing, so m_frames == 1 marks the first frame even when drain
// handles it.
bool OpenReplyReader::feed(const QByteArray &payload)
{
    if (m_finished)
        badReply(QStringLiteral("кадр после конца ответа"));
    ++m_frames;
    // Once the sink has failed, every later frame goes straight to drain.
    if (m_sinkFailure)
        return drain(payload);
    try {
        return feedParsed(payload);
    } catch (const SinkAbort &) {
        // The frame in which the sink failed is parsed again from the start, only to read its id
        // and more flag.
        return drain(payload);
    }
}

// After a sink failure: only the id and "more" matter; the last frame rethrows the failure.
bool OpenReplyReader::drain(const QByteArray &payload)
{
    bool more = false;
    const ReplyHead head = parseReply(payload, [&](std::string_view key, CborReader &r) {
        if (key != "more"sv)
            return false;
        more = r.readBool();
        return true;
    });
    // Unlike ReplyHead::check, id 0 is accepted here whatever ok says.
    if (!head.id || (*head.id != m_id && *head.id != 0))
        badReply(QStringLiteral("ответ на чужой запрос"));
    // An error frame (ok false) or a frame without more ends the reply. Either way the kept sink
    // failure is rethrown, in place of any server error.
    if (head.ok.value_or(true) && more)
        return true;
    m_finished = true;
    std::rethrow_exception(m_sinkFailure);
}

bool OpenReplyReader::feedParsed(const QByteArray &payload)
{
    // first decides whether fields is allowed and whether a missing ok counts as success.
    const bool first = m_frames == 1;
    bool more = false;
    std::optional<QList<FieldDesc>> fields;
    qsizetype rowsAt = -1, rowsLen = 0; // a slice left for after the frame's other keys

    const auto beginOnce = [&] {
        if (!m_begun && fields) {
            toSink([&] { m_sink.beginPacket(*fields); });
            m_begun = true;
        }
    };

    ReplyHead head = parseReply(payload, [&](std::string_view key, CborReader &r) {
        if (key == "fields"sv) {
            if (!first)
                r.fail("fields after the first frame");
            fields = readFieldDescs(r);
        } else if (key == "rows"sv) {
            // Straight into the sink when the frame is known good so far; otherwise later.
            const bool okSoFar = head.id && *head.id == m_id && head.ok.value_or(!first);
            if (okSoFar && (m_begun || fields)) {
                beginOnce();
                toSink([&] { m_sink.readRows(r); });
            } else {
                // Only the byte range is kept, and skip moves the reader past the array.
                rowsAt = r.position();
                r.skip();
                rowsLen = r.position() - rowsAt;
            }
        } else if (key == "more"sv) {
            more = r.readBool();
        } else if (key == "params"sv) {
            // Params from later frames overwrite earlier ones of the same name and add new names
            // in arrival order.
            for (auto &p : readNamedValues(r)) {
                auto it =
                    std::find_if(m_params.begin(), m_params.end(), [&](const auto &q) { return q.first == p.first; });
                if (it != m_params.end())
                    it->second = std::move(p.second);
                else
                    m_params.append(std::move(p));
            }
        } else {
            return false;
        }
        return true;
    });
    try {
        // A server error ends the reply without endPacket. A ProtocolError from check passes
        // through without setting m_finished.
        head.check(m_id, first);
    } catch (const ServerError &) {
        m_finished = true;
        throw;
    }
    // Fields can only come in the first frame, and on later frames m_begun shows that they did.
    if (!m_begun && !fields)
        badReply(QStringLiteral("ответ на open без описания полей"));
    beginOnce();
    if (rowsAt >= 0) {
        // The slice reader covers only the rows array, so the sink must consume all of it.
        CborReader slice(payload.constData() + rowsAt, rowsLen);
        toSink([&] { m_sink.readRows(slice); });
        if (!slice.atEnd())
            badReply(QStringLiteral("строки прочитаны не полностью"));
    }
    // endPacket receives the params merged from every frame of the reply.
    if (!more) {
        m_finished = true;
        toSink([&] { m_sink.endPacket(m_params); });
    }
    return more;
}

} // namespace vl
