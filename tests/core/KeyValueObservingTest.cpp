/*
 * Registers observers for keys of one observable, reports a change of one key and reads back who
 * was told, in what order and with which context. Both observers write to one shared list, which
 * is what makes their relative order visible.
 */
#include "platform/core/KeyValueObserving.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

struct Observable final : KeyValueObservable {
    using KeyValueObservable::didChangeValueForKey;
};

struct Observer final : KeyValueObserver {
    explicit Observer(std::string observerName)
        : name(std::move(observerName))
    {
    }
    void observeValueForKeyPath(std::string_view keyPath, const void* object, void* context) override
    {
        // The address of the observer's own token marks its own registrations; a context with any
        // other address is reported as "other".
        told->push_back(name + " " + std::string(keyPath) + (context == &token ? " own" : " other"));
        lastObject = object;
    }

    std::string name;
    std::vector<std::string>* told = nullptr;
    const void* lastObject = nullptr;
    int token = 0;
};

TEST(KeyValueObserving, TellsTheObserversOfTheChangedKeyInOrderWithTheirContexts)
{
    std::vector<std::string> told;
    Observable observable;
    Observer first("first");
    Observer second("second");
    first.told = second.told = &told;
    int foreignToken = 0;
    observable.addObserver(second, "connected", &second.token);
    observable.addObserver(first, "connected", &first.token);
    // The same observer and key with a second context is a separate registration, so one change
    // tells this observer twice.
    observable.addObserver(first, "connected", &foreignToken);
    observable.addObserver(first, "state", &first.token);

    observable.didChangeValueForKey("connected");
    EXPECT_THAT(told, ElementsAre("second connected own", "first connected own", "first connected other"));
    EXPECT_EQ(first.lastObject, &observable);
}

} // namespace
