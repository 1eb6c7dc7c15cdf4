#include "platform/qt/QtFolderWatcher.h"

#include <QDir>

namespace tilebeat {

namespace {

// A file copied in arrives in many writes: the change is told once they have settled.
constexpr int settleMilliseconds = 200;

} // namespace

QtFolderWatcher::QtFolderWatcher()
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds);
    QObject::connect(&m_settle, &QTimer::timeout, [this] {
        watchFilesOfFolder();
        if (m_changed)
            m_changed();
    });
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, [this] { m_settle.start(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, [this] { m_settle.start(); });
}

void QtFolderWatcher::watch(const std::optional<std::string>& folder, std::function<void()> changed)
{
    m_settle.stop();
    if (auto watched = m_watcher.files() + m_watcher.directories(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    m_folder = folder ? QString::fromStdString(*folder) : QString();
    m_changed = std::move(changed);
    if (m_folder.isEmpty())
        return;
    m_watcher.addPath(m_folder);
    watchFilesOfFolder();
}

void QtFolderWatcher::watchFilesOfFolder()
{
    if (m_folder.isEmpty())
        return;
    if (auto files = m_watcher.files(); !files.isEmpty())
        m_watcher.removePaths(files);
    QStringList files;
    for (const auto& entry : QDir(m_folder).entryInfoList(QDir::Files))
        files.push_back(entry.absoluteFilePath());
    if (!files.isEmpty())
        m_watcher.addPaths(files);
    // A folder that was removed and made again is a new one to watch.
    if (!m_watcher.directories().contains(m_folder))
        m_watcher.addPath(m_folder);
}

} // namespace tilebeat
