#include "app/AppDelegate.h"

#include "audiobus/AudioBusManager.h"
#include "loops/AudioViewModel.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioGraph.h"

namespace tilebeat {

bool AppDelegate::didFinishLaunchingWithOptions()
{
    // Every failure of the set-up stops the program, so launch never reports failure.
    AudioBusManager::shared().configure();
    return true;
}

void AppDelegate::applicationWillEnterForeground()
{
    auto& engine = AudioEngine::shared();
    // A start that fails is dropped: the next return to the foreground tries again.
    if (!engine.isRunning())
        engine.start();
}

void AppDelegate::applicationDidBecomeActive()
{
}

void AppDelegate::applicationWillTerminate()
{
    auto& defaults = UserDefaults::shared();
    defaults.setURL(std::nullopt, AudioViewModel::activeLoopKey);
    defaults.synchronize();
}

} // namespace tilebeat
