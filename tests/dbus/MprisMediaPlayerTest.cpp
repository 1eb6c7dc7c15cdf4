// The media keys' MPRIS service on a private bus, driven by real MPRIS clients (playerctl, dbus-send).

#include "platform/dbus/MprisMediaPlayer.h"

#include "tests/dbus/BusFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

using namespace tilebeat;

namespace {

// A player as the application wires it: a toggle that flips the state, a stop that clears it.
class MprisMediaPlayerTest : public BusFixture {
protected:
    MprisMediaPlayerTest()
    {
        player = std::make_unique<MprisMediaPlayer>(MediaControls {
            .toggle =
                [this] {
                    ++toggles;
                    playing = !playing;
                    reported = playing;
                    player->playbackChanged();
                },
            .stop =
                [this] {
                    ++stops;
                    playing = false;
                    reported = false;
                    player->playbackChanged();
                },
            .isPlaying = [this] { return playing; },
            .reportsPlaying = [this] { return reported; },
            .currentLoopFileName = [this] { return currentLoop; },
        });
    }

    static std::string playerctl(const QStringList& arguments)
    {
        return runClient("playerctl", QStringList { "--player=tilebeat" } + arguments);
    }

    int toggles = 0;
    int stops = 0;
    bool playing = false;
    bool reported = false;
    std::optional<std::string> currentLoop;
    std::unique_ptr<MprisMediaPlayer> player;
};

TEST_F(MprisMediaPlayerTest, PlayPauseTogglesAndTheStatusFollowsTheTrigger)
{
    EXPECT_EQ(playerctl({ "status" }), "Stopped\n");
    playerctl({ "play-pause" });
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(playerctl({ "status" }), "Playing\n");
    playerctl({ "play-pause" });
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(playerctl({ "status" }), "Stopped\n");
}

TEST_F(MprisMediaPlayerTest, PlayAndPauseToggleOnlyWhenTheyWouldPlayOrStop)
{
    playerctl({ "pause" });
    EXPECT_EQ(toggles, 0);
    playerctl({ "play" });
    EXPECT_EQ(toggles, 1);
    playerctl({ "play" });
    EXPECT_EQ(toggles, 1);
    // A loop that ended by itself leaves the trigger at playing: a play replays it.
    playing = false;
    playerctl({ "play" });
    EXPECT_EQ(toggles, 2);
    playerctl({ "pause" });
    EXPECT_EQ(toggles, 3);
}

TEST_F(MprisMediaPlayerTest, StopDoesWhatTheStopButtonDoes)
{
    playerctl({ "play" });
    playerctl({ "stop" });
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(playerctl({ "status" }), "Stopped\n");
}

TEST_F(MprisMediaPlayerTest, MetadataNamesTheCurrentLoopsFile)
{
    EXPECT_EQ(playerctl({ "metadata", "mpris:trackid" }), "'/org/mpris/MediaPlayer2/TrackList/NoTrack'\n");
    currentLoop = "s3.mp3";
    EXPECT_EQ(playerctl({ "metadata", "xesam:title" }), "s3.mp3\n");
}

TEST_F(MprisMediaPlayerTest, DescribesItselfAsTilebeatThatCannotSeek)
{
    auto root = runClient("dbus-send",
        { "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tilebeat", "/org/mpris/MediaPlayer2",
            "org.freedesktop.DBus.Properties.GetAll", "string:org.mpris.MediaPlayer2" });
    EXPECT_NE(root.find("\"Identity\"\n         variant             string \"tilebeat\""), std::string::npos)
        << root;
    EXPECT_NE(root.find("string \"org.tilebeat.Tilebeat\""), std::string::npos) << root;

    for (auto [property, expected] : { std::pair { "CanPlay", "true" }, { "CanPause", "true" },
             { "CanControl", "true" }, { "CanSeek", "false" } }) {
        auto reply = runClient("dbus-send",
            { "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tilebeat",
                "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                "string:org.mpris.MediaPlayer2.Player", QString("string:") + property });
        EXPECT_NE(reply.find(std::string("boolean ") + expected), std::string::npos)
            << property << ": " << reply;
    }
}

// Listens on a connection of its own, as a desktop's media applet does.
class PropertiesChangedListener : public QObject {
    Q_OBJECT

public:
    PropertiesChangedListener()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener"))
    {
        m_connection.connect({}, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    ~PropertiesChangedListener() override { QDBusConnection::disconnectFromBus("listener"); }

    std::vector<std::string> statuses;
    std::vector<std::string> titles;

public slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface != "org.mpris.MediaPlayer2.Player")
            return;
        if (changed.contains("PlaybackStatus"))
            statuses.push_back(changed["PlaybackStatus"].toString().toStdString());
        if (changed.contains("Metadata")) {
            auto metadata = qdbus_cast<QVariantMap>(changed["Metadata"]);
            titles.push_back(metadata["xesam:title"].toString().toStdString());
        }
    }

private:
    QDBusConnection m_connection;
};

TEST_F(MprisMediaPlayerTest, ChangesAreSignalledOnceEach)
{
    PropertiesChangedListener listener;
    playerctl({ "play" });
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 1; }));
    currentLoop = "s7.mp3";
    player->playbackChanged();
    player->playbackChanged();
    ASSERT_TRUE(eventually([&] { return listener.titles.size() == 1; }));
    playerctl({ "stop" });
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 2; }));
    EXPECT_EQ(listener.statuses, (std::vector<std::string> { "Playing", "Stopped" }));
    EXPECT_EQ(listener.titles, std::vector<std::string> { "s7.mp3" });
}

// Run in a process of its own: Qt keeps the first session bus connection for the process's life.
[[noreturn]] void startWithoutASessionBus()
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tilebeat-bus", 1);
    int count = 1;
    char name[] = "tilebeat-tests";
    char* arguments[] = { name, nullptr };
    QCoreApplication application(count, arguments);
    // Nothing is asked of the controls, which are empty.
    MprisMediaPlayer player({});
    player.playbackChanged();
    QCoreApplication::processEvents();
    std::exit(0);
}

TEST(MprisMediaPlayerWithoutABus, SaysSoOnceAndGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startWithoutASessionBus(), testing::ExitedWithCode(0),
        "^tilebeat: no D-Bus session bus, so the media keys do not reach tilebeat\n$");
}

} // namespace

#include "MprisMediaPlayerTest.moc"
