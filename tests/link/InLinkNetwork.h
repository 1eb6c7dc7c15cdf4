#pragma once

#include "tests/support/LinkNetwork.h"

#include <gtest/gtest.h>
#include <memory>

namespace tilebeat {

// The tests of Link run between network namespaces of their own, which only root may make: skipped
// otherwise. Once set up, the test's thread (and the threads it starts) are in our side's namespace.
template<typename Base = testing::Test> class InLinkNetwork : public Base {
protected:
    void SetUp() override
    {
        if (!LinkNetwork::canBeMade())
            GTEST_SKIP()
                << "Link runs between network namespaces of the test's own, which only root may make";
        network = std::make_unique<LinkNetwork>();
        ASSERT_TRUE(network->isMade()) << "could not make the network namespaces and their veth pair";
        network->enterOurSide();
    }

    void TearDown() override { network.reset(); }

    std::unique_ptr<LinkNetwork> network;
};

} // namespace tilebeat
