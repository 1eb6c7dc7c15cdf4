#pragma once

namespace tilebeat {

// What the application loop tells the application about its life. Every call is made on the main
// thread, by the loop.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // Once, after the loop started and before any screen loads. The loop loads the main screen only
    // after this returned true.
    virtual bool didFinishLaunchingWithOptions() = 0;
    // The application comes back from the background.
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidBecomeActive() = 0;
    // Once, before the process ends normally.
    virtual void applicationWillTerminate() = 0;
};

} // namespace tilebeat
