/*
 * Checks FrameDecoder on a stream fed one byte at a time, which must yield every payload, the
 * empty one included, and on length headers just above and exactly at the limit.
 */
#include "frame.h"

#include <QList>

#include <gtest/gtest.h>

using namespace vl;

TEST(Frame, SplitsPayloadsFedByteByByte)
{
    const QByteArray stream = encodeFrame("abc") + encodeFrame(QByteArray()) + encodeFrame("xy");
    FrameDecoder d;
    QList<QByteArray> got;
    for (char c : stream) {
        d.feed(&c, 1);
        while (auto p = d.next())
            got.append(*p);
    }
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], "abc");
    EXPECT_EQ(got[1], QByteArray());
    EXPECT_EQ(got[2], "xy");
    EXPECT_EQ(d.buffered(), 0);
}

TEST(Frame, OversizedLengthIsRefusedWithoutWaitingForBytes)
{
    FrameDecoder d;
    // Only the four header bytes are fed. One past the limit is refused at once, while the header
    // at the limit simply waits for its payload.
    d.feed(QByteArray::fromHex("04000001"));
    EXPECT_FALSE(d.next());
    EXPECT_EQ(d.state(), FrameDecoder::State::TooLarge);

    FrameDecoder atLimit;
    atLimit.feed(QByteArray::fromHex("04000000"));
    EXPECT_FALSE(atLimit.next());
    EXPECT_EQ(atLimit.state(), FrameDecoder::State::Ok);
}
