#pragma once

// Tiles drawn from the sound on Qt. Each tile is painted on the worker pool: the file is
// hashed (its content, size and modification time, with the tile's number, name, state and size),
// and the tile is read from the cache under that hash, or else decoded, painted and written there.
// Finished tiles come back to the main thread, and the tiles-changed callback runs once for those
// that arrived within a tenth of a second of each other, and at once when no other tile is painted.

#include "platform/qt/QtImageView.h"
#include "platform/ui/LoopTiles.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace tilebeat {

class QtLoopTiles final : public QObject, public LoopTiles {
public:
    // Tiles `side` pixels wide, cached in `cacheDirectory` (made when the first tile is written).
    explicit QtLoopTiles(std::filesystem::path cacheDirectory, int side = 160);
    // Paintings not started yet are dropped; the ones under way are waited for.
    ~QtLoopTiles() override;

    // $XDG_CACHE_HOME/tilebeat/tiles, or ~/.cache/tilebeat/tiles when the variable is unset.
    static std::filesystem::path standardCacheDirectory();

    const Image* tileForLoop(std::int64_t index, const Url& file, TileState) override;
    std::optional<Url> tileFileForLoop(std::int64_t index, const Url& file, TileState) const override;
    void setTilesChanged(std::function<void()> tilesChanged) override
    {
        m_tilesChanged = std::move(tilesChanged);
    }

    const Image& placeholder() const { return m_placeholder; }
    // How many tiles were painted from the sound, and how many read from the cache, so far.
    int paintedCount() const { return m_painted.load(); }
    int cachedCount() const { return m_cached.load(); }

private:
    // A file that is written again is another tile: its size or time differs.
    using Key = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, TileState>;

    static Key keyOf(std::int64_t index, const Url& file, TileState);
    void paint(const Key&);
    // `file` holds the tile on disk, when it could be written there.
    void tileReady(const Key&, const QImage&, const QString& file);
    void announce();

    std::filesystem::path m_cacheDirectory;
    int m_side;
    QtImage m_placeholder;
    std::map<Key, std::unique_ptr<QtImage>> m_tiles;
    std::map<Key, std::string> m_tileFiles;
    std::set<Key> m_painting;
    std::function<void()> m_tilesChanged;
    QTimer m_announcement;
    std::atomic<int> m_painted = 0;
    std::atomic<int> m_cached = 0;
};

} // namespace tilebeat
