/*
 * Runs the inter-app audio set-up against the fakes and checks what it leaves in the session, the
 * slots and the controller. Control passes from the session's category to its activation, then to
 * the controller, the ports made from the Info.plist entries, and the start. The death tests run
 * `configure()` in a child process, so what it does there never reaches the fixture, and several
 * failing cases can follow one another in one test.
 */
#include "audiobus/AudioBusManager.h"

#include "audiobus/ApiKey.h"
#include "tests/audiobus/AudioBusFixture.h"

#include <functional>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

class AudioBusManagerTest : public AudioBusFixture {
protected:
    void configure() { AudioBusManager::shared().configure(); }
    // Dereferences the fake's controller, so it is for use after a `configure()` that got as far
    // as making one.
    FakeInterAppAudioController& controller() { return *interAppAudio.controller; }
};

using AudioBusManagerDeathTest = AudioBusManagerTest;

TEST_F(AudioBusManagerTest, SharedIsOneInstance)
{
    EXPECT_EQ(&AudioBusManager::shared(), &AudioBusManager::shared());
}

// A single well-formed entry takes the whole path. The recorded calls are compared as complete
// ordered lists, so an extra or repeated call fails the test too.
TEST_F(AudioBusManagerTest, ConfigureSetsUpTheSessionThenStartsTheControllerWithThePort)
{
    setAudioComponents({ PropertyListArray { { entry("aurg", "tlbt", "tilebeat", "Tlbt") } } });
    configure();

    EXPECT_THAT(platform.engine.sessions,
        ElementsAre(std::pair {
            AudioSessionCategory::PlayAndRecord, unsigned(AudioSessionCategoryOptionMixWithOthers) }));
    EXPECT_TRUE(platform.engine.playbackWhileMuted);
    EXPECT_THAT(session.calls, ElementsAre("activate options 0"));

    EXPECT_THAT(interAppAudio.apiKeys, ElementsAre(std::string(interAppApiKey())));
    // Asserted rather than expected, because the checks after it go through the controller.
    ASSERT_EQ(audiobusController, interAppAudio.controller);
    EXPECT_THAT(controller().calls, ElementsAre("add port tilebeat", "panel 0", "start"));

    ASSERT_EQ(interAppAudio.madePorts.size(), 1u);
    auto& port = *interAppAudio.madePorts[0];
    // The slot, the fake's record and the controller must all hold the same port object, not equal
    // ones.
    EXPECT_EQ(senderPort, interAppAudio.madePorts[0]);
    EXPECT_EQ(controller().ports[0], senderPort);
    EXPECT_EQ(port.name, "tilebeat");
    EXPECT_EQ(port.title, "tilebeat");
    // Each four-character text becomes one number with its first character in the highest byte:
    // "aurg" is 61 75 72 67 in hexadecimal, giving 0x61757267. Case counts, so "tlbt" and "Tlbt"
    // differ in that byte, 0x74 against 0x54. Flags and mask stay 0.
    EXPECT_EQ(port.description, (AudioComponentDescription { 0x61757267, 0x746C6274, 0x546C6274, 0, 0 }));
    EXPECT_EQ(port.unit, &platform.engine.outputUnit);
}

TEST_F(AudioBusManagerTest, TheLastAurgEntryIsThePortTheControllerReceives)
{
    setAudioComponents({ PropertyListArray {
        { entry("aurg", "one1", "first", "make") },
        { entry("aufx", "skip", "effect", "make") },
        { entry("aurg", "two2", "second", "make") },
    } });
    configure();

    // Both "aurg" entries make a port and the "aufx" one between them makes none, hence two ports
    // from three entries. The later port replaces the earlier in the slot, and the controller is
    // given a port just once, after the list has been gone through.
    ASSERT_EQ(interAppAudio.madePorts.size(), 2u);
    EXPECT_EQ(senderPort, interAppAudio.madePorts[1]);
    EXPECT_THAT(controller().calls, ElementsAre("add port second", "panel 0", "start"));
}

TEST_F(AudioBusManagerTest, WithoutAPortTheControllerIsStillStarted)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    for (auto& [name, arrange] : std::initializer_list<Case> {
             { "no Info.plist", [] {} },
             { "an empty list", [this] { setAudioComponents({ PropertyListArray {} }); } },
             // Type codes are compared exactly.
             { "only an AURG entry",
                 [this] {
                     setAudioComponents(
                         { PropertyListArray { { entry("AURG", "tlbt", "tilebeat", "Tlbt") } } });
                 } },
         }) {
        SCOPED_TRACE(name);
        // The cases share one fixture, so the slots, path and file of the case before are removed
        // first. Otherwise a controller left in the slot could stand in for the one this case must
        // make.
        clearSlots();
        platform.bundle.paths.clear();
        propertyLists.files.clear();
        arrange();
        configure();
        // The list of made ports is not emptied between cases, so this also covers the cases
        // before.
        EXPECT_TRUE(interAppAudio.madePorts.empty());
        EXPECT_FALSE(senderPort);
        EXPECT_EQ(audiobusController, interAppAudio.controller);
        // The controller is still asked to add a port, but is handed none.
        EXPECT_THAT(controller().calls, ElementsAre("add no port", "panel 0", "start"));
    }
}

