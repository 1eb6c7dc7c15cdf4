/*
 * Finds out whether something accepts connections on a Unix stream socket by connecting once and
 * closing again, without sending anything.
 */
#include "platform/linux/UnixSocket.h"

#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tilebeat {

bool unixSocketAnswers(const std::filesystem::path& socketPath)
{
    auto path = socketPath.string();
    sockaddr_un address {};
    // The path must leave room for its terminating zero, which the zeroed address supplies: an
    // array of 108 bytes holds 107 characters.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    bool answers = connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return answers;
}

} // namespace tilebeat
