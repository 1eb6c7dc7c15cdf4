#include "platform/core/KeyValueObserving.h"

namespace tilebeat {

void KeyValueObserver::observeValueForKeyPath(std::string_view, const void*, void*)
{
}

void KeyValueObservable::addObserver(KeyValueObserver& observer, std::string keyPath, void* context)
{
    m_observations.push_back({ &observer, std::move(keyPath), context });
}

void KeyValueObservable::didChangeValueForKey(std::string_view keyPath)
{
    // An observer may add observations while it is told; index so that the list may grow meanwhile.
    for (std::size_t index = 0; index < m_observations.size(); ++index) {
        auto observation = m_observations[index];
        if (observation.keyPath == keyPath)
            observation.observer->observeValueForKeyPath(keyPath, this, observation.context);
    }
}

} // namespace tilebeat