TEST_F(AudioBusManagerDeathTest, AMalformedEntryStopsTheProgramWhateverItsType)
{
    auto withEntry = [](PropertyListDictionary changed) {
        return PropertyListValue { PropertyListArray { { changed } } };
    };
    auto without = [](const char* key) {
        auto changed = entry("aurg", "tlbt", "tilebeat", "Tlbt");
        changed.erase(key);
        return changed;
    };
    // Starts from an "aufx" entry, which makes no port, so a failure here shows that an entry's
    // fields are checked before its type decides whether it is used.
    auto replacing = [](const char* key, PropertyListValue value) {
        auto changed = entry("aufx", "tlbt", "tilebeat", "Tlbt");
        changed[key] = std::move(value);
        return changed;
    };
    struct Case {
        // The whole top level of the Info.plist, so that a case can also leave out the list or
        // give it the wrong kind of value.
        PropertyListDictionary information;
        // A regular expression that has to match somewhere in what the dying process writes to its
        // error output. Entries are counted from 0, so the text after one good entry is reported
        // as entry 1.
        const char* message;
    };
    for (auto& [information, message] : std::initializer_list<Case> {
             { {}, "Info.plist has no \"AudioComponents\"" },
             { { { "AudioComponents", text("aurg") } }, "\"AudioComponents\" is not a list" },
             { { { "AudioComponents",
                   { PropertyListArray { { entry("aurg", "tlbt", "tilebeat", "Tlbt") }, text("x") } } } },
                 "\"AudioComponents\" entry 1 is not a dictionary" },
             { { { "AudioComponents", withEntry(without("type")) } }, "entry 0: \"type\" is missing" },
             { { { "AudioComponents", withEntry(without("subtype")) } }, "entry 0: \"subtype\" is missing" },
             { { { "AudioComponents", withEntry(without("name")) } }, "entry 0: \"name\" is missing" },
             { { { "AudioComponents", withEntry(without("manufacturer")) } },
                 "entry 0: \"manufacturer\" is missing" },
             { { { "AudioComponents", withEntry(replacing("type", { std::int64_t { 1635087719 } })) } },
                 "entry 0: \"type\" is not a text" },
             { { { "AudioComponents", withEntry(replacing("name", { true })) } },
                 "entry 0: \"name\" is not a text" },
             // The entry would be skipped for its type, but it is read in full first.
             { { { "AudioComponents", withEntry(replacing("subtype", text("abc"))) } },
                 "entry 0: \"subtype\" is not a four-character code" },
             { { { "AudioComponents", withEntry(replacing("manufacturer", text("Tlbts"))) } },
                 "entry 0: \"manufacturer\" is not a four-character code" },
         }) {
        setInformation(information);
        EXPECT_DEATH(configure(), message);
    }
}

TEST_F(AudioBusManagerDeathTest, AnInfoPlistThatCannotBeReadStopsTheProgramNamingTheProblem)
{
    // Sets the path without a file behind it, so the bundle finds the Info.plist but the reader
    // fails. This is fatal, whereas a bundle with no Info.plist at all just starts without a port.
    platform.bundle.paths["Info.plist"] = "/bundle/Info.plist";
    EXPECT_DEATH(configure(), "Fatal error: Info.plist cannot be read: /bundle/Info.plist: No such file");
}

TEST_F(AudioBusManagerDeathTest, ASkippedEntryBeforeTheAurgEntryStillStopsTheProgram)
{
    // The good second entry does not make up for the first, whose "abc" is one character short.
    // The index in the report counts the skipped types as well.
    setAudioComponents({ PropertyListArray {
        { entry("aufx", "abc", "effect", "make") },
        { entry("aurg", "tlbt", "tilebeat", "Tlbt") },
    } });
    EXPECT_DEATH(configure(), "entry 0: \"subtype\" is not a four-character code");
}

TEST_F(AudioBusManagerDeathTest, AControllerThatCannotBeMadeStopsTheProgramBeforeAnyPort)
{
    // With an "aurg" entry there is a port to build, which the check on the order depends on.
    setAudioComponents({ PropertyListArray { { entry("aurg", "tlbt", "tilebeat", "Tlbt") } } });
    interAppAudio.controllerCreationFails = true;
    // Were the port built first, its output unit would be missing and the report would name it.
    platform.engine.outputUnitMissing = true;
    EXPECT_DEATH(configure(), "inter-app audio controller could not be created");
}

TEST_F(AudioBusManagerDeathTest, AnEngineOutputWithoutAnAudioUnitStopsTheProgram)
{
    // The output unit is needed when a port is built, so an "aurg" entry must be present for the
    // failure to be reached.
    setAudioComponents({ PropertyListArray { { entry("aurg", "tlbt", "tilebeat", "Tlbt") } } });
    platform.engine.outputUnitMissing = true;
    EXPECT_DEATH(configure(), "output has no audio unit");
}

TEST_F(AudioBusManagerDeathTest, SessionFailuresStopTheProgramAtTheirFixedLines)
{
    // Were the inter-app audio set-up to run, its controller would fail with another report.
    interAppAudio.controllerCreationFails = true;

    // The anchors at both ends make the report the whole error output, including the file name and
    // number it carries, so a change to either fails the test.
    platform.engine.sessionError = Error { "category refused" };
    EXPECT_DEATH(configure(), "^Fatal error: category refused: file AudioBusManager, line 22\n$");

    // The category is set before the session is activated, so its error has to be cleared or it
    // would stop the program first and hide the activation error.
    platform.engine.sessionError.reset();
    session.activationError = Error { "activation refused" };
    EXPECT_DEATH(configure(), "^Fatal error: activation refused: file AudioBusManager, line 24\n$");
}

} // namespace
