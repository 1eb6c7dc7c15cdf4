#include "platform/qt/QtFolderWatcher.h"

#include "platform/core/Log.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace tilebeat {

namespace {

// Changes come in bursts (a file copied in arrives in many writes): they are told once they settle.
constexpr int settleMilliseconds = 200;
constexpr int lookForFolderMilliseconds = 1000;
// A program may keep a file open after its last write: after this long the file counts as written.
constexpr auto unclosedWriteTimeout = std::chrono::seconds(5);

constexpr std::uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
    | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t folderGoneEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

} // namespace

QtFolderWatcher::QtFolderWatcher()
    : m_inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_inotify >= 0) {
        m_readable = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        QObject::connect(m_readable.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    QObject::connect(&m_settle, &QTimer::timeout, [this] { tellWhenWritten(); });
    m_lookForFolder.setInterval(lookForFolderMilliseconds);
    QObject::connect(&m_lookForFolder, &QTimer::timeout, [this] { lookForFolder(); });
}

QtFolderWatcher::~QtFolderWatcher()
{
    m_readable.reset();
    if (m_inotify >= 0)
        close(m_inotify);
}

void QtFolderWatcher::watch(const std::optional<std::string>& folder, std::function<void()> changed)
{
    m_changed = std::move(changed);
    // The screen watches its folder again after each reload: a watch that runs goes on, so that no
    // change made meanwhile is missed.
    if (folder == m_folder && (m_watch >= 0 || m_lookForFolder.isActive()))
        return;
    m_settle.stop();
    m_lookForFolder.stop();
    stopWatch();
    m_folder = folder;
    if (!m_folder)
        return;
    if (!startWatch()) {
        m_lookForFolder.start();
        return;
    }
    // The folder may have changed since the screen listed it, before the watch began: the screen then
    // looks once more, and finds nothing new when nothing is.
    m_settle.start();
}

bool QtFolderWatcher::startWatch()
{
    if (m_inotify >= 0)
        m_watch = inotify_add_watch(m_inotify, m_folder->c_str(), folderEvents);
    return m_watch >= 0;
}

void QtFolderWatcher::stopWatch()
{
    if (m_watch >= 0)
        inotify_rm_watch(m_inotify, m_watch);
    m_watch = -1;
    m_beingWritten.clear();
}

void QtFolderWatcher::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    bool gone = false;
    ssize_t size = 0;
    while ((size = read(m_inotify, buffer, sizeof buffer)) > 0) {
        for (auto* at = buffer; at < buffer + size;) {
            auto& event = *reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event.len;
            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost, closes among them.
                m_beingWritten.clear();
                changed = true;
                continue;
            }
            // Events of a watch that ended since.
            if (event.wd != m_watch)
                continue;
            if (event.mask & folderGoneEvents) {
                gone = true;
                continue;
            }
            std::string name = event.len > 0 ? event.name : "";
            if (event.mask & IN_MODIFY)
                m_beingWritten[name] = std::chrono::steady_clock::now();
            if (event.mask & (IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM))
                m_beingWritten.erase(name);
            changed = true;
        }
    }
    if (gone)
        folderGone();
    else if (changed)
        m_settle.start();
}

void QtFolderWatcher::folderGone()
{
    stopWatch();
    logError("loop folder '" + *m_folder + "' is gone: its loops come back when it does");
    m_lookForFolder.start();
    m_settle.start();
}

void QtFolderWatcher::lookForFolder()
{
    if (!startWatch())
        return;
    m_lookForFolder.stop();
    m_settle.start();
}

void QtFolderWatcher::tellWhenWritten()
{
    auto now = std::chrono::steady_clock::now();
    std::erase_if(m_beingWritten, [&](const auto& file) { return now - file.second > unclosedWriteTimeout; });
    if (!m_beingWritten.empty()) {
        m_settle.start();
        return;
    }
    if (m_changed)
        m_changed();
}

} // namespace tilebeat
