// OSC messages as the session manager's protocol carries them, through liblo.

#include "platform/nsm/OscMessage.h"

#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

TEST(OscMessage, ComesBackAsItWasSent)
{
    // Odd lengths, so that the texts after the first need padding.
    OscMessage sent { "/nsm/server/announce",
        { "tilebeat", ":dirty:", "x", 1, -2, std::int32_t { 1 << 30 } } };
    auto datagram = encodeOscMessage(sent);
    EXPECT_EQ(datagram.size() % 4, 0u);
    auto received = decodeOscMessage(datagram);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->path, sent.path);
    EXPECT_EQ(received->arguments, sent.arguments);
}

TEST(OscMessage, WhatIsNoMessageIsRefused)
{
    auto datagram = encodeOscMessage({ "/nsm/client/open", { "/tmp/session", "tilebeat", "nABCD" } });
    for (auto& broken : { std::string(), std::string("garbage"), datagram.substr(0, datagram.size() - 4),
             datagram.substr(0, 10) }) {
        SCOPED_TRACE(broken.size());
        EXPECT_FALSE(decodeOscMessage(broken));
    }
}

} // namespace
