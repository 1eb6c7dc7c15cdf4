// tilebeat inside a session manager's session: the real binary against a test server that speaks NSM
// on 127.0.0.1, a private JACK server and a private session bus (for the current loop's name).

#include "platform/settings/DefaultsFile.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DBusDaemon.h"
#include "tests/support/Eventually.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiTestClient.h"
#include "tests/support/NsmServer.h"
#include "tests/support/PipeWireSession.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/TestAudio.h"
#include "tests/support/XServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace tilebeat;

namespace {

// Each test runs the tilebeat binary as a child process with NSM_URL pointing at a server object
// the test holds. The fixture first writes an earlier save, start() launches the process, and the
// test waits for the "/reply" to the server's open before it looks at ports, the current loop or
// files. It then acts through session messages, MIDI, media keys or the X server, and checks the
// answers, the files on disk and the log. Messages are counted per path from the server's
// creation, so a wait for a later one must name its number.
constexpr auto clientId = "nTEST";

class SessionManager : public testing::Test {
protected:
    // The members are initialised before this body runs, so the temporary directory exists by now.
    // EXPECT is used because gtest's ASSERT macros cannot stand in a constructor.
    SessionManager()
    {
        // An earlier save of the session: loop s2, tempo and volume away from the sliders' starting values.
        DefaultsFile saved(stateFile());
        saved.setObject("s2", "fileNameActive");
        // 1.25 and 0.5 have exact binary values, so the tests can compare them for equality after
        // a save and a restore.
        saved.setObject(1.25, "tempo");
        saved.setObject(0.5, "volume");
        EXPECT_TRUE(saved.synchronize());
    }

    // The server hands this path out with its open, and both state.plist and midi-map.plist are
    // looked for inside it.
    std::filesystem::path pathPrefix() const { return directory.path() / "session" / "tilebeat.nTEST"; }
    std::filesystem::path stateFile() const { return pathPrefix() / "state.plist"; }

