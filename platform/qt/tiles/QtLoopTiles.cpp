#include "platform/qt/tiles/QtLoopTiles.h"

#include "platform/audio/files/AudioFileDecoding.h"
#include "platform/pool/WorkerPool.h"
#include "platform/qt/tiles/FileCacheName.h"
#include "platform/qt/tiles/LoopTilePainter.h"
#include "platform/qt/tiles/TileWaveform.h"

#include <QFileInfo>
#include <QPixmap>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tilebeat {

namespace {

// Changes whenever the tiles are drawn differently, so that older ones in the cache are not used.
constexpr auto tileDesign = "loop tile 2";
// Forty-eight bars of waveform need no more detail than this, and decoding to it takes little memory.
constexpr unsigned waveformSampleRate = 8000;
// Light compression: a tile is written once and read at every start, and small either way.
constexpr int fastCompression = 80;
// Tiles that arrive this close together are announced together, while others are still painted: each
// announcement rebuilds the grid.
constexpr int announcementDelayMilliseconds = 100;

// Names the tile by everything it is drawn from; none when the file cannot be read.
std::optional<QString> cacheName(const QString& path, std::int64_t index, TileState state, int side)
{
    return fileCacheName(path,
        QString("%1|%2|%3|%4")
            .arg(tileDesign)
            .arg(index)
            .arg(state == TileState::Active ? "active" : "inactive")
            .arg(side),
        ".png");
}

QImage drawTile(const QString& path, std::int64_t index, TileState state, int side)
{
    auto decoded = decodeAudioFile(path.toStdString(), waveformSampleRate);
    // A file that cannot be decoded still gets its number and name. The name goes without its
    // extension, which the loops of one folder mostly share; the grid's tooltip has it whole.
    TileArt art { tileAccent(static_cast<int>(index)), static_cast<int>(index),
        QFileInfo(path).completeBaseName(),
        decoded.isError() ? std::vector<double>(tileWaveformBars)
                          : tileWaveformHeights(decoded.value(), tileWaveformBars) };
    return paintLoopTile(art, state, side);
}

} // namespace

QtLoopTiles::QtLoopTiles(std::filesystem::path cacheDirectory, int side)
    : m_cacheDirectory(std::move(cacheDirectory))
    , m_side(side)
    , m_placeholder(QPixmap::fromImage(
          paintLoopTile({ QColor(0x5a, 0x5f, 0x6b), -1, {}, {} }, TileState::Inactive, side)))
{
    m_announcement.setSingleShot(true);
    m_announcement.setInterval(announcementDelayMilliseconds);
    connect(&m_announcement, &QTimer::timeout, this, &QtLoopTiles::announce);
}

QtLoopTiles::~QtLoopTiles()
{
    WorkerPool::shared().cancel(this);
}

std::filesystem::path QtLoopTiles::standardCacheDirectory()
{
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    std::filesystem::path base;
    if (cacheHome && *cacheHome)
        base = cacheHome;
    else if (const char* home = std::getenv("HOME"))
        base = std::filesystem::path(home) / ".cache";
    else
        base = std::filesystem::temp_directory_path();
    return base / "tilebeat" / "tiles";
}

QtLoopTiles::Key QtLoopTiles::keyOf(std::int64_t index, const Url& file, TileState state)
{
    QFileInfo info(QString::fromStdString(file.path()));
    return { file.path(), info.size(), info.lastModified().toMSecsSinceEpoch(), index, state };
}

const Image* QtLoopTiles::tileForLoop(std::int64_t index, const Url& file, TileState state)
{
    auto key = keyOf(index, file, state);
    if (auto found = m_tiles.find(key); found != m_tiles.end())
        return found->second.get();
    if (m_painting.insert(key).second)
        paint(key);
    return &m_placeholder;
}

std::optional<Url> QtLoopTiles::tileFileForLoop(std::int64_t index, const Url& file, TileState state) const
{
    auto found = m_tileFiles.find(keyOf(index, file, state));
    if (found == m_tileFiles.end())
        return std::nullopt;
    return Url(found->second);
}

void QtLoopTiles::paint(const Key& key)
{
    WorkerPool::shared().add({ Work::Tiles,
        [this, key, cacheDirectory = QString::fromStdString(m_cacheDirectory.string()), side = m_side] {
            auto& [path, size, modified, index, state] = key;
            auto qtPath = QString::fromStdString(path);
            auto name = cacheName(qtPath, index, state, side);
            auto cachedFile = name ? cacheDirectory + "/" + *name : QString();
            QImage tile;
            if (name && tile.load(cachedFile, "PNG") && tile.width() == side) {
                ++m_cached;
            } else {
                tile = drawTile(qtPath, index, state, side);
                ++m_painted;
                std::error_code error;
                std::filesystem::create_directories(cacheDirectory.toStdString(), error);
                // Written whole or not at all, so another tilebeat never reads half a tile.
                QSaveFile cached(cachedFile);
                bool written = name && !error && cached.open(QIODevice::WriteOnly)
                    && tile.save(&cached, "PNG", fastCompression) && cached.commit();
                if (!written)
                    cachedFile.clear();
            }
            QMetaObject::invokeMethod(
                this, [this, key, tile, cachedFile] { tileReady(key, tile, cachedFile); },
                Qt::QueuedConnection);
        },
        this });
}

void QtLoopTiles::tileReady(const Key& key, const QImage& tile, const QString& file)
{
    m_painting.erase(key);
    m_tiles.insert_or_assign(key, std::make_unique<QtImage>(QPixmap::fromImage(tile)));
    if (!file.isEmpty())
        m_tileFiles.insert_or_assign(key, file.toStdString());
    // The last tile asked for has nothing to wait for: the window shows every tile at once.
    if (m_painting.empty())
        announce();
    else if (!m_announcement.isActive())
        m_announcement.start();
}

void QtLoopTiles::announce()
{
    m_announcement.stop();
    if (m_tilesChanged)
        m_tilesChanged();
}

} // namespace tilebeat
