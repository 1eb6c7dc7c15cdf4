// The media keys' MPRIS service on a private bus, driven by real MPRIS clients (playerctl, dbus-send).

#include "platform/dbus/MprisMediaPlayer.h"

#include "tests/dbus/BusFixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

using namespace tilebeat;

namespace {

// A player as the application wires it: a toggle that flips what sounds, a stop that ends it, two
// sliders, a window to raise and an application to quit.
class MprisMediaPlayerTest : public BusFixture {
protected:
    // The callbacks read the fixture's members when they are called, so a test changes a plain
    // member and the next answer shows it. `toggle` and `stop` use `player`, so they can run only
    // once it has been assigned. As the last member, `player` is destroyed before the state its
    // callbacks read.
    MprisMediaPlayerTest()
    {
        player = std::make_unique<MprisMediaPlayer>(MediaControls {
            .toggle =
                [this] {
                    ++toggles;
                    playing = !playing;
                    // Called after `playing` has changed, because the player learns the new state
                    // through `isPlaying`.
                    player->playbackChanged();
                },
            .stop =
                [this] {
                    ++stops;
                    playing = false;
                    // Unlike `toggle`, a stop also forgets the track, so the metadata goes empty
                    // with it.
                    currentTrack.reset();
                    player->playbackChanged();
                },
            .isPlaying = [this] { return playing; },
            .canPlay = [this] { return canPlay; },
            .track = [this] { return currentTrack; },
            .position = [this] { return position; },
            .raise = [this] { ++raises; },
            .quit = [this] { ++quits; },
            .volume = { .value = [this] { return volume; },
                .moveTo = [this](double value) { volume = value; },
                .minimum = 0,
                .maximum = 1 },
            .rate = { .value = [this] { return rate; },
                .moveTo = [this](double value) { rate = value; },
                .minimum = 0.5,
                .maximum = 1.5 },
        });
    }

    // Runs playerctl as a process of its own while runClient() keeps the event loop answering it.
    // The output keeps its closing newline, which the tests compare too.
    static std::string playerctl(const QStringList& arguments)
    {
        return runClient("playerctl", QStringList { "--player=tilebeat" } + arguments);
    }
    // Reads one property with dbus-send, whose reply is text with the type before the value, such
    // as "boolean true". The tests search in that text instead of comparing the whole.
    static std::string property(const QString& interface, const QString& name)
    {
        return runClient("dbus-send",
            { "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tilebeat",
                "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get", "string:" + interface,
                "string:" + name });
    }
    // Calls a method without arguments on the root interface, not on its Player. With
    // --print-reply dbus-send waits for the answer before it ends.
    static std::string call(const QString& method)
    {
        return runClient("dbus-send",
            { "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tilebeat",
                "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2." + method });
    }

