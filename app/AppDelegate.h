#pragma once

#include "platform/ui/ApplicationDelegate.h"

namespace tilebeat {

// The application's answers to the lifecycle events: launch prepares the audio session and the
// inter-app audio sender, return to the foreground and becoming active restart a stopped audio engine,
// termination forgets the remembered loop. It creates no screen and no loop engine.
class AppDelegate final : public ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions() override;
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;
};

} // namespace tilebeat
