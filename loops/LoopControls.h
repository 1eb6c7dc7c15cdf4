#pragma once

#include "loops/AudioViewModel.h"
#include "loops/GridSettings.h"
#include "platform/sound/LoopSettings.h"
#include "platform/sound/LoopTempo.h"
#include "platform/sound/PlayMode.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

// Every control of the loops, once: play a tile, Stop, the tempo, the volume, the beat grid's settings
// and the lit tile, and what the tiles' own tempi make of the tempo. The
// window's widgets, MIDI, the media keys, the session manager and the transport all read and move the
// loops through it, and listen to it; each listener is told of every change, whatever moved it.
// The tiles are the loop engine's loops, in loop order. Main thread only.
class LoopControls {
public:
    // A slider's range: the tempo is a playback-rate factor, the volume a linear gain.
    struct Range {
        float minimum = 0;
        float maximum = 1;
    };

    LoopControls(AudioViewModel&, Range tempo, Range volume);

    LoopControls(const LoopControls&) = delete;
    LoopControls& operator=(const LoopControls&) = delete;

    // What the loops are: their names, files and source.
    const AudioViewModel& loops() const { return m_model; }
    std::size_t tileCount() const { return m_model.loopCount(); }

    // Plays tile `tile` as a click does: only while the audio engine runs. A tile that does not exist
    // (any more) is ignored.
    void playTile(std::size_t tile);
    // A press and a release of tile `tile` (a mouse button, a key, a pad): what plays follows the tile's
    // mode. A press starts a tile (a Toggle tile that plays stops instead, on the beat grid's next line
    // with Quantize on, and a tile whose start or stop waits for the line waits no more: it stays as it
    // was); a release stops a Gate tile that plays or waits. Ignored for a tile that does not exist.
    void pressTile(std::size_t tile);
    void releaseTile(std::size_t tile);
    // Once for a tile not set otherwise; the mode is kept for the tile's loop in the process-wide loop
    // settings, where installed.
    PlayMode tileMode(std::size_t tile) const;
    void setTileMode(std::size_t tile, PlayMode);
    // What the Stop button does: no tile is lit any more, and every loop stops.
    void stop();
    // What Stop shows, for loops that the audio thread has stopped already.
    void showStoppedOnAudioThread();
    bool isPlaying() const { return m_model.firstPlayingIndex().has_value(); }
    // The loop that a play from the transport or the media keys plays, while nothing plays: none when
    // no tile was lit since the loops were opened.
    std::optional<std::size_t> loopToResume() const;
    std::optional<std::size_t> litTile() const { return m_model.litLoop(); }
    // The tile whose start or stop waits for the beat grid's next line, if any. It blinks meanwhile:
    // whether it shows lit now. Lit-tile listeners hear of both.
    std::optional<std::size_t> waitingTile() const;
    bool waitingTileShowsLit() const { return m_blinkShowsLit; }

    float tempo() const { return m_model.rate(); }
    Range tempoRange() const { return m_tempoRange; }
    void setTempo(float rate);
    // Tile `tile`'s own tempo, once it is found (by the process-wide loop tempi, where installed): the one
    // set for its loop in the process-wide loop settings, where installed, else the loop's own.
    std::optional<LoopTempo> tileTempo(std::size_t tile) const;
    // Keeps a tempo for tile `tile`'s loop, once its own is found: the whole beats nearest `bpm` that fill
    // the loop, at the tempo they make.
    void setTileTempo(std::size_t tile, double bpm);
    // Forgets the tempo set for tile `tile`'s loop: its own counts again.
    void detectTileTempoAgain(std::size_t tile);
    // The tempo that sounds, in beats per minute: the lit tile's own tempo at the rate it plays at, or
    // with no tile lit, the tempo most of the tiles have at the tempo's rate; none until the tempi it is
    // made of are found.
    std::optional<double> sessionTempo() const;
    // Read from the user's defaults at first, and written there as they change. With Match tempos each
    // tile plays at the rate that brings its own tempo to the session tempo (the most common tempo at
    // the tempo's rate); a tile plays at the tempo's rate until its own tempo and the most common one
    // are found.
    const GridSettings& gridSettings() const { return m_grid; }
    void setGridSettings(GridSettings);
    // The rate tile `tile` plays at: the tempo's, or with Match tempos the one that matches its tempo.
    double tileRate(std::size_t tile) const
    {
        return tile < m_tileRates.size() ? m_tileRates[tile] : tempo();
    }
    float volume() const { return m_model.volume(); }
    Range volumeRange() const { return m_volumeRange; }
    void setVolume(float gain);