    // Runs tilebeat in the session of `server`, with its output in `logName`, on Qt's offscreen platform
    // or on the X server at `display`, with `options` after the resources.
    std::unique_ptr<ChildProcess> start(NsmServer& server, const std::string& logName,
        const std::optional<std::string>& display = {}, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> command { TILEBEAT_BINARY, "--resources", TILEBEAT_SOURCE_RESOURCES };
        command.insert(command.end(), options.begin(), options.end());
        // The settings folder is moved into the temporary directory, so a test can see whether the
        // user's own files were touched. DISPLAY is set even when empty, to override an inherited
        // one. Leak detection is off because a leak report would change the exit status that the
        // tests compare with 0.
        return std::make_unique<ChildProcess>(command, directory.path() / logName,
            std::vector<std::string> { "NSM_URL=" + server.url(),
                display ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen",
                "DISPLAY=" + display.value_or(""),
                "XDG_CONFIG_HOME=" + (directory.path() / "config").string(),
                "DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "ASAN_OPTIONS=detect_leaks=0" });
    }
    // Reads the file afresh on each call, so it can be polled while tilebeat still runs. A file
    // that cannot be opened gives an empty string.
    std::string log(const std::string& logName) const
    {
        std::ifstream file(directory.path() / logName);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }
    // The title comes with playerctl's newline, hence "s2.mp3\n" in the comparisons. As runCommand
    // joins standard error to the output, a failed query gives its error text here.
    std::string currentLoop() const
    {
        return runCommand(
            "DBUS_SESSION_BUS_ADDRESS=" + bus.address() + " playerctl --player=tilebeat metadata xesam:title")
            .output;
    }
    // The exit status is dropped, so callers must check the effect themselves, by a session
    // message for example.
    void mediaKey(const std::string& command) const
    {
        runCommand("DBUS_SESSION_BUS_ADDRESS=" + bus.address() + " playerctl --player=tilebeat " + command);
    }
    // Asks for a save and waits for the answer; true when it was done.
    static bool save(NsmServer& server, std::size_t count)
    {
        // `count` is the number of replies the server already has. The open's reply is the first,
        // so a test's first save passes 1 and waits for reply 2, and its second save passes 2.
        server.send("/nsm/client/save");
        auto reply = server.waitFor("/reply", count + 1);
        return reply && reply->arguments.at(0) == OscArgument("/nsm/client/save");
    }
    // A file written in place keeps its inode number, while one renamed over the old gets another.
    // A missing file gives 0, as the structure starts zeroed and stat leaves it so.
    ino_t stateFileNumber() const
    {
        struct stat status { };
        stat(stateFile().c_str(), &status);
        return status.st_ino;
    }

    // As members, these outlive the servers and child processes that the test bodies hold as
    // locals.
    TemporaryDirectory directory;
    JackServer jack;
    DBusDaemon bus;
};

TEST_F(SessionManager, AnnouncesItselfTakesTheClientIdAsItsJackNameAndConnectsNothing)
{
    NsmServer server(pathPrefix().string(), clientId);
    auto tilebeat = start(server, "tilebeat.log");

    auto announce = server.waitFor("/nsm/server/announce");
    ASSERT_TRUE(announce) << log("tilebeat.log");
    // Name, capabilities, executable, the protocol's version 1.2, and the process.
    EXPECT_EQ(announce->arguments,
        (std::vector<OscArgument> { "tilebeat", ":dirty:optional-gui:", "tilebeat", 1, 2,
            static_cast<std::int32_t>(tilebeat->pid()) }));

    // This reply says that the open is done, so the JACK ports can be listed from here on.
    auto opened = server.waitFor("/reply");
    ASSERT_TRUE(opened) << log("tilebeat.log");
    EXPECT_EQ(opened->arguments.at(0), OscArgument("/nsm/client/open"));
    EXPECT_TRUE(server.waitFor("/nsm/client/gui_is_shown"));
    auto ports = runCommand(std::string(boundedJackTool) + "jack_lsp").output;
    EXPECT_NE(ports.find("nTEST:out_1\nnTEST:out_2\n"), std::string::npos) << ports;
    // A client opened under the program's own name, before the id was known, would show up here.
    EXPECT_EQ(ports.find("tilebeat:"), std::string::npos) << ports;

    // A play started by the transport shows the client active, past the point where it would connect.
    runCommand("echo play | " + std::string(boundedJackTool) + "jack_transport");
    // The transport command returns before tilebeat has acted on it, so the log is polled for the
    // play.
    EXPECT_TRUE(
        eventually([&] { return log("tilebeat.log").find("Players playing: 1\n") != std::string::npos; },
            std::chrono::seconds(10)))
        << log("tilebeat.log");
    // With -c, jack_lsp prints the connections of a port below its name. Four bare names therefore
    // mean that nothing is connected.
    EXPECT_EQ(runCommand(std::string(boundedJackTool) + "jack_lsp -c nTEST").output,
        "nTEST:out_1\nnTEST:out_2\nnTEST:midi_in\nnTEST:midi_out\n");
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
    // The user's own defaults are left alone.
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "config" / "tilebeat"));
}

TEST_F(SessionManager, OnPipeWireTheNodesTakeTheClientIdAndStayUnlinked)
{
    // Declared before tilebeat, so it is up when the process starts and is destroyed after it.
    PipeWireSession pipeWire;
    NsmServer server(pathPrefix().string(), clientId);
    auto tilebeat = start(server, "tilebeat.log", {}, { "--audio", "pipewire" });
    ASSERT_TRUE(server.waitFor("/reply")) << log("tilebeat.log");
    EXPECT_TRUE(PipeWireSession::hasOutputPort("nTEST:output_FL", std::chrono::seconds(10)))
        << log("tilebeat.log");
    // MIDI has a node of its own, named with "-midi" after the id. A second is enough here, since
    // the wait for the audio node has already passed.
    EXPECT_TRUE(PipeWireSession::hasOutputPort("nTEST-midi:midi_out", std::chrono::seconds(1)));
    EXPECT_FALSE(PipeWireSession::isLinked("nTEST:output_FL"));
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
}

TEST_F(SessionManager, SavesOnRequestReportsUnsavedChangesAndASecondOpenRestoresTheSave)
{
    NsmServer server(pathPrefix().string(), clientId);
    auto first = start(server, "first.log");
    ASSERT_TRUE(server.waitFor("/reply")) << log("first.log");
    // The title shows that the open restored the fixture's save, before anything is saved again.
    EXPECT_EQ(currentLoop(), "s2.mp3\n") << log("first.log");

    // Saved as restored: the tempo and volume come from the sliders, so they were restored too.
    auto before = stateFileNumber();
    ASSERT_TRUE(save(server, 1)) << log("first.log");
    // The old file still exists while its replacement is written, so the two numbers cannot be the
    // same.
    EXPECT_NE(stateFileNumber(), before) << "the state file was not replaced whole";
    std::vector<std::string> files;
    for (auto& entry : std::filesystem::directory_iterator(pathPrefix()))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no set order. The exact list also shows that no temporary file stays
    // behind, and that the save wrote the MIDI map, which the fixture did not.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { "midi-map.plist", "state.plist" }));
    {
        DefaultsFile saved(stateFile());
        EXPECT_EQ(saved.valueForKey("fileNameActive"), DefaultsValue("s2"));
        EXPECT_EQ(saved.valueForKey("tempo"), DefaultsValue(1.25));
        EXPECT_EQ(saved.valueForKey("volume"), DefaultsValue(0.5));
    }
    EXPECT_TRUE(server.waitFor("/nsm/client/gui_is_shown"));
    // The whole list is compared, to show that saving an unchanged session sends neither is_dirty
    // nor is_clean.
    EXPECT_EQ(server.paths(),
        (std::vector<std::string> {
            "/nsm/server/announce", "/reply", "/nsm/client/gui_is_shown", "/reply" }));

    // Stop forgets the current loop: an unsaved change, which the end of the run drops.
    mediaKey("stop");
    EXPECT_TRUE(server.waitFor("/nsm/client/is_dirty")) << log("first.log");
    EXPECT_EQ(first->stop(SIGTERM), 0) << log("first.log");

    // A new server starts its counts from nothing, so the second run's first reply is again number
    // 1.
    NsmServer secondServer(pathPrefix().string(), clientId);
    auto second = start(secondServer, "second.log");
    ASSERT_TRUE(secondServer.waitFor("/reply")) << log("second.log");
    // s2 is back only because the first run ended without writing its unsaved stop.
    EXPECT_EQ(currentLoop(), "s2.mp3\n") << log("second.log");
    mediaKey("stop");
    EXPECT_TRUE(secondServer.waitFor("/nsm/client/is_dirty")) << log("second.log");
    ASSERT_TRUE(save(secondServer, 1)) << log("second.log");
    EXPECT_TRUE(secondServer.waitFor("/nsm/client/is_clean")) << log("second.log");
    DefaultsFile saved(stateFile());
    // With no current loop the save must drop the key; a value left over from the old file would
    // bring s2 back at the next open.
    EXPECT_EQ(saved.valueForKey("fileNameActive"), std::nullopt);
    EXPECT_EQ(saved.valueForKey("tempo"), DefaultsValue(1.25));
    EXPECT_EQ(saved.valueForKey("volume"), DefaultsValue(0.5));
    EXPECT_EQ(second->stop(SIGTERM), 0) << log("second.log");
}

TEST_F(SessionManager, AnEmptyDatagramLeavesTheClientListening)
{
    NsmServer server(pathPrefix().string(), clientId);
    auto tilebeat = start(server, "tilebeat.log");
    ASSERT_TRUE(server.waitFor("/reply")) << log("tilebeat.log");
    // With the old file gone, the one read below can only come from the save after the datagram.
    std::filesystem::remove(stateFile());

    // UDP allows a datagram of no bytes. Reading one returns 0, which on a stream would mean the
    // end of the connection.
    server.sendDatagram("");
    ASSERT_TRUE(save(server, 1)) << log("tilebeat.log");
    DefaultsFile saved(stateFile());
    EXPECT_EQ(saved.valueForKey("fileNameActive"), DefaultsValue("s2"));
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
}

// An id that would split a port's name, or drive a terminal, or is longer than jackd allows (63).
TEST_F(SessionManager, AClientIdThatCannotNameAJackClientIsMadeOneAndSaysSo)
{
    struct Case {
        std::string clientId;
        std::string jackName;
    };
    // JACK divides a full port name at a colon, so both colons in the first id become underscores
    // while its space stays. In the second only the escape byte is replaced, and the third is cut
    // from 401 characters to 63.
    for (const auto& [id, jackName] : std::initializer_list<Case> {
             { "a:b c:out_1", "a_b c_out_1" },
             { "n\x1b[2J", "n_[2J" },
             { std::string(401, 'n'), std::string(63, 'n') },
         }) {
        // The three cases share the same lines, so a failure needs the id to tell which one it
        // was.
        SCOPED_TRACE(id);
        NsmServer server(pathPrefix().string(), id);
        auto tilebeat = start(server, "tilebeat.log");
        auto opened = server.waitFor("/reply");
        ASSERT_TRUE(opened) << log("tilebeat.log");
        EXPECT_EQ(opened->arguments.at(0), OscArgument("/nsm/client/open"));
        // The name is quoted for the shell, as it may hold a space or a bracket.
        EXPECT_EQ(runCommand(std::string(boundedJackTool) + "jack_lsp -c '" + jackName + "'").output,
            jackName + ":out_1\n" + jackName + ":out_2\n" + jackName + ":midi_in\n" + jackName + ":midi_out\n");
        EXPECT_NE(log("tilebeat.log").find("cannot name a JACK client: its client is '" + jackName + "'"),
            std::string::npos)
            << log("tilebeat.log");
        EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
    }
}

TEST_F(SessionManager, TheMidiMapIsRestoredFromTheSessionAndSavedThereNotInTheUsersSettings)
{
    // The session's map plays loop 1 from note 60; the user's own map plays it from note 61.
    std::filesystem::path userMap = directory.path() / "config" / "tilebeat" / "midi-map.plist";
    for (auto [file, note] :
        { std::pair { pathPrefix() / "midi-map.plist", "note 60" }, { userMap, "note 61" } }) {
        DefaultsFile map(file);
        map.setObject(note, "tile 1");
        ASSERT_TRUE(map.synchronize());
    }
    // Taken after the test's own write and before tilebeat starts, so any later difference would
    // be tilebeat's doing.
    auto userMapBefore = std::filesystem::last_write_time(userMap);
    NsmServer server(pathPrefix().string(), clientId);
    auto tilebeat = start(server, "tilebeat.log");
    ASSERT_TRUE(server.waitFor("/reply")) << log("tilebeat.log");
    MidiTestClient pads({ .midiIn = "nTEST:midi_in", .midiOut = "nTEST:midi_out", .audio = "nTEST:out_1" });

    // Note 61 goes first, while s2 is still current. After note 60 has made s1 current, a wrongly
    // mapped 61 would change nothing that can be seen.
    pads.send({ 0x90, 61, 100 });
    // There is no event to wait for when nothing should happen, so the test gives a wrong play
    // half a second to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(currentLoop(), "s2.mp3\n") << "the user's map plays";
    pads.send({ 0x90, 60, 100 });
    EXPECT_TRUE(eventually([&] { return currentLoop() == "s1.mp3\n"; }, std::chrono::seconds(5)))
        << log("tilebeat.log");
    ASSERT_TRUE(save(server, 1)) << log("tilebeat.log");
    EXPECT_EQ(DefaultsFile(pathPrefix() / "midi-map.plist").valueForKey("tile 1"), DefaultsValue("note 60"));
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
    EXPECT_EQ(std::filesystem::last_write_time(userMap), userMapBefore);
}

TEST_F(SessionManager, TheBeatGridsSettingsAreTheSessionsAndAChangeFromMidiIsSavedThere)
{
    {
        // These keys are added to the fixture's save, with "beat" chosen to differ from the "bar"
        // given on the command line below.
        DefaultsFile saved(stateFile());
        saved.setObject("beat", "quantize");
        // Stored as a 64-bit integer, the type the check after the save compares with.
        saved.setObject(std::int64_t(3), "beatsPerBar");
        saved.setObject(true, "legato");
        ASSERT_TRUE(saved.synchronize());
        DefaultsFile map(pathPrefix() / "midi-map.plist");
        map.setObject("control 20", "match tempos");
        ASSERT_TRUE(map.synchronize());
    }
    NsmServer server(pathPrefix().string(), clientId);
    // The quantise given at start wins over the session's, as part of the state the session opens with.
    auto tilebeat = start(server, "tilebeat.log", {}, { "--quantize", "bar" });
    ASSERT_TRUE(server.waitFor("/reply")) << log("tilebeat.log");
    MidiTestClient pads({ .midiIn = "nTEST:midi_in", .midiOut = "nTEST:midi_out", .audio = "nTEST:out_1" });
    // 0xB0 is a control change on the first channel: controller 20 goes to 127, which the map ties
    // to matching tempos.
    pads.send({ 0xB0, 20, 127 });
    EXPECT_TRUE(server.waitFor("/nsm/client/is_dirty")) << log("tilebeat.log");
    // Being dirty is only a report: the file must stay as it was until the server asks for a save.
    EXPECT_FALSE(DefaultsFile(stateFile()).valueForKey("matchTempos")) << "written before the save";
    ASSERT_TRUE(save(server, 1)) << log("tilebeat.log");
    EXPECT_TRUE(server.waitFor("/nsm/client/is_clean")) << log("tilebeat.log");
    DefaultsFile saved(stateFile());
    EXPECT_EQ(saved.valueForKey("matchTempos"), DefaultsValue(true));
    EXPECT_EQ(saved.valueForKey("quantize"), DefaultsValue("bar"));
    EXPECT_EQ(saved.valueForKey("beatsPerBar"), DefaultsValue(std::int64_t(3)));
    EXPECT_EQ(saved.valueForKey("legato"), DefaultsValue(true));

    // Off again is a change from the save.
    pads.send({ 0xB0, 20, 127 });
    // The second is_dirty since the server started. It can be told from the first only by its
    // number.
    EXPECT_TRUE(server.waitFor("/nsm/client/is_dirty", 2)) << log("tilebeat.log");
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "config" / "tilebeat" / "defaults.plist"));
}

