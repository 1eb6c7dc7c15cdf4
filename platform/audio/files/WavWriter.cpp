/*
 * Streams float samples behind a provisional header, then writes the header again once the length
 * is known. The constructor only inspects the target and picks a delivery, `open` may still change
 * it when the target cannot seek, and `finish` carries it out. The calls go `open`, any number of
 * `write`, then `finish`, and each gives an error or nothing. The descriptors and the temporary
 * name belong to the writer, whose destructor cleans up after a failure at any step.
 */
#include "platform/audio/files/WavWriter.h"

#include "platform/audio/files/WavHeader.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tilebeat {

namespace {

// Writes all of `bytes` at the descriptor's position, or at `offset` when one is given.
bool writeAll(int file, std::string_view bytes, std::optional<off_t> offset = std::nullopt)
{
    // The system may take only part of the bytes, so the rest is offered again from where it
    // stopped.
    while (!bytes.empty()) {
        auto count = offset ? pwrite(file, bytes.data(), bytes.size(), *offset)
                            : ::write(file, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
        if (offset)
            *offset += count;
    }
    return true;
}

// Copies from the current position of `from` to its end; a read of zero bytes is that end, and the
// only success.
bool copyAll(int from, int to)
{
    std::vector<char> buffer(1 << 16);
    while (true) {
        auto count = read(from, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        if (!writeAll(to, { buffer.data(), static_cast<std::size_t>(count) }))
            return false;
    }
}

const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

} // namespace

WavWriter::WavWriter(std::filesystem::path path, unsigned sampleRate)
    : m_path(std::move(path))
    , m_sampleRate(sampleRate)
{
    // `stat` follows links and `lstat` does not: a path that is missing for the first and a link
    // for the second points to nothing.
    struct stat target { };
    bool exists = stat(m_path.c_str(), &target) == 0;
    // Only a missing file may pass as a new one; other errors, such as a directory that may not be
    // searched, refuse the target.
    if (!exists && errno != ENOENT) {
        m_refusal = failure(std::strerror(errno));
        return;
    }
    struct stat link { };
    bool isLink = lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (!exists && isLink) {
        m_refusal = failure("a link to nothing");
    } else if (exists && !S_ISREG(target.st_mode)) {
        if (!S_ISFIFO(target.st_mode) && !S_ISCHR(target.st_mode))
            m_refusal = failure(kindOf(target.st_mode));
        m_delivery = Delivery::Straight;
    } else if (isLink) {
        // The link keeps pointing at the file it names, which is the one replaced.
        std::error_code error;
        auto resolved = std::filesystem::canonical(m_path, error);
        if (error)
            m_refusal = failure(error.message());
        else
            m_path = std::move(resolved);
    }
    // Built after links are resolved, so that it lies in the directory of the real file, where a
    // rename can replace it in one step. The process number keeps two running writers apart.
    m_temporaryPath = m_path.string() + ".partial-" + std::to_string(getpid());
}

WavWriter::~WavWriter()
{
    if (m_file >= 0)
        close(m_file);
    // A target written straight has one descriptor under both names, to be closed once.
    if (m_target >= 0 && m_target != m_file)
        close(m_target);
    if (!m_finished && m_delivery == Delivery::Renamed)
        unlink(m_temporaryPath.c_str());
}

std::optional<std::filesystem::path> WavWriter::temporaryPath() const
{
    if (m_delivery != Delivery::Renamed)
        return std::nullopt;
    return m_temporaryPath;
}

std::optional<Error> WavWriter::failure(const std::string& problem) const
{
    return Error { "cannot write " + m_path.string() + ": " + problem };
}

std::optional<Error> WavWriter::open()
{
    if (m_refusal)
        return m_refusal;
    if (m_delivery == Delivery::Renamed) {
        m_file = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else {
        // Opening a FIFO waits for its reader.
        m_target = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_target < 0)
            return failure(std::strerror(errno));
        // A pipe fails this seek, and its header could not be corrected after the samples went
        // out.
        if (lseek(m_target, 0, SEEK_SET) == 0) {
            m_file = m_target;
        } else {
            m_delivery = Delivery::Copied;
            // Readable as well, since `finish` copies it back out; having no name, it vanishes
            // when closed.
            m_file = ::open(
                std::filesystem::temp_directory_path().c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
        }
    }
    if (m_file < 0)
        return failure(std::strerror(errno));
    // Holds the header's place with a length of zero; the samples follow it at their final offset.
    if (!writeAll(m_file, wavHeader(0, m_sampleRate)))
        return failure(std::strerror(errno));
    return std::nullopt;
}

// Interleaves the block as left, right, left, right: 1024 frames become 2048 values, 8192 bytes.
// All of it is checked before any is written, so a block with a NaN or an infinity adds nothing to
// the file or to the count.
std::optional<Error> WavWriter::write(const float* left, const float* right, std::size_t frames)
{
    std::vector<std::uint32_t> samples;
    samples.reserve(2 * frames);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        if (!std::isfinite(left[frame]) || !std::isfinite(right[frame]))
            return failure("the sound holds samples that are not finite numbers");
        // WAV is little-endian, as is every machine tilebeat is built for.
        static_assert(std::endian::native == std::endian::little);
        samples.push_back(std::bit_cast<std::uint32_t>(left[frame]));
        samples.push_back(std::bit_cast<std::uint32_t>(right[frame]));
    }
    if (!writeAll(m_file,
            { reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(std::uint32_t) }))
        return failure(std::strerror(errno));
    m_frames += frames;
    return std::nullopt;
}

// The header is rewritten at offset 0 with the same length as the first, so it covers no samples.
std::optional<Error> WavWriter::finish()
{
    // The sizes are known only now.
    if (!writeAll(m_file, wavHeader(m_frames, m_sampleRate), 0))
        return failure(std::strerror(errno));
    switch (m_delivery) {
    case Delivery::Renamed:
        // The order matters: the data reaches the disk before the name points to it, and a failure
        // at any step leaves the old file in place. The descriptor is set to -1 before it is
        // closed, so the destructor cannot close it again.
        if (fsync(m_file) != 0 || close(std::exchange(m_file, -1)) != 0
            || std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
            return failure(std::strerror(errno));
        break;
    case Delivery::Straight:
        break;
    case Delivery::Copied:
        // The writes left the position at the end of the samples, so the copy has to go back to
        // the header first.
        if (lseek(m_file, 0, SEEK_SET) != 0 || !copyAll(m_file, m_target))
            return failure(std::strerror(errno));
        break;
    }
    m_finished = true;
    return std::nullopt;
}

} // namespace tilebeat
