/*
 * Opens and closes the process's JACK clients under one lock, and each call first closes the
 * client retired by a shutdown callback, if there is one. Retiring takes no lock: it leaves the
 * client and the time in two atomics for the next caller.
 */
#include "platform/jack/JackLibrary.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace tilebeat {

namespace {

std::mutex& clientsLock()
{
    static std::mutex lock;
    return lock;
}

void ignoreMessage(const char*)
{
}

std::atomic<jack_client_t*> retiredClient = nullptr;
std::atomic<std::chrono::steady_clock::rep> retiredAt = 0;

// libjack's own threads go on handling the shutdown after the callback: a close made meanwhile can wait
// for one of them for good.
constexpr auto shutdownHandlingTime = std::chrono::milliseconds(300);

void closeRetiredClientWhileLocked()
{
    // The exchange empties the slot, so a retired client is closed only once.
    auto* client = retiredClient.exchange(nullptr);
    if (!client)
        return;
    std::chrono::steady_clock::time_point retired(std::chrono::steady_clock::duration(retiredAt.load()));
    // A client retired at 1000 ms and taken out at 1120 ms is closed at 1300 ms; one taken out
    // later than that is closed without a wait.
    std::this_thread::sleep_until(retired + shutdownHandlingTime);
    jack_client_close(client);
}

} // namespace

void retireJackClient(jack_client_t* client) noexcept
{
    // Stored before the client, so that whoever takes the client out also sees its time.
    retiredAt = std::chrono::steady_clock::now().time_since_epoch().count();
    retiredClient = client;
}

void closeRetiredJackClient()
{
    std::lock_guard guard(clientsLock());
    closeRetiredClientWhileLocked();
}

jack_client_t* openJackClient(const char* name, const char* serverName)
{
    std::lock_guard guard(clientsLock());
    closeRetiredClientWhileLocked();
    jack_set_error_function(ignoreMessage);
    jack_set_info_function(ignoreMessage);
    jack_status_t status {};
    if (serverName)
        return jack_client_open(
            name, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, serverName);
    return jack_client_open(name, JackNoStartServer, &status);
}

void closeJackClient(jack_client_t* client)
{
    std::lock_guard guard(clientsLock());
    closeRetiredClientWhileLocked();
    jack_client_close(client);
}

} // namespace tilebeat