TEST_F(SessionManager, TheStateFollowsTheTilesOfTheWatchedFolder)
{
    auto folder = directory.path() / "loops";
    std::filesystem::create_directories(folder);
    // Makes s0.wav, s1.wav and s2.wav. The saved name "s2" has no extension, so it finds its tile
    // in this folder as well.
    for (int loop = 0; loop < 3; ++loop)
        writeSoundFile(folder / ("s" + std::to_string(loop) + ".wav"), sine(440, 44100), SoundFormat::Wav16);
    NsmServer server(pathPrefix().string(), clientId);
    auto tilebeat = start(server, "tilebeat.log", {}, { folder.string() });
    ASSERT_TRUE(server.waitFor("/reply")) << log("tilebeat.log");
    EXPECT_TRUE(eventually([&] { return currentLoop() == "s2.wav\n"; })) << log("tilebeat.log");
    ASSERT_TRUE(save(server, 1)) << log("tilebeat.log");

    // The lit loop's file goes: the session's state and the media keys no longer have a lit loop.
    std::filesystem::remove(folder / "s2.wav");
    EXPECT_TRUE(server.waitFor("/nsm/client/is_dirty")) << log("tilebeat.log");
    // Any other text will do, since playerctl may print an error once there is no title.
    EXPECT_TRUE(eventually([&] { return currentLoop() != "s2.wav\n"; })) << currentLoop();
    // The open and the first save have been answered, so this save waits for the third reply.
    ASSERT_TRUE(save(server, 2)) << log("tilebeat.log");
    EXPECT_TRUE(server.waitFor("/nsm/client/is_clean")) << log("tilebeat.log");
    EXPECT_EQ(DefaultsFile(stateFile()).valueForKey("fileNameActive"), std::nullopt);
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
}

