#pragma once

#include <QString>
#include <optional>

namespace tilebeat {

// The name in a cache of what is made from the file at `path`: a hash of the file's content, size,
// modification time and name, and of `madeWith` (how it is made), with `extension`. A file written
// again gets another name. None when the file cannot be read. Called on any thread.
std::optional<QString> fileCacheName(const QString& path, const QString& madeWith, const QString& extension);

} // namespace tilebeat
