/*
 * Loads a property list into memory at construction and replaces the file whole on each save. A
 * file that cannot be parsed is renamed aside; if that fails too, saving is refused, so that the
 * file is not overwritten. A save writes a temporary file next to the target, syncs it and renames
 * it over the target, which leaves either the old contents or the new ones. The writer locks its
 * temporary file, which lets other saves tell a write in progress from an abandoned one.
 */
#include "platform/settings/PropertyListFile.h"

#include "platform/core/EscapedText.h"
#include "platform/settings/PropertyListCoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/file.h>
#include <unistd.h>

namespace tilebeat {

namespace {

// mkstemp replaces the X's with letters and digits. The word keeps the user's own files, a
// defaults.plist.backup say, from being taken for one.
constexpr std::string_view temporarySuffix = ".saving.XXXXXX";

// For the target defaults.plist, defaults.plist.saving.a1B2c3 matches: the target, the fixed stem,
// then six letters or digits. The length is compared first, so the offsets used after it stay
// inside the name.
bool isTemporaryName(std::string_view name, std::string_view target)
{
    auto stem = temporarySuffix.substr(0, temporarySuffix.find('X'));
    if (name.size() != target.size() + temporarySuffix.size() || !name.starts_with(target)
        || !name.substr(target.size()).starts_with(stem))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(target.size() + stem.size()), name.end(),
        [](char character) {
            return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z')
                || (character >= 'a' && character <= 'z');
        });
}

void warn(const std::string& message)
{
    std::cerr << "tilebeat: warning: " << escapedControlCharacters(message) << "\n";
}

} // namespace

PropertyListFile::PropertyListFile(std::filesystem::path path, std::string contents)
    : m_path(std::move(path))
    , m_contents(std::move(contents))
{
    load();
}

void PropertyListFile::load()
{
    std::error_code error;
    // With no file yet, the values stay empty without a warning, and the first save creates it.
    if (!std::filesystem::exists(m_path, error))
        return;
    auto parsed = readPropertyListFile(m_path);
    if (!parsed.isError()) {
        m_values = std::move(parsed.value().dictionary);
        if (auto dropped = parsed.value().droppedValues)
            warn(m_path.string() + ": dropped " + std::to_string(dropped) + " values nested deeper than "
                + std::to_string(propertyListValueDepth) + " levels");
        return;
    }
    auto aside = setAside();
    if (aside.isError()) {
        // The unreadable file is still at m_path, and a save would replace it.
        m_saving = Saving::Refused;
        warn(m_path.string() + " is not a readable property list (" + parsed.error().message
            + ") and cannot be set aside (" + aside.error().message + "); starting with empty " + m_contents
            + " that will not be saved");
        return;
    }
    warn(m_path.string() + " is not a readable property list (" + parsed.error().message + "); set aside as "
        + aside.value().string() + ", starting with empty " + m_contents);
}

ErrorOr<std::filesystem::path> PropertyListFile::setAside() const
{
    // An earlier file set aside may be the only copy of the user's settings: never replace one.
    for (unsigned attempt = 0;; ++attempt) {
        auto aside = m_path;
        aside += attempt == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(attempt);
        // RENAME_NOREPLACE tests and renames in one step, so a name that is taken gives EEXIST and
        // the next is tried: .corrupt, .corrupt.1, .corrupt.2.
        if (renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return Error { std::strerror(errno) };
    }
}

bool PropertyListFile::save() const
{
    if (m_saving == Saving::Refused)
        return false;
    return write(xmlPropertyList(m_values));
}

void PropertyListFile::removeInterruptedWrites() const
{
    std::error_code error;
    auto target = m_path.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(m_path.parent_path(), error)) {
        if (!isTemporaryName(entry.path().filename().string(), target))
            continue;
        int descriptor = open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        // The kernel drops a flock when its holder ends, even in a crash, so a file that can be
        // locked is taken as left over.
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            unlink(entry.path().c_str());
        close(descriptor);
    }
}

bool PropertyListFile::write(const std::string& content) const
{
    std::error_code error;
    std::filesystem::create_directories(m_path.parent_path(), error);
    removeInterruptedWrites();
    auto temporary = m_path.string() + std::string(temporarySuffix);
    // mkstemp puts the real name into the string itself, which the rename and the unlink below
    // rely on. Sharing the target's directory keeps the rename within one file system.
    int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        warn("cannot save the " + m_contents + " in " + m_path.parent_path().string() + ": "
            + std::strerror(errno));
        return false;
    }
    // Held while the file is written, so that another tilebeat's next write leaves it alone.
    flock(descriptor, LOCK_EX);

    std::string_view remaining = content;
    // A write may take fewer bytes than offered, so the loop goes on with the rest. If it stops
    // early, what remains marks the save as failed.
    while (!remaining.empty()) {
        auto count = ::write(descriptor, remaining.data(), remaining.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        remaining.remove_prefix(static_cast<std::size_t>(count));
    }
    // The data must be on disk before the rename makes it the file, or a crash could leave an empty one.
    bool written = remaining.empty() && fsync(descriptor) == 0;
    // close stands first in the condition so that the descriptor is closed, and the lock released,
    // even when writing has failed.
    written = close(descriptor) == 0 && written;
    written = written && std::rename(temporary.c_str(), m_path.c_str()) == 0;
    if (!written) {
        warn("cannot save the " + m_contents + " to " + m_path.string() + ": " + std::strerror(errno));
        unlink(temporary.c_str());
    }
    return written;
}

} // namespace tilebeat