// On an X server, where a window manager would see the window come and go.
TEST_F(SessionManager, ShowsAndHidesTheWindowOnRequestAndHidesItWhenClosed)
{
    // Started first, as tilebeat needs the display's name in its environment.
    XServer display(directory.path() / "xvfb.log");
    NsmServer server(pathPrefix().string(), clientId);
    auto tilebeat = start(server, "tilebeat.log", display.display());
    ASSERT_TRUE(server.waitFor("/nsm/client/gui_is_shown")) << log("tilebeat.log");
    auto window = display.mainWindow();
    ASSERT_TRUE(window);
    // The message and the mapping of the window reach the test by different ways, so the window's
    // state is polled.
    EXPECT_TRUE(eventually([&] { return display.isViewable(*window); }));

    server.send("/nsm/client/hide_optional_gui");
    EXPECT_TRUE(server.waitFor("/nsm/client/gui_is_hidden")) << log("tilebeat.log");
    EXPECT_TRUE(eventually([&] { return !display.isViewable(*window); }));
    server.send("/nsm/client/show_optional_gui");
    // The first gui_is_shown came at the start, so this waits for the second. The same window id
    // is used throughout: hiding must not destroy the window.
    EXPECT_TRUE(server.waitFor("/nsm/client/gui_is_shown", 2)) << log("tilebeat.log");
    EXPECT_TRUE(eventually([&] { return display.isViewable(*window); }));

    // The user's close hides the window: the session, not the user, ends tilebeat.
    display.requestClose(*window);
    EXPECT_TRUE(server.waitFor("/nsm/client/gui_is_hidden", 2)) << log("tilebeat.log");
    EXPECT_TRUE(eventually([&] { return !display.isViewable(*window); }));
    // Checked only after the window has gone, when a close that also quits would have begun to end
    // the process.
    EXPECT_TRUE(tilebeat->isRunning());
    EXPECT_EQ(tilebeat->stop(SIGTERM), 0) << log("tilebeat.log");
}

// A plain TEST, as this run needs neither the fixture's save nor its JACK server and bus.
TEST(SessionManagerAddress, AnAddressThatNamesNoServerIsARunTimeFailure)
{
    auto outcome = runCommand(
        "NSM_URL=nonsense " + std::string(TILEBEAT_BINARY) + " --resources " TILEBEAT_SOURCE_RESOURCES);
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    // Compares the whole output, standard error included, so the message must be the only line
    // printed.
    EXPECT_EQ(outcome.output,
        "tilebeat: NSM_URL 'nonsense' names no session manager that can be reached over UDP\n");
}

} // namespace
