#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tilebeat {

// Receives the changes of the properties it observes.
class KeyValueObserver {
public:
    virtual ~KeyValueObserver() = default;

    // Called after `keyPath` of `object` changed. `context` is the pointer given when the observation
    // was added, so that an observer tells its own observations from those of a base class. An
    // override passes observations it does not recognise on to this implementation, which ignores them.
    virtual void observeValueForKeyPath(std::string_view keyPath, const void* object, void* context);
};

// An object whose properties can be observed by key path. Observations are never removed: an observer
// must outlive the object it observes. Observers are told on the thread that made the change; each
// observable says which thread that is.
class KeyValueObservable {
public:
    virtual ~KeyValueObservable() = default;

    void addObserver(KeyValueObserver& observer, std::string keyPath, void* context);

protected:
    // Tells every observer of `keyPath`, in the order they were added.
    void didChangeValueForKey(std::string_view keyPath);

private:
    struct Observation {
        KeyValueObserver* observer;
        std::string keyPath;
        void* context;
    };
    std::vector<Observation> m_observations;
};

} // namespace tilebeat