    // The loops are opened again through these, so that every control follows the new tiles. Each
    // stops what plays; the lit tile goes dark, except on a refresh, which keeps it while its file is
    // there.
    void openLoopFolder(const std::string& folder);
    void openLoopFiles(std::vector<Url> files);
    void openBundledLoops();
    // After files of the loop folder changed; false, and nothing changes, when no loop file did.
    [[nodiscard]] bool refreshLoops();

    // For what starts tiles on the audio thread (MIDI notes): entry n plays tile n. Hold them shared:
    // new tiles free the old players.
    const std::vector<std::shared_ptr<PlayerNode>>& tilePlayers() const { return m_model.loopPlayers(); }

    void addTempoListener(std::function<void()> listener) { m_tempoListeners.push_back(std::move(listener)); }
    void addVolumeListener(std::function<void()> listener)
    {
        m_volumeListeners.push_back(std::move(listener));
    }
    // After a play from any source, a Stop, and new tiles.
    void addLitTileListener(std::function<void()> listener)
    {
        m_litTileListeners.push_back(std::move(listener));
    }
    // After the tiles changed: the loops were opened again or their folder's files changed.
    void addTilesListener(std::function<void()> listener) { m_tilesListeners.push_back(std::move(listener)); }
    // After a tile's own tempo was found, set or forgotten.
    void addTileTempoListener(std::function<void()> listener)
    {
        m_tileTempoListeners.push_back(std::move(listener));
    }
    // After a tile's mode changed.
    void addTileModeListener(std::function<void()> listener)
    {
        m_tileModeListeners.push_back(std::move(listener));
    }
    // When a loop reaches its end by itself.
    void addLoopEndListener(std::function<void()> listener);
    void addGridSettingsListener(std::function<void()> listener)
    {
        m_gridSettingsListeners.push_back(std::move(listener));
    }

private:
    static void tell(const std::vector<std::function<void()>>& listeners);
    void darkenLitTile();
    void tilesChanged();
    void findTileTempi();
    // What the loop settings hold for tile `tile`'s loop (nothing where none are installed), under its key.
    LoopSetting tileSetting(std::size_t tile) const;
    std::string settingsKey(std::size_t tile) const;
    void setTileSetting(std::size_t tile, const LoopSetting&);
    // After a tile's own tempo was found, set or forgotten.
    void tileTempoChanged();
    // Lets each tile's player repeat or not, as its mode wants.
    void applyTileModes();
    bool tilePlays(std::size_t tile) const;
    bool tileWaits(std::size_t tile) const;
    // Blinks the waiting tile until it waits no more.
    void blinkWhileWaiting();
    void blinkLater();
    std::optional<double> mostCommonTileTempo() const;
    // Each tile's rate at the tempo's rate `rate`, and the engine's setting of them when they changed.
    std::vector<double> tileRates(float rate) const;
    void applyRates(float rate);
    // Where the quantise, beats per bar and legato settings reach the audio engine's launch grid.
    void applyLaunchGrid();

    AudioViewModel& m_model;
    Range m_tempoRange;
    Range m_volumeRange;
    std::vector<std::function<void()>> m_tempoListeners;
    std::vector<std::function<void()>> m_volumeListeners;
    std::vector<std::function<void()>> m_litTileListeners;
    std::vector<std::function<void()>> m_tilesListeners;
    std::vector<std::function<void()>> m_tileTempoListeners;
    std::vector<std::function<void()>> m_tileModeListeners;
    std::vector<std::function<void()>> m_gridSettingsListeners;
    GridSettings m_grid;
    bool m_blinkShowsLit = false;
    bool m_blinking = false;
    // Entry n is the rate tile n plays at.
    std::vector<double> m_tileRates;
    // Entry n is tile n's own tempo, while it is not found yet none.
    std::vector<std::optional<LoopTempo>> m_tileTempi;
    // The controls as the tempi that arrive see them: they may come after the controls are gone.
    std::shared_ptr<LoopControls*> m_self = std::make_shared<LoopControls*>(this);
};

} // namespace tilebeat
