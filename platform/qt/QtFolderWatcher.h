#pragma once

// The folder watcher on Qt: one inotify watch on the folder, read when the event loop sees it ready.
// A file is told only once it is written whole: a file still open for writing (a copy in progress) is
// waited for until it is closed, or until it has not changed for a few seconds. A folder that goes
// away (deleted, renamed, replaced by a file) is looked for again every second, and is watched again
// once it is back; each going and coming back is told, and said once on standard error.

#include "platform/core/FolderWatcher.h"

#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>

namespace tilebeat {

class QtFolderWatcher final : public FolderWatcher {
public:
    QtFolderWatcher();
    ~QtFolderWatcher() override;

    QtFolderWatcher(const QtFolderWatcher&) = delete;
    QtFolderWatcher& operator=(const QtFolderWatcher&) = delete;

    void watch(const std::optional<std::string>& folder, std::function<void()> changed) override;

private:
    // False when the folder is not there as a folder (or cannot be watched).
    bool startWatch();
    void stopWatch();
    void readEvents();
    void folderGone();
    void lookForFolder();
    // Tells the change unless a file is still being written; then the file's close tells it.
    void tellWhenWritten();

    int m_inotify = -1;
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::optional<std::string> m_folder;
    std::function<void()> m_changed;
    // The files written to and not closed yet, with their last write.
    std::map<std::string, std::chrono::steady_clock::time_point> m_beingWritten;
    QTimer m_settle;
    QTimer m_lookForFolder;
};

} // namespace tilebeat
