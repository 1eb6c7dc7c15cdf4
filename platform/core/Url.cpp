/*
 * Cuts a path after its last slash: "/a/b.wav" gives "b.wav", "/a/" an empty name.
 */
#include "platform/core/Url.h"

namespace tilebeat {

std::string Url::lastPathComponent() const
{
    auto slash = m_path.find_last_of('/');
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

} // namespace tilebeat
