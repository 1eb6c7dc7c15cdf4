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

namespace {

void startStoppedEngine()
{
    auto& engine = AudioEngine::shared();
    // A start that fails is dropped (the output is not back yet): the next return tries again.
    if (!engine.isRunning())
        engine.start();
}

} // namespace

void AppDelegate::applicationWillEnterForeground()
{
    startStoppedEngine();
}

void AppDelegate::applicationDidBecomeActive()
{
    // An output that came back while the window was shown but not focused (beside another application,
    // as on a desktop) left the engine stopped without background audio.
    startStoppedEngine();
}

void AppDelegate::applicationWillTerminate()
{
    auto& defaults = UserDefaults::shared();
    defaults.setURL(std::nullopt, AudioViewModel::activeLoopKey);
    defaults.synchronize();
}

} // namespace tilebeat
