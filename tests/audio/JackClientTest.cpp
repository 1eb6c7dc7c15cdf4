// The process's JACK client against a private dummy server.

#include "platform/jack/JackClient.h"

#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace tilebeat;

namespace {

// Gives the name of the first port that `port` is connected to, or an empty string if it has none.
// JACK returns a null pointer for an unconnected port, not an empty array, so the check comes
// before the first entry is read.
std::string connectionOf(jack_port_t* port)
{
    const char** connections = jack_port_get_connections(port);
    if (!connections)
        return "";
    std::string first = connections[0];
    // The caller owns the array, and the names go with it: `first` has to hold its own copy before
    // this.
    jack_free(connections);
    return first;
}

TEST(JackClient, FailsAtOnceWithoutAServer)
{
    // The name is read from the environment when a client opens, so it has to be set before the
    // call to open().
    setenv("JACK_DEFAULT_SERVER", "tilebeat-test-no-such-server", 1);
    auto started = std::chrono::steady_clock::now();
    auto error = JackClient::shared().open();
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(JackClient::shared().isOpen());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(JackClient, ConnectsItsPortsReportsConnectionsAndSurvivesARestartOfTheServer)
{
    JackServer server;
    auto& client = JackClient::shared();
    // The client keeps its listeners for the life of the process, so what they count must live as long.
    static std::atomic<int> connectionChanges = 0;
    static std::atomic<int> shutdowns = 0;
    client.addPortConnectionListener([] { ++connectionChanges; });
    client.addShutdownListener([] { ++shutdowns; });

    ASSERT_FALSE(client.open().has_value());
    ASSERT_FALSE(client.activate().has_value());
    EXPECT_EQ(std::string(jack_port_name(client.outputPorts()[0])), "tilebeat:out_1");
    EXPECT_EQ(connectionOf(client.outputPorts()[0]), "system:playback_1");
    EXPECT_EQ(connectionOf(client.outputPorts()[1]), "system:playback_2");
    EXPECT_TRUE(eventually([&] { return connectionChanges >= 1; }));
    int changesSoFar = connectionChanges;
    jack_connect(client.handle(), "tilebeat:out_1", "system:playback_2");
    EXPECT_TRUE(eventually([&] { return connectionChanges > changesSoFar; }));

    // Connections the user takes away stay away when other ports come.
    jack_disconnect(client.handle(), "tilebeat:out_1", "system:playback_1");
    jack_disconnect(client.handle(), "tilebeat:out_1", "system:playback_2");
    auto* other = jack_port_register(client.handle(), "other", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // Nothing signals that a reconnection did not happen, so the test gives one time to show
    // before it looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(jack_port_connected(client.outputPorts()[0]), 0);
    jack_port_unregister(client.handle(), other);

    server.stop();
    EXPECT_TRUE(eventually([&] { return shutdowns >= 1; }));
    EXPECT_FALSE(client.isOpen());

    server.start();
    ASSERT_FALSE(client.open().has_value());
    ASSERT_FALSE(client.activate().has_value());
    // The disconnections made before the restart do not carry over: activating the client connects
    // its outputs again.
    EXPECT_EQ(connectionOf(client.outputPorts()[0]), "system:playback_1");
    // The client is shared by the whole process, so it is left closed for the tests that follow.
    client.deactivate();
    client.close();
}

} // namespace
