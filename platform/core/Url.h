#pragma once

#include <string>

namespace tilebeat {

// The address of a file: an absolute path.
class Url {
public:
    explicit Url(std::string path)
        : m_path(std::move(path))
    {
    }

    const std::string& path() const { return m_path; }
    // The file name with its extension: the text after the last "/".
    std::string lastPathComponent() const;

    bool operator==(const Url&) const = default;

private:
    std::string m_path;
};

} // namespace tilebeat
