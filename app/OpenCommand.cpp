#include "app/OpenCommand.h"

#include "app/AppDelegate.h"
#include "app/ApplicationMain.h"
#include "app/ExitStatus.h"
#include "controls/SessionManagerClient.h"
#include "loops/AudioViewModel.h"
#include "platform/audio/engine/GraphEngine.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/core/Log.h"
#include "platform/jack/JackClient.h"
#include "platform/jack/JackClientName.h"
#include "platform/jack/JackInterAppAudio.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/TrackingUnavailable.h"
#include "platform/outputs/AudioOutputs.h"
#include "platform/outputs/DeviceOutput.h"
#include "platform/qt/application/NoDisplay.h"
#include "platform/qt/application/TerminationSignals.h"
#include "platform/settings/DefaultsFile.h"
#include "platform/settings/InstanceLock.h"
#include "platform/settings/PropertyListFileReader.h"
#include "platform/settings/SessionDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace tilebeat {

int openApplication(const char* programName, ResourceDirectory& resources, const CommandLine& commandLine)
{
    // While no other thread reads the environment.
    DeviceOutput::describeStreams();
    // A quit asked for while tilebeat starts is a normal quit too, once the application loop runs.
    TerminationSignals::holdUntilHandled();
    std::error_code folderError;
    // The window's layout comes with the resources: a folder of loops given there by mistake has none.
    if (!std::filesystem::is_regular_file(resources.directory() / "Main.ui", folderError)) {
        logError("resources directory '" + resources.directory().string()
            + "' holds no layout (Main.ui): give a folder of your own loops as FOLDER, without --resources");
        return RunTimeFailure;
    }
    if (commandLine.loopFolder && !std::filesystem::is_directory(*commandLine.loopFolder, folderError)) {
        logError("loop folder '" + *commandLine.loopFolder + "' is not a folder");
        return RunTimeFailure;
    }
    // Inside a session manager's session, the session names the output's client and connects its ports.
    OutputClient outputClient { .connection = commandLine.outputConnection };
    std::unique_ptr<SessionManagerClient> sessionManager;
    if (auto* serverUrl = std::getenv("NSM_URL")) {
        auto joined = SessionManagerClient::join(serverUrl, programName);
        if (joined.isError()) {
            logError(joined.error().message);
            return RunTimeFailure;
        }
        sessionManager = std::move(joined.value());
        // The name must be one JACK takes, and one that keeps the ports' names plain.
        auto& clientId = sessionManager->clientId();
        auto name = jackClientName(clientId);
        if (name != clientId)
            logError("the session's client id '" + clientId + "' cannot name a JACK client: its client is '"
                + name + "'");
        outputClient = { .name = name, .connection = OutputConnection::None };
    }
    if (!displayIsNamed()) {
        std::cerr << noDisplayMessage << "\n";
        return noDisplayStatus;
    }
    // The output's threads post notifications from the moment it is open (a JACK server that goes away
    // interrupts the session), so the centre is there before them.
    InProcessNotificationCenter notificationCenter;
    NotificationCenter::install(&notificationCenter);
    auto output = openAudioOutput(commandLine.audioOutput, outputClient);
    if (output.isError()) {
        logError(output.error().message);
        if (sessionManager)
            sessionManager->refuseOpen(output.error());
        return RunTimeFailure;
    }

    // The application loop ends the process without returning, so these live until the process ends:
    // nothing is torn down at termination.
    Bundle::install(&resources);
    std::unique_ptr<UserDefaults> userDefaults, userMidiMap;
    // A session keeps its settings in its own state. Outside one, a second tilebeat beside the first
    // reads the user's settings as they are but keeps its changes to itself, as a session keeps what
    // is not saved, so that it never overwrites what the first one saves.
    std::optional<InstanceLock> instanceLock;
    if (!sessionManager) {
        auto folder = DefaultsFile::configurationDirectory();
        if (instanceLock.emplace(folder).isHeld()) {
            userDefaults = std::make_unique<DefaultsFile>(DefaultsFile::standardLocation());
            userMidiMap = std::make_unique<DefaultsFile>(folder / "midi-map.plist");
        } else {
            std::cerr << "tilebeat: another tilebeat is running with the settings in " << folder.string()
                      << ": this one will not save its loop folder, last loop or MIDI map\n";
            userDefaults = std::make_unique<SessionDefaults>(DefaultsFile::standardLocation());
            userMidiMap = std::make_unique<SessionDefaults>(folder / "midi-map.plist");
        }
    }
    UserDefaults::install(sessionManager ? &sessionManager->defaults() : userDefaults.get());
    // A folder, or resources, given at start win over the remembered folder: a folder is remembered for
    // the next start too, until another folder or the bundle's loops are chosen; resources choose their
    // bundle's loops.
    if (commandLine.loopFolder || commandLine.resourcesDirectory) {
        auto& defaults = UserDefaults::shared();
        if (commandLine.loopFolder)
            defaults.setObject(std::filesystem::absolute(*commandLine.loopFolder).lexically_normal().string(),
                AudioViewModel::loopFolderKey);
        else
            defaults.setURL(std::nullopt, AudioViewModel::loopFolderKey);
        defaults.synchronize();
    }
    // So is the quantise setting, which the window shows and keeps from then on.
    if (commandLine.quantize) {
        auto& defaults = UserDefaults::shared();
        defaults.setObject(std::string(quantizeName(*commandLine.quantize)), GridSettings::quantizeKey);
        defaults.synchronize();
    }
    PropertyListFileReader propertyLists;
    PropertyListReader::install(&propertyLists);
    LinuxAudioSession session;
    AudioSession::install(&session);
    GraphEngine engine(session, std::move(output.value()));
    AudioEngine::install(&engine);
    JackInterAppAudio interAppAudio;
    InterAppAudio::install(&interAppAudio);
    TrackingUnavailable tracking;
    TrackingAuthorization::install(&tracking);

    // The JACK client leaves with the process rather than vanishing: a client that disappears unannounced
    // stalls the server's graph until the server notices. The client exists before the handler is
    // registered, so that it is destroyed only after the handler ran.
    JackClient::shared();
    std::atexit([] { JackClient::shared().close(); });

    AppDelegate delegate;
    applicationMain(programName, delegate, resources.directory(), sessionManager.get(),
        sessionManager ? sessionManager->midiMap() : *userMidiMap);
}

} // namespace tilebeat
