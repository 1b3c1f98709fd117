/*
 * Implements a blocking client connection that sends each request as a length-prefixed frame and
 * reads the reply on the calling thread. The public requests fill in a Request and pass it, with a
 * reply decoder, to exchange(), which refuses overlapping requests, stamps a fresh id, calls
 * send() and hands readFrame()'s payload to the decoder. readFrame(), readExactly() and
 * waitForData() pull bytes under the configured timeout, and any transport failure ends in
 * failAndClose(), which drops the socket and throws. connectToServer() must succeed before any
 * request; it also performs the hello exchange and checks the protocol version.
 */
#include "socketconnection.h"

#include "frame.h"
#include "message.h"

#include <QScopeGuard>
#include <QTcpSocket>
#include <QThread>

namespace vl {

namespace {

// Turns the socket's current error into a message for the user, translating the common cases and
// falling back to Qt's own text for every other error.
QString socketErrorText(const QTcpSocket &s)
{
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("сервер отклонил соединение");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("узел не найден");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("время ожидания истекло");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("сервер разорвал соединение");
    case QAbstractSocket::NetworkError: return QStringLiteral("ошибка сети");
    default: return s.errorString();
    }
}

} // namespace

// Refuses a request made while another is in progress (from a sink's callback, say): the
// stream would interleave two replies.
class SocketConnection::Busy {
public:
    // Throws before setting the flag, so a refused request never clears the flag of the request
    // still running; the destructor of a fully built guard always clears it, even when the
    // exchange throws.
    explicit Busy(SocketConnection &c) : m_c(c)
    {
        if (m_c.m_busy)
            throw Error(QStringLiteral("Запрос к серверу во время другого запроса"));
        m_c.m_busy = true;
    }
    ~Busy() { m_c.m_busy = false; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    SocketConnection &m_c;
};

SocketConnection::SocketConnection() : SocketConnection(QStringLiteral("127.0.0.1"), kDefaultPort) {}

SocketConnection::SocketConnection(const QString &host, quint16 port)
    : m_host(host), m_port(port), m_clientName(QStringLiteral("vorlenta"))
{}

// Closing here aborts any unsent data rather than waiting for it.
SocketConnection::~SocketConnection()
{
    close();
}

QString SocketConnection::address() const
{
    return m_host + u':' + QString::number(m_port);
}

bool SocketConnection::isOpen() const
{
    // A socket that was created but has since dropped out of ConnectedState counts as closed.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void SocketConnection::close()
{
    if (m_socket) {
        // abort() drops pending data and disconnects at once instead of waiting for writes to
        // finish.
        m_socket->abort();
        m_socket.reset();
    }
    // Assigning an empty array releases the receive buffer, not just its contents.
    m_frame = QByteArray();
}

// Sends the request and reads its reply. A broken reply closes the connection, and so does a
// bad-frame error, after which the server closes its end.
template <class F>
auto SocketConnection::exchange(Request &request, F &&readReply)
{
    if (!m_socket)
        throw Error(QStringLiteral("Нет соединения с сервером %1").arg(address()));
    // The socket's waitFor* calls may only be used from the thread that owns the socket.
    if (m_socket->thread() != QThread::currentThread())
        throw Error(QStringLiteral("Соединение с сервером используется из чужого потока"));
    Busy busy(*this);
    // A large reply's buffer is not worth keeping between requests.
    const auto trim = qScopeGuard([this] {
        if (m_frame.capacity() > 4 * 1024 * 1024)
            m_frame = QByteArray();
    });
    // Ids start at 1 and grow by one per request; the decoders receive this id to match it against
    // the reply.
    request.id = m_nextId++;
    send(request);
    try {
        // The reply decoder runs while the guard is still held, so a sink that issues another
        // request from inside it is refused by Busy.
        return readReply(readFrame());
    } catch (const ProtocolError &) {
        close();
        throw;
    } catch (const ServerError &e) {
        // Any other server error leaves the connection open, since the stream is still in step.
        if (e.code() == u"bad-frame")
            close();
        throw;
    }
}

void SocketConnection::connectToServer()
{
    // An open connection is kept as is; a socket left in any other state is discarded by close()
    // before a fresh one is made.
    if (isOpen())
        return;
    close();
    // Built before connecting so both the configuration error and the socket error name the same
    // address.
    const QString prefix = QStringLiteral("Нет связи с сервером %1: ").arg(address());
    if (m_host.isEmpty() || m_port == 0)
        throw Error(prefix + QStringLiteral("не заданы адрес и порт сервера"));

    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(m_host, m_port);
    // A timeout of -1 passed here waits without limit.
    if (!m_socket->waitForConnected(m_timeoutMs)) {
        // The error text is read before close(), which destroys the socket it comes from.
        const QString why = socketErrorText(*m_socket);
        close();
        throw Error(prefix + why);
    }
    // Requests are small and answered at once; do not let Nagle hold them back.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    Request hello;
    hello.op = Request::Op::Hello;
    hello.protocol = kProtocolVersion;
    hello.client = m_clientName;
    try {
        const HelloReply reply =
            exchange(hello, [&](const QByteArray &payload) { return decodeHelloReply(payload, hello.id); });
        // failAndClose() throws, so a version mismatch never records the server name.
        if (reply.protocol != kProtocolVersion)
            failAndClose(QStringLiteral("Сервер %1 работает по другой версии протокола (%2)")
                             .arg(address())
                             .arg(reply.protocol));
        m_serverName = reply.server;
    } catch (...) {
        close(); // a server that does not greet us is no connection
        throw;
    }
}

Value SocketConnection::call(const QString &method, QList<Value> &args)
{
    Request q;
    q.op = Request::Op::Call;
    q.method = method;
    q.args = args;
    // Passes a copy of the arguments, so the caller's list changes only after a successful reply.
    CallReply reply = exchange(q, [&](const QByteArray &payload) {
        CallReply r = decodeCallReply(payload, q.id);
        // A reply that returns argument values must return exactly as many as were sent, because
        // they replace the caller's list one for one.
        if (r.args && r.args->size() != q.args.size())
            throw ProtocolError(QStringLiteral("bad-frame"),
                                QStringLiteral("Неверный ответ сервера: %1 аргументов вместо %2")
                                    .arg(r.args->size())
                                    .arg(q.args.size()));
        return r;
    });
    // Replies without returned arguments leave the caller's list untouched.
    if (reply.args)
        args = std::move(*reply.args);
    return reply.result;
}

void SocketConnection::open(const QString &provider, const NamedValues &params, PacketSink &sink)
{
    Request q;
    q.op = Request::Op::Open;
    q.provider = provider;
    q.params = params;
    // The lambda returns a dummy 0 only because exchange() returns whatever the decoder returns;
    // the real output goes to the sink.
    exchange(q, [&](const QByteArray &first) {
        OpenReplyReader reader(q.id, sink);
        // Each frame is parsed straight from the receive buffer; the next one is read only
        // after the sink has taken this one.
        if (!reader.feed(first))
            return 0;
        while (reader.feed(readFrame())) {}
        return 0;
    });
}

ApplyResult SocketConnection::apply(const QString &provider, const NamedValues &params, const QList<Change> &changes,
                                    int maxErrors)
{
    Request q;
    q.op = Request::Op::Apply;
    q.provider = provider;
    q.params = params;
    q.changes = changes;
    q.maxErrors = maxErrors;
    return exchange(q, [&](const QByteArray &payload) { return decodeApplyReply(payload, q.id); });
}

void SocketConnection::send(const Request &request)
{
    const QByteArray payload = encodeRequest(request);
    // Checked before anything is written, so an oversized request fails without breaking the
    // stream and the connection stays open.
    if (payload.size() > kMaxFramePayload)
        throw Error(QStringLiteral("Запрос к серверу слишком велик (%1 байт)").arg(payload.size()));
    QByteArray header;
    appendFrameHeader(header, quint32(payload.size()));
    m_socket->write(header);
    m_socket->write(payload);
    // Blocks until the whole frame has left the socket's buffer; a wait that times out or fails
    // closes the connection and throws.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(m_timeoutMs))
            transportFailure();
}

const QByteArray &SocketConnection::readFrame()
{
    uchar h[4];
    readExactly(reinterpret_cast<char *>(h), 4);
    // The length is big-endian: bytes 00 00 01 02 give 256 + 2 = 258.
    const quint32 len = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
    if (len > quint32(kMaxFramePayload))
        failAndClose(QStringLiteral("Неверный ответ сервера: кадр длиной %1 байт больше допустимого").arg(len));
    // Grows with the bytes that arrive instead of trusting the announced length up front.
    m_frame.resize(0);
    qsizetype have = 0;
    while (have < qsizetype(len)) {
        waitForData();
        // Never reads more than the remaining length, so bytes of a following frame stay in the
        // socket.
        const qsizetype take = qMin(m_socket->bytesAvailable(), qsizetype(len) - have);
        m_frame.resize(have + take);
        const qint64 got = m_socket->read(m_frame.data() + have, take);
        if (got <= 0)
            transportFailure();
        have += got;
        m_frame.resize(have);
    }
    return m_frame;
}

void SocketConnection::readExactly(char *into, qsizetype size)
{
    qsizetype have = 0;
    while (have < size) {
        waitForData();
        const qint64 got = m_socket->read(into + have, size - have);
        // A read of zero bytes is not an error here; the loop goes back to waitForData(), which
        // throws if nothing arrives in time.
        if (got < 0)
            transportFailure();
        have += got;
    }
}

void SocketConnection::waitForData()
{
    if (m_socket->bytesAvailable() > 0)
        return;
    // Bytes already buffered are accepted even when the wait itself returns false.
    if (m_socket->waitForReadyRead(m_timeoutMs) || m_socket->bytesAvailable() > 0)
        return;
    transportFailure();
}

void SocketConnection::transportFailure()
{
    const auto error = m_socket->error();
    QString message;
    if (error == QAbstractSocket::SocketTimeoutError)
        message = QStringLiteral("Нет ответа от сервера %1 за %2 с").arg(address()).arg(m_timeoutMs / 1000.0);
    else if (error == QAbstractSocket::RemoteHostClosedError || m_socket->state() != QAbstractSocket::ConnectedState)
        message = QStringLiteral("Сервер разорвал соединение");
    else
        message = QStringLiteral("Ошибка связи с сервером %1: %2").arg(address(), socketErrorText(*m_socket));
    // Never returns: failAndClose() always throws.
    failAndClose(message);
}

void SocketConnection::failAndClose(const QString &message)
{
    close();
    throw Error(message);
}

} // namespace vl