    int toggles = 0;
    int stops = 0;
    int raises = 0;
    int quits = 0;
    bool playing = false;
    bool canPlay = true;
    double volume = 1;
    double rate = 1;
    // In microseconds, the unit MPRIS uses.
    std::int64_t position = 0;
    std::optional<MediaTrack> currentTrack;
    std::unique_ptr<MprisMediaPlayer> player;
};

TEST_F(MprisMediaPlayerTest, PlayPauseTogglesAndTheStatusFollowsWhatSounds)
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
    // `toggles` counts what reached the application: a pause in silence adds nothing, the first
    // play adds one and the second nothing. The replay and the last pause bring it to 3.
    playerctl({ "pause" });
    EXPECT_EQ(toggles, 0);
    playerctl({ "play" });
    EXPECT_EQ(toggles, 1);
    playerctl({ "play" });
    EXPECT_EQ(toggles, 1);
    // A loop that ended by itself is stopped: a play replays it.
    playing = false;
    EXPECT_EQ(playerctl({ "status" }), "Stopped\n");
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

TEST_F(MprisMediaPlayerTest, MetadataDescribesTheLitLoopAndNothingAfterStop)
{
    EXPECT_EQ(playerctl({ "metadata", "mpris:trackid" }), "'/org/mpris/MediaPlayer2/TrackList/NoTrack'\n");
    // No playbackChanged() is needed here, because a request for metadata reads the `track`
    // callback. The length is in microseconds, so this loop lasts 2.5 seconds.
    currentTrack = MediaTrack { .title = "s3.mp3", .length = 2'500'000, .artUrl = "file:///loops/i3.png" };
    EXPECT_EQ(playerctl({ "metadata", "xesam:title" }), "s3.mp3\n");
    EXPECT_EQ(playerctl({ "metadata", "mpris:length" }), "2500000\n");
    EXPECT_EQ(playerctl({ "metadata", "mpris:artUrl" }), "file:///loops/i3.png\n");
    playerctl({ "stop" });
    EXPECT_EQ(playerctl({ "metadata", "mpris:trackid" }), "'/org/mpris/MediaPlayer2/TrackList/NoTrack'\n");
    EXPECT_EQ(playerctl({ "metadata" }).find("s3.mp3"), std::string::npos);
}

TEST_F(MprisMediaPlayerTest, CanPlayOnlyWithALoopToPlay)
{
    canPlay = false;
    EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "CanPlay").find("boolean false"), std::string::npos);
    canPlay = true;
    EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "CanPlay").find("boolean true"), std::string::npos);
}

TEST_F(MprisMediaPlayerTest, RaiseAndQuitActOnTheApplication)
{
    for (auto name : { "CanRaise", "CanQuit" })
        EXPECT_NE(property("org.mpris.MediaPlayer2", name).find("boolean true"), std::string::npos) << name;
    // A raise has been counted by the time the answer is back, so it is checked at once; the quit
    // below may come after its answer and is waited for.
    call("Raise");
    EXPECT_EQ(raises, 1);
    call("Quit");
    // The caller has its answer before the application quits.
    EXPECT_TRUE(eventually([&] { return quits == 1; }));
}

TEST_F(MprisMediaPlayerTest, VolumeAndRateMoveTheSlidersWithinTheirRange)
{
    EXPECT_EQ(playerctl({ "volume" }), "1.000000\n");
    playerctl({ "volume", "0.4" });
    EXPECT_DOUBLE_EQ(volume, 0.4);
    EXPECT_EQ(playerctl({ "volume" }), "0.400000\n");
    // Beyond the maximum of 1 the volume lands on the limit instead of staying at 0.4.
    playerctl({ "volume", "1.7" });
    EXPECT_DOUBLE_EQ(volume, 1.0);

    EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "MinimumRate").find("double 0.5"), std::string::npos);
    EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "MaximumRate").find("double 1.5"), std::string::npos);
    // 1.25 lies between 0.5 and 1.5 and is kept; 3 becomes 1.5 and 0.1 becomes 0.5.
    for (auto [asked, set] : { std::pair { "1.25", 1.25 }, { "3", 1.5 }, { "0.1", 0.5 } }) {
        runClient("dbus-send",
            { "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.tilebeat",
                "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Set",
                "string:org.mpris.MediaPlayer2.Player", "string:Rate", QString("variant:double:") + asked });
        EXPECT_DOUBLE_EQ(rate, set) << asked;
    }
}

