#pragma once

// The folder watcher on Qt: QFileSystemWatcher on the folder (files added, removed, renamed) and on
// each of its files (written), through inotify.

#include "platform/core/FolderWatcher.h"

#include <QFileSystemWatcher>
#include <QTimer>

namespace tilebeat {

class QtFolderWatcher final : public FolderWatcher {
public:
    QtFolderWatcher();

    void watch(const std::optional<std::string>& folder, std::function<void()> changed) override;

private:
    // Files come and go: the watched set follows the folder's files.
    void watchFilesOfFolder();

    QFileSystemWatcher m_watcher;
    QString m_folder;
    std::function<void()> m_changed;
    QTimer m_settle;
};

} // namespace tilebeat
