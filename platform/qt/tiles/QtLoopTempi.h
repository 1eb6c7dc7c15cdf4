#pragma once

#include "platform/sound/LoopTempi.h"

#include <QObject>
#include <atomic>
#include <filesystem>

namespace tilebeat {

// Loops' tempi found on the worker pool, after the tiles' own work: each loop is decoded and listened to
// there, and its tempo comes back to the main thread. Each tempo found is kept in a cache beside the tiles,
// named after the file's content and modification time as they are, so that the next start finds it
// there without decoding, and a file written again is listened to again.
class QtLoopTempi final : public QObject, public LoopTempi {
public:
    // Tempi cached in `cacheDirectory` (made when the first one is written).
    explicit QtLoopTempi(std::filesystem::path cacheDirectory);
    // The loops not started yet are dropped; those under way are waited for.
    ~QtLoopTempi() override;

    void findTempi(std::vector<Url> files, Found found) override;

    // How many tempi were found by listening to the loops, and how many read from the cache, so far.
    int foundCount() const { return m_found.load(); }
    int cachedCount() const { return m_cached.load(); }

private:
    // The tempo of the loop in the file at `path`, from the cache or else from its sound. On the pool.
    std::optional<LoopTempo> tempoOf(const std::string& path);

    std::filesystem::path m_cacheDirectory;
    // Tells which call a loop belongs to: the loops of an earlier one are passed over.
    std::atomic<int> m_request = 0;
    std::atomic<int> m_found = 0;
    std::atomic<int> m_cached = 0;
};

} // namespace tilebeat
