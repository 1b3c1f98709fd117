#pragma once

#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>

#include <optional>

namespace vl::test {

// A protocol-level client for tests: frames and CBOR maps by hand (Qt's QCborValue), blocking
// POSIX socket on loopback. Nothing of the project's own client code is used, so tests of the
// server do not depend on it.
class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    // To 127.0.0.1; fromLoopback picks the client's own address 127.0.0.N, so that tests can
    // play clients on several addresses.
    bool connectTo(quint16 port, quint8 fromLoopback = 1);
    void close();
    bool isConnected() const { return m_fd >= 0; }

    // Raw bytes, e.g. a bad header or half a frame.
    bool sendBytes(const QByteArray &bytes);
    bool sendFrame(const QByteArray &payload); // adds the 4-byte length
    bool sendMap(const QCborMap &map);

    // The next frame's payload, or nullopt when the server closed the connection or nothing
    // arrived within the timeout.
    std::optional<QByteArray> readPayload(int timeoutMs = 20000);
    // The next frame as a map (an empty map when it is not one, or nothing came).
    QCborMap readMap(int timeoutMs = 20000);
    // True when the server closes the connection within the timeout (further data is dropped).
    bool waitClosed(int timeoutMs = 10000);

    // Request helpers: a new id each, one reply read.
    quint64 nextId() { return ++m_lastId; }
    QCborMap request(QCborMap request); // adds "id"
    QCborMap hello();
    QCborMap call(const QString &method, const QCborArray &args = {});
    // The "result" of a successful call (Undefined when the call failed).
    QCborValue callResult(const QString &method, const QCborArray &args = {});
    bool login(const QString &user, const QString &password); // DoLogin answered 1

    // An open reply with all its frames put together.
    struct OpenResult {
        bool ok = false;
        QCborMap error; // when !ok
        QCborArray fields;
        QList<QCborArray> rows;
        QCborMap params;
        int frames = 0;
        bool moreOnAllButLast = true; // each frame but the last had "more": true, the last none
        bool fieldsOnFirstOnly = true;
    };
    OpenResult open(const QString &provider, const QCborMap &params = {});
    QCborMap apply(const QString &provider, const QCborMap &params, const QCborArray &changes, int maxErrors);

    static QString errorCode(const QCborMap &reply);
    static QCborMap change(const QString &kind, const QCborMap &oldValues, const QCborMap &newValues);

private:
    int m_fd = -1;
    QByteArray m_buffer;
    quint64 m_lastId = 0;
};

} // namespace vl::test
