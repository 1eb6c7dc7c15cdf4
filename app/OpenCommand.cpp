#include "app/OpenCommand.h"

#include "app/AppDelegate.h"
#include "app/ApplicationMain.h"
#include "app/NoDisplay.h"
#include "platform/audio/AudioOutputs.h"
#include "platform/audio/GraphEngine.h"
#include "platform/core/InProcessNotificationCenter.h"
#include "platform/jack/JackClient.h"
#include "platform/jack/JackInterAppAudio.h"
#include "platform/linux/DefaultsFile.h"
#include "platform/linux/LinuxAudioSession.h"
#include "platform/linux/PropertyListFileReader.h"
#include "platform/linux/TrackingUnavailable.h"

#include <cstdlib>
#include <iostream>

namespace tilebeat {

namespace {

constexpr int unavailableOutputStatus = 2;

} // namespace

int openApplication(const char* programName, ResourceDirectory& resources, const CommandLine& commandLine)
{
    if (!displayIsNamed()) {
        std::cerr << noDisplayMessage << "\n";
        return noDisplayStatus;
    }
    // The output's threads post notifications from the moment it is open (a JACK server that goes away
    // interrupts the session), so the centre is there before them.
    InProcessNotificationCenter notificationCenter;
    NotificationCenter::install(&notificationCenter);
    auto output = openAudioOutput(commandLine.audioOutput);
    if (output.isError()) {
        std::cerr << "tilebeat: " << output.error().message << "\n";
        return unavailableOutputStatus;
    }

    // The application loop ends the process without returning, so these live until the process ends:
    // nothing is torn down at termination.
    Bundle::install(&resources);
    DefaultsFile defaults(DefaultsFile::standardLocation());
    UserDefaults::install(&defaults);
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
    JackClient::the();
    std::atexit([] { JackClient::the().close(); });

    AppDelegate delegate;
    applicationMain(programName, delegate, resources.directory());
}

} // namespace tilebeat
