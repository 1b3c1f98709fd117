// libFuzzer target: a byte stream as a reader gets it from a socket. It is cut into frames,
// and every payload goes through the request decoder (which the server uses) and the client's
// reply decoders, including the stateful reader of a multi-frame open reply.
#include "frame.h"
#include "message.h"

#include <cstdlib>

namespace {

// Reads the rows the way a dataset does, without keeping them.
class CountingSink : public vl::PacketSink {
public:
    void beginPacket(const QList<vl::FieldDesc> &fields) override { m_columns = fields.size(); }
    void readRows(vl::CborReader &r) override
    {
        const qint64 n = r.readArrayHeader();
        for (qint64 i = 0; n < 0 ? !r.atBreak() : i < n; ++i) {
            const qint64 m = r.readArrayHeader();
            if (m != m_columns)
                throw vl::Error(QStringLiteral("row of the wrong width"));
            for (qint64 k = 0; k < m; ++k)
                vl::readValue(r);
        }
        if (n < 0)
            r.readBreak();
    }
    void endPacket(const vl::NamedValues &) override {}

private:
    qsizetype m_columns = 0;
};

void checkRequest(const QByteArray &payload)
{
    vl::Request q;
    try {
        q = vl::decodeRequest(payload);
    } catch (const vl::ProtocolError &e) {
        if (e.code() != u"bad-frame" && e.code() != u"bad-request")
            std::abort();
        return;
    }
    // What was accepted must encode to a request that decodes to the same encoding.
    const QByteArray once = vl::encodeRequest(q);
    const QByteArray twice = vl::encodeRequest(vl::decodeRequest(once));
    if (once != twice)
        std::abort();
}

template <class F>
void tolerate(F &&f)
{
    try {
        f();
    } catch (const vl::Error &) {
        // ServerError, ProtocolError and CborError are the expected outcomes of bad input.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    vl::FrameDecoder decoder;
    CountingSink sink;
    vl::OpenReplyReader open(1, sink);
    bool openDone = false;
    // Uneven chunks, as reads from a socket come.
    size_t pos = 0;
    for (size_t chunk = 1; pos < size; chunk = chunk % 13 + 1) {
        const size_t n = std::min(chunk, size - pos);
        decoder.feed(reinterpret_cast<const char *>(data + pos), qsizetype(n));
        pos += n;
        while (auto payload = decoder.next()) {
            if (payload->size() > vl::kMaxFramePayload)
                std::abort();
            checkRequest(*payload);
            tolerate([&] { vl::decodeHelloReply(*payload, 1); });
            tolerate([&] { vl::decodeCallReply(*payload, 1); });
            tolerate([&] { vl::decodeApplyReply(*payload, 1); });
            if (!openDone) {
                try {
                    openDone = !open.feed(*payload);
                } catch (const vl::Error &) {
                    openDone = true;
                }
            }
        }
        if (decoder.state() != vl::FrameDecoder::State::Ok)
            break;
    }
    return 0;
}
