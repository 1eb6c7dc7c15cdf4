#pragma once

// The fuzzer's input as a file, for readers that take a path: an anonymous file in memory, named
// through /proc.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size)
        : m_descriptor(memfd_create("fuzz-input", 0))
    {
        for (std::size_t written = 0; written < size;) {
            auto count = write(m_descriptor, data + written, size - written);
            if (count <= 0)
                break;
            written += static_cast<std::size_t>(count);
        }
    }
    ~InputFile() { close(m_descriptor); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(m_descriptor); }

private:
    int m_descriptor;
};
