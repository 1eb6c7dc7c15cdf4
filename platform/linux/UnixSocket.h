#pragma once

#include <filesystem>

namespace tilebeat {

// Whether a server listens on the Unix socket at `path`: cheap enough to ask every few tenths of a
// second while a sound server is away.
bool unixSocketAnswers(const std::filesystem::path&);

} // namespace tilebeat
