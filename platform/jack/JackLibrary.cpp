#include "platform/jack/JackLibrary.h"

#include <mutex>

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

} // namespace

jack_client_t* openJackClient(const char* name, const char* serverName)
{
    std::lock_guard guard(clientsLock());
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
    jack_client_close(client);
}

} // namespace tilebeat
