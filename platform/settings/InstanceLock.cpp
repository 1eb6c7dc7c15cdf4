/*
 * Takes an exclusive flock on a file in the folder, without waiting, and keeps the descriptor open
 * for the object's life, because closing it gives up the lock.
 */
#include "platform/settings/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tilebeat {

InstanceLock::InstanceLock(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    m_descriptor = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_descriptor < 0)
        return;
    int locked;
    do
        locked = flock(m_descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    // EWOULDBLOCK alone means another holder.
    m_held = locked == 0 || errno != EWOULDBLOCK;
}

InstanceLock::~InstanceLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace tilebeat
