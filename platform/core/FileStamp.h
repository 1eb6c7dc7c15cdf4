#pragma once

#include <cstdint>
#include <string>

namespace tilebeat {

// When a file was last written, and how long it is: a file whose stamp is the same is unchanged.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t modified = 0;

    // False for the stamp of a file that could not be read, which matches no file's.
    bool isKnown() const { return size >= 0; }
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp now, or the unknown stamp.
FileStamp stampOf(const std::string& path);

} // namespace tilebeat
