#pragma once

#include "platform/sound/InterAppAudio.h"

#include <memory>

namespace tilebeat {

// Sets up, at launch, the audio session and the inter-app audio sender: the controller in
// `audiobusController` and the port in `senderPort`. Main thread only.
class AudioBusManager {
public:
    // The one instance; the first call creates it.
    static AudioBusManager& shared();

    AudioBusManager(const AudioBusManager&) = delete;
    AudioBusManager& operator=(const AudioBusManager&) = delete;

    // Run once, by launch: the session in category play-and-record mixed with others, kept playing
    // while muted, activated, then startAudiobus(). Every failure stops the program.
    void configure();
    // Creates the controller, hands it the sender port (or none), places its panel and starts it.
    void startAudiobus();
    // Builds a port for every "aurg" entry of Info.plist's "AudioComponents", keeping the last one in
    // `senderPort`, and returns what `senderPort` holds. A malformed entry stops the program.
    std::shared_ptr<AudioSenderPort> makeSenderPort();

private:
    AudioBusManager() = default;
};

} // namespace tilebeat
