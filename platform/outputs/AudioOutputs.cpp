/*
 * Opens the audio output that is asked for, or finds one, and logs to standard error which it is
 * and why. An explicit choice is tried alone and its error goes back to the caller. The automatic
 * choice tries JACK, PipeWire and the device in turn and ends with a silent output, so it returns
 * no error.
 */
#include "platform/outputs/AudioOutputs.h"

#include "platform/core/EscapedText.h"
#include "platform/jack/JackClient.h"
#include "platform/jack/JackOutput.h"
#include "platform/outputs/DeviceOutput.h"
#include "platform/outputs/NullOutput.h"
#include "platform/pipewire/PipeWireOutput.h"

#include <cstdlib>
#include <iostream>

namespace tilebeat {

namespace {

void logOutput(const OutputDriver& output, const std::string& reason)
{
    // The JACK server's name comes from the environment: it is shown as a file name is.
    std::cerr << "tilebeat: audio output: " << escapedControlCharacters(output.name() + ", " + reason)
              << std::endl;
}

std::string jackServerName()
{
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    // A variable that is set but empty counts as unset.
    return name && *name ? name : "default";
}

} // namespace

ErrorOr<std::unique_ptr<OutputDriver>> openAudioOutput(AudioOutputChoice choice, const OutputClient& client)
{
    // The JACK client serves the inter-app audio service too, whichever output plays.
    JackClient::shared().setName(client.name);
    JackClient::shared().setOutputConnection(client.connection);
    switch (choice) {
    case AudioOutputChoice::Jack:
    case AudioOutputChoice::PipeWire:
    case AudioOutputChoice::Device: {
        auto output = choice == AudioOutputChoice::Jack ? JackOutput::open()
            : choice == AudioOutputChoice::PipeWire     ? PipeWireOutput::open(client)
                                                        : DeviceOutput::open();
        // Only an output that opened is logged; a failure is returned as it is, with no other
        // output tried.
        if (!output.isError())
            logOutput(*output.value(), "as asked");
        return output;
    }
    case AudioOutputChoice::Null: {
        std::unique_ptr<OutputDriver> output = std::make_unique<NullOutput>();
        logOutput(*output, "as asked");
        return output;
    }
    // The only case that leaves the switch; the others return from within it.
    case AudioOutputChoice::Automatic:
        break;
    }

    auto jack = JackOutput::open();
    if (!jack.isError()) {
        // With JACK_DEFAULT_SERVER set to `studio`, the reason reads: as the JACK server "studio"
        // runs.
        logOutput(*jack.value(), "as the JACK server \"" + jackServerName() + "\" runs");
        return jack;
    }
    auto pipeWire = PipeWireOutput::open(client);
    if (!pipeWire.isError()) {
        logOutput(*pipeWire.value(), "as no JACK server runs and the PipeWire daemon does");
        return pipeWire;
    }
    auto device = DeviceOutput::open();
    if (!device.isError()) {
        logOutput(*device.value(), "as no JACK server or PipeWire daemon runs");
        return device;
    }
    std::unique_ptr<OutputDriver> silent = std::make_unique<NullOutput>();
    // The device's error is the last one met and ends the logged reason; those of JACK and
    // PipeWire are not shown.
    logOutput(*silent, "silent, as no JACK server or PipeWire daemon runs and " + device.error().message);
    return silent;
}

} // namespace tilebeat
