/*
 * Compares the client's change count with the last one told and calls back once for each step
 * between: 4 seen and 7 counted make three calls. Changes counted before the thread's first look
 * are not told.
 */
#include "platform/jack/JackTransportWatcher.h"

#include "platform/jack/JackClient.h"

#include <chrono>

namespace tilebeat {

namespace {

constexpr auto lookInterval = std::chrono::milliseconds(10);

} // namespace

JackTransportWatcher::JackTransportWatcher(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
    , m_thread([this](std::stop_token stop) { watch(std::move(stop)); })
{
}

JackTransportWatcher::~JackTransportWatcher()
{
    m_thread.request_stop();
    m_thread.join();
}

void JackTransportWatcher::watch(std::stop_token stop)
{
    auto& client = JackClient::the();
    auto seen = client.transportChanges();
    std::unique_lock lock(m_lock);
    // The predicate is never true, so only the interval or a stop request ends the wait.
    while (!m_wakeUp.wait_for(lock, stop, lookInterval, [] { return false; }) && !stop.stop_requested()) {
        for (auto changes = client.transportChanges(); seen != changes; ++seen)
            m_onChange();
    }
}

} // namespace tilebeat