// Listens on a connection of its own, as a desktop's media applet does.
class SignalListener : public QObject {
    Q_OBJECT

public:
    // The name gives a connection apart from the default one, to the same daemon. An empty service
    // name takes signals from any sender on this path. The SLOT texts must match the slots'
    // argument types, or the signals do not reach them.
    SignalListener()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "listener"))
    {
        m_connection.connect({}, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        m_connection.connect(
            {}, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "Seeked", this, SLOT(seeked(qlonglong)));
    }
    // Gives the name up, so the next listener opens a new connection instead of getting this one
    // again.
    ~SignalListener() override { QDBusConnection::disconnectFromBus("listener"); }

    std::vector<std::string> statuses;
    std::vector<std::string> titles;
    std::vector<qlonglong> seeks;

public slots:
    void seeked(qlonglong position) { seeks.push_back(position); }
    // PropertiesChanged serves all interfaces on the object path and names the one it is about, so
    // others are skipped. The map need not hold both values, hence the checks with contains().
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        if (interface != "org.mpris.MediaPlayer2.Player")
            return;
        if (changed.contains("PlaybackStatus"))
            statuses.push_back(changed["PlaybackStatus"].toString().toStdString());
        if (changed.contains("Metadata")) {
            // A map inside a variant arrives still packed as a QDBusArgument, which qdbus_cast
            // unpacks. Metadata without a title adds an empty string.
            auto metadata = qdbus_cast<QVariantMap>(changed["Metadata"]);
            titles.push_back(metadata["xesam:title"].toString().toStdString());
        }
    }

private:
    QDBusConnection m_connection;
};

TEST_F(MprisMediaPlayerTest, ChangesAreSignalledOnceEach)
{
    SignalListener listener;
    playerctl({ "play" });
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 1; }));
    currentTrack = MediaTrack { .title = "s7.mp3", .length = std::nullopt, .artUrl = std::nullopt };
    player->playbackChanged();
    // Nothing has changed since the call before, so no signal may follow. A second "s7.mp3" would
    // come before the stop's empty title and show in the last comparison.
    player->playbackChanged();
    ASSERT_TRUE(eventually([&] { return listener.titles.size() == 1; }));
    playerctl({ "stop" });
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 2; }));
    EXPECT_EQ(listener.statuses, (std::vector<std::string> { "Playing", "Stopped" }));
    // Stop leaves no track.
    EXPECT_EQ(listener.titles, (std::vector<std::string> { "s7.mp3", "" }));
}

// A play from silence goes on from the position the desktop expects; one that starts again while a
// play is shown goes back, and says so.
TEST_F(MprisMediaPlayerTest, PositionIsThePlaysAndAPlayStartedAgainIsSeeked)
{
    SignalListener listener;
    playing = true;
    player->playStarted();
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 1; }));
    position = 1'250'000;
    auto shownPosition = [] { return property("org.mpris.MediaPlayer2.Player", "Position"); };
    EXPECT_NE(shownPosition().find("int64 1250000\n"), std::string::npos) << shownPosition();

    position = 0;
    // The status is already Playing, so it is not signalled again; the jump back to 0 is told by
    // Seeked alone.
    player->playStarted();
    ASSERT_TRUE(eventually([&] { return listener.seeks.size() == 1; }));
    EXPECT_EQ(listener.seeks, std::vector<qlonglong> { 0 });
    EXPECT_NE(shownPosition().find("int64 0\n"), std::string::npos) << shownPosition();

    playing = false;
    player->playbackChanged();
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 2; }));
    // After a stop this play comes from silence: it adds a third status, and the count of seeks
    // stays at one.
    playing = true;
    player->playStarted();
    ASSERT_TRUE(eventually([&] { return listener.statuses.size() == 3; }));
    EXPECT_EQ(listener.seeks.size(), 1u);
}

// Run in a process of its own: Qt keeps the first session bus connection for the process's life.
[[noreturn]] void startWithoutASessionBus()
{
    // Set before Qt first connects, since the address is read then and a later change would have
    // no effect.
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
    // "threadsafe" runs the test program anew for the child, where a plain fork would inherit the
    // bus connection of earlier tests. A TEST without the fixture also keeps the private daemon
    // and its QCoreApplication out of the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends, so a second message, say from the playbackChanged()
    // call, would fail it.
    EXPECT_EXIT(startWithoutASessionBus(), testing::ExitedWithCode(0),
        "^tilebeat: no D-Bus session bus, so the media keys do not reach tilebeat\n$");
}

} // namespace

#include "MprisMediaPlayerTest.moc"
