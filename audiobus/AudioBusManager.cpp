/*
 * Brings up audio for launch: `configure` sets and activates the session, then `startAudiobus`
 * creates the controller, gives it the sender port and starts it. `makeSenderPort` takes the
 * port's description from Info.plist and its audio unit from the engine. Controller and port stay
 * in two process-wide slots. Failures end the program through fatalError, while a bundle without
 * Info.plist just yields no new port.
 */
#include "audiobus/AudioBusManager.h"

#include "audiobus/ApiKey.h"
#include "audiobus/FourCharCode.h"
#include "audiobus/InterAppAudioSlots.h"
#include "platform/core/Bundle.h"
#include "platform/core/FatalError.h"
#include "platform/core/PropertyList.h"
#include "platform/sound/AudioGraph.h"
#include "platform/sound/AudioSession.h"

#include <string>

namespace tilebeat {

namespace {

constexpr std::uint32_t remoteGeneratorType = 0x61757267; // "aurg"

// The place users and scripts know the two launch failures by.
constexpr ReportedAt sessionCategoryFailure { "AudioBusManager", 22 };
constexpr ReportedAt sessionActivationFailure { "AudioBusManager", 24 };

// Names the entry by its zero-based index, so the second one is reported as entry 1. It does not
// return, which lets the callers below use what they looked up without another check.
[[noreturn]] void failInEntry(std::size_t index, std::string_view key, std::string_view problem)
{
    fatalError("Info.plist \"AudioComponents\" entry " + std::to_string(index) + ": \"" + std::string(key)
        + "\" " + std::string(problem));
}

// The reference points into `entry`, so it is good only as long as the property list lives.
const std::string& textForKey(const PropertyListDictionary& entry, std::size_t index, std::string_view key)
{
    auto found = entry.find(key);
    if (found == entry.end())
        failInEntry(index, key, "is missing");
    auto* text = found->second.as<std::string>();
    if (!text)
        failInEntry(index, key, "is not a text");
    return *text;
}

std::uint32_t codeForKey(const PropertyListDictionary& entry, std::size_t index, std::string_view key)
{
    // A missing or non-text value has stopped the program by here, so only the length can still be
    // wrong.
    auto& text = textForKey(entry, index, key);
    auto code = parseFourCharCode(text);
    if (!code)
        failInEntry(index, key, "is not a four-character code of 4 bytes");
    return *code;
}

// The entries of "AudioComponents", every one a dictionary; stops the program otherwise.
std::vector<const PropertyListDictionary*> audioComponents(const PropertyListDictionary& information)
{
    auto found = information.find("AudioComponents");
    if (found == information.end())
        fatalError("Info.plist has no \"AudioComponents\"");
    auto* list = found->second.as<PropertyListArray>();
    if (!list)
        fatalError("Info.plist \"AudioComponents\" is not a list");
    // Pointers into `information`, not copies: the caller must keep that dictionary alive while it
    // uses them.
    std::vector<const PropertyListDictionary*> entries;
    for (std::size_t index = 0; index < list->size(); ++index) {
        auto* entry = (*list)[index].as<PropertyListDictionary>();
        if (!entry)
            fatalError(
                "Info.plist \"AudioComponents\" entry " + std::to_string(index) + " is not a dictionary");
        entries.push_back(entry);
    }
    return entries;
}

} // namespace

AudioBusManager& AudioBusManager::shared()
{
    // A function-local static is created once, even when several threads ask at the same time.
    static AudioBusManager instance;
    return instance;
}

void AudioBusManager::configure()
{
    auto& engine = AudioEngine::shared();
    if (auto error
        = engine.setSession(AudioSessionCategory::PlayAndRecord, AudioSessionCategoryOptionMixWithOthers))
        fatalError(error->message, sessionCategoryFailure);
    // The category and this setting are both in place before the session goes active.
    engine.setPlaybackWhileMuted(true);
    if (auto error = AudioSession::shared().setActive(true, 0))
        fatalError(error->message, sessionActivationFailure);
    startAudiobus();
}

void AudioBusManager::startAudiobus()
{
    audiobusController = InterAppAudio::shared().makeController(interAppApiKey());
    if (!audiobusController)
        fatalError("the inter-app audio controller could not be created");
    // The port is null when Info.plist is absent or has no entry of the wanted type, and the
    // controller is started all the same.
    audiobusController->addAudioSenderPort(makeSenderPort());
    audiobusController->setConnectionPanelPosition(0);
    audiobusController->startNetworkCommunications();
}

std::shared_ptr<AudioSenderPort> AudioBusManager::makeSenderPort()
{
    auto path = Bundle::shared().pathForResource("Info", "plist");
    if (!path)
        return senderPort;
    auto information = PropertyListReader::shared().dictionaryWithContentsOfFile(*path);
    if (information.isError())
        fatalError("Info.plist cannot be read: " + information.error().message);

    auto entries = audioComponents(information.value());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Every entry must be well formed, also one whose type is skipped.
        auto& entry = *entries[index];
        auto type = codeForKey(entry, index, "type");
        auto subtype = codeForKey(entry, index, "subtype");
        auto& name = textForKey(entry, index, "name");
        auto manufacturer = codeForKey(entry, index, "manufacturer");
        if (type != remoteGeneratorType)
            continue;

        // Asked for only once an entry needs it, so a list without a matching type does not
        // require an output unit.
        auto* unit = AudioEngine::shared().outputAudioUnit();
        if (!unit)
            fatalError("the audio engine's output has no audio unit to publish");
        AudioComponentDescription description { type, subtype, manufacturer, 0, 0 };
        // A second matching entry replaces the first in the slot, so the last one in the list is
        // what the caller gets.
        senderPort = InterAppAudio::shared().makeSenderPort(name, name, description, *unit);
    }
    return senderPort;
}

} // namespace tilebeat
