/*
 * Carries out what the user does to the tiles (press, release, tempo, volume, grid, choice of
 * loops) on the AudioViewModel, and tells the listeners what changed. A tile's number is its
 * loop's index in the model. Rates flow one way: found tempi, tile settings and the grid settings
 * go into tileRates, and applyRates hands the result to the model when it differs from the last
 * one. Whenever the model rebuilds its loops, tilesChanged must follow, as the per-tile lists here
 * are sized and filled for one set of loops.
 */
#include "loops/LoopControls.h"

#include "platform/core/MainQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioGraph.h"
#include "platform/sound/LoopTempi.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tilebeat {

LoopControls::LoopControls(AudioViewModel& model, Range tempo, Range volume)
    : m_model(model)
    , m_tempoRange(tempo)
    , m_volumeRange(volume)
    , m_grid(GridSettings::storedIn(UserDefaults::shared()))
    , m_tileRates(m_model.loopCount(), m_model.rate())
{
    // A play from any source (a click, the transport, an interruption's end, the audio thread) lights
    // its tile.
    m_model.loopStarted = [this] { tell(m_litTileListeners); };
    m_model.loopStoppedOnGrid = [this] { tell(m_litTileListeners); };
    findTileTempi();
    // The stored grid has to be handed over here, because setGridSettings passes on changes only.
    applyLaunchGrid();
}

void LoopControls::tell(const std::vector<std::function<void()>>& listeners)
{
    for (const auto& listener : listeners)
        listener();
}

void LoopControls::playTile(std::size_t tile)
{
    // The model treats an index outside its loops as a fatal error, so such a tile is dropped
    // here, as is a play while the engine is stopped.
    if (tile >= tileCount() || !AudioEngine::shared().isRunning())
        return;
    m_model.playLoop(static_cast<std::int64_t>(tile));
    if (tileWaits(tile))
        blinkWhileWaiting();
}

// The two waiting states are tested before Toggle, because a tile whose stop waits for the line
// still plays: a second press must take that stop back, not ask for it again. A playing tile that
// is not in Toggle mode falls through to playTile and starts again from its beginning.
void LoopControls::pressTile(std::size_t tile)
{
    if (tile >= tileCount())
        return;
    auto& player = *m_model.loopPlayers()[tile];
    if (player.isWaiting()) {
        // Stopping a start that waits cancels it alone: what sounds goes on.
        player.stop();
        tell(m_litTileListeners);
    } else if (player.isStopWaiting()) {
        // The tile goes on as if its stop had not been asked for.
        player.cancelStopOnGrid();
        tell(m_litTileListeners);
    } else if (tileMode(tile) == PlayMode::Toggle && tilePlays(tile)) {
        // With Quantize on the stop waits for the line, as a start would.
        if (m_grid.beatsPerLine() == 0) {
            stop();
            return;
        }
        player.stopOnGrid();
        blinkWhileWaiting();
    } else {
        playTile(tile);
    }
}

// Letting go of a Gate tile stops it at once, even with a launch grid. If its start still waits,
// pressTile's first branch cancels that start and leaves the sounding loop alone.
void LoopControls::releaseTile(std::size_t tile)
{
    if (tile >= tileCount() || tileMode(tile) != PlayMode::Gate)
        return;
    // Starting a tile stops the others, so a Gate tile that plays is the only one that does.
    if (tilePlays(tile))
        stop();
    else if (tileWaits(tile))
        pressTile(tile);
}

// Precondition: tile < tileCount(), as the player list is indexed unchecked; the same holds for
// tileWaits.
bool LoopControls::tilePlays(std::size_t tile) const
{
    return m_model.loopPlayers()[tile]->isPlaying();
}

bool LoopControls::tileWaits(std::size_t tile) const
{
    const auto& player = *m_model.loopPlayers()[tile];
    return player.isWaiting() || player.isStopWaiting();
}

std::optional<std::size_t> LoopControls::waitingTile() const
{
    for (std::size_t tile = 0; tile < tileCount(); ++tile) {
        if (tileWaits(tile))
            return tile;
    }
    return std::nullopt;
}

void LoopControls::blinkWhileWaiting()
{
    m_blinkShowsLit = true;
    tell(m_litTileListeners);
    // One timer serves every waiting tile. A second chain of callbacks would flip the same flag
    // too, and the blink would lose its even phases.
    if (m_blinking)
        return;
    m_blinking = true;
    blinkLater();
}

void LoopControls::blinkLater()
{
    // Twice a beat at 120 BPM: quick enough to tell from a lit tile at a glance.
    constexpr auto blinkPhase = std::chrono::milliseconds(250);
    MainQueue::shared().asyncAfter(blinkPhase, [controls = std::weak_ptr(m_self)] {
        auto alive = controls.lock();
        if (!alive)
            return;
        auto& self = **alive;
        // Each callback schedules the next only while some tile waits, so the chain ends by itself
        // at the first callback after the wait is over.
        if (!self.waitingTile()) {
            // The start began or was cancelled; what ended the wait has told the listeners.
            self.m_blinking = false;
            self.m_blinkShowsLit = false;
            return;
        }
        self.m_blinkShowsLit = !self.m_blinkShowsLit;
        tell(self.m_litTileListeners);
        self.blinkLater();
    });
}

PlayMode LoopControls::tileMode(std::size_t tile) const
{
    if (tile >= tileCount())
        return PlayMode::Once;
    return tileSetting(tile).playMode.value_or(PlayMode::Once);
}

void LoopControls::setTileMode(std::size_t tile, PlayMode mode)
{
    if (tile >= tileCount() || mode == tileMode(tile))
        return;
    // Begins with the stored setting, so that the tile's own tempo and beats survive a change of
    // mode.
    auto setting = tileSetting(tile);
    // Once is every loop's without a setting.
    setting.playMode = mode == PlayMode::Once ? std::nullopt : std::optional(mode);
    setTileSetting(tile, setting);
    applyTileModes();
    tell(m_tileModeListeners);
}

// Toggle and Gate loops repeat until stopped, Once loops play through. The model turns repetition
// off on every player when it builds its loops, so this has to run again after each rebuild.
void LoopControls::applyTileModes()
{
    const auto& players = m_model.loopPlayers();
    for (std::size_t tile = 0; tile < players.size(); ++tile)
        players[tile]->setRepetition(tileMode(tile) == PlayMode::Once ? Repetition::Off : Repetition::On);
}

// The model's stopAllLoops keeps the remembered loop, so the tile is darkened and forgotten
// separately.
void LoopControls::stop()
{
    darkenLitTile();
    m_model.stopAllLoops();
}

// The bookkeeping half of stop: the players have already been stopped, so none is touched here.
void LoopControls::showStoppedOnAudioThread()
{
    darkenLitTile();
    m_model.noteAllStopped();
}

void LoopControls::darkenLitTile()
{
    m_model.forgetLitLoop();
    tell(m_litTileListeners);
}

// The model's index is -1 when there is no current loop, which must not reach the unsigned cast.
std::optional<std::size_t> LoopControls::loopToResume() const
{
    auto index = m_model.currentPlayerIndex;
    if (index < 0 || index >= static_cast<std::int64_t>(tileCount()))
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

void LoopControls::setTempo(float rate)
{
    if (rate == m_model.rate())
        return;
    applyRates(rate);
    tell(m_tempoListeners);
}

void LoopControls::setGridSettings(GridSettings settings)
{
    // Clamped before the comparison, so asking for 20 beats when 16 are set counts as no change
    // and writes nothing.
    settings.beatsPerBar = std::clamp(
        settings.beatsPerBar, GridSettings::minimumBeatsPerBar, GridSettings::maximumBeatsPerBar);
    if (settings == m_grid)
        return;
    m_grid = settings;
    m_grid.store(UserDefaults::shared());
    applyRates(tempo());
    applyLaunchGrid();
    tell(m_gridSettingsListeners);
}

// With matching on, each rate brings its tile to the most common tempo times the given rate. With
// 120 BPM most common and a rate of 1.5, a 100 BPM tile gets 120 * 1.5 / 100 = 1.8 and sounds at
// 180. Until every tile's tempo is known there is no most common one, and all tiles play at the
// plain rate.
std::vector<double> LoopControls::tileRates(float rate) const
{
    auto mostCommon = m_grid.matchTempos ? mostCommonTileTempo() : std::nullopt;
    std::vector<double> rates;
    for (std::size_t tile = 0; tile < tileCount(); ++tile) {
        auto own = tileTempo(tile);
        rates.push_back(mostCommon && own ? *mostCommon * rate / own->bpm : rate);
    }
    return rates;
}

void LoopControls::applyRates(float rate)
{
    auto rates = tileRates(rate);
    // Both are compared, since a newly found tempo or a switch of matching can change the tiles'
    // rates while the common rate stays the same.
    if (rate == m_model.rate() && rates == m_tileRates)
        return;
    m_tileRates = std::move(rates);
    m_model.setRate(rate, m_tileRates);
}

void LoopControls::applyLaunchGrid()
{
    m_model.setLaunchGrid({ .beatsPerLine = m_grid.beatsPerLine(), .legato = m_grid.legato });
}

std::optional<LoopTempo> LoopControls::tileTempo(std::size_t tile) const
{
    if (tile >= m_tileTempi.size() || !m_tileTempi[tile])
        return std::nullopt;
    // The found tempo is kept as it was and the user's setting is laid over it at each call, so
    // clearing the setting brings the found one back.
    return tempoWithSetting(*m_tileTempi[tile], tileSetting(tile));
}

void LoopControls::setTileTempo(std::size_t tile, double bpm)
{
    auto own = tile < m_tileTempi.size() ? m_tileTempi[tile] : std::nullopt;
    if (!own)
        return;
    // Whole beats, so that the loop's repeats stay on the beat.
    auto fitted = tempoWithSetting(*own, { .tempo = bpm });
    auto setting = tileSetting(tile);
    setting.tempo = fitted.bpm;
    setting.beats = fitted.beats;
    setTileSetting(tile, setting);
    tileTempoChanged();
}

// No new search is run: dropping the stored tempo and beats is enough for tileTempo to answer with
// the found tempo again. The play mode stays.
void LoopControls::detectTileTempoAgain(std::size_t tile)
{
    if (tile >= tileCount())
        return;
    auto setting = tileSetting(tile);
    setting.tempo.reset();
    setting.beats.reset();
    setTileSetting(tile, setting);
    tileTempoChanged();
}

void LoopControls::tileTempoChanged()
{
    // The loops' beats, set or found, give the grid their plays wait for.
    const auto& players = m_model.loopPlayers();
    for (std::size_t tile = 0; tile < players.size(); ++tile) {
        if (auto own = tileTempo(tile))
            players[tile]->setBeats(own->beats);
    }
    // Matched tempos follow every tile's own.
    applyRates(tempo());
    tell(m_tileTempoListeners);
}

LoopSetting LoopControls::tileSetting(std::size_t tile) const
{
    // Without a settings store every tile acts as one that has no setting: it plays Once, at its
    // found tempo.
    if (!LoopSettings::isInstalled())
        return {};
    return LoopSettings::shared().settingOf(settingsKey(tile));
}

void LoopControls::setTileSetting(std::size_t tile, const LoopSetting& setting)
{
    if (LoopSettings::isInstalled())
        LoopSettings::shared().setSetting(settingsKey(tile), setting);
}

std::string LoopControls::settingsKey(std::size_t tile) const
{
    return loopSettingsKey(m_model.loopFiles[tile], m_model.loopSource() == LoopSource::Bundle);
}

// The tempo heard from the lit tile, such as 100 BPM at rate 1.2 giving 120. A lit tile whose
// tempo is not found yet gives none; the most common tempo stands in only when no tile is lit.
std::optional<double> LoopControls::sessionTempo() const
{
    if (auto lit = litTile()) {
        auto own = tileTempo(*lit);
        return own ? std::optional(own->bpm * tileRate(*lit)) : std::nullopt;
    }
    auto mostCommon = mostCommonTileTempo();
    return mostCommon ? std::optional(*mostCommon * tempo()) : std::nullopt;
}

std::optional<double> LoopControls::mostCommonTileTempo() const
{
    // Tempi that show alike count alike: a tenth of a beat per minute apart, they are one.
    auto shown = [](const LoopTempo& tempo) { return std::lround(tempo.bpm * 10); };
    // Counts tiles by tempo in tenths: 119.96 and 120.04 both round to 1200 and share an entry,
    // while 120.06 goes to 1201.
    std::map<long, int> tiles;
    std::vector<LoopTempo> tempi;
    for (std::size_t tile = 0; tile < m_tileTempi.size(); ++tile) {
        // Until every tile's is found, the answer could still change.
        auto tempo = tileTempo(tile);
        if (!tempo)
            return std::nullopt;
        ++tiles[shown(*tempo)];
        tempi.push_back(*tempo);
    }
    // On a tie, the tempo of the first tile among them.
    std::optional<LoopTempo> mostCommon;
    // Only a strictly higher count replaces the choice, so 120, 100, 100, 120 gives 120. The
    // answer is that tile's exact tempo, not the rounded one.
    for (const auto& tempo : tempi) {
        if (!mostCommon || tiles[shown(tempo)] > tiles[shown(*mostCommon)])
            mostCommon = tempo;
    }
    if (!mostCommon)
        return std::nullopt;
    return mostCommon->bpm;
}

void LoopControls::findTileTempi()
{
    // Sized before the search starts, because the callback drops results for tiles beyond the
    // list's end.
    m_tileTempi.assign(tileCount(), std::nullopt);
    if (!LoopTempi::isInstalled())
        return;
    LoopTempi::shared().findTempi(
        m_model.loopFiles, [controls = std::weak_ptr(m_self)](std::size_t tile, LoopTempo tempo) {
            auto alive = controls.lock();
            if (!alive || tile >= (*alive)->m_tileTempi.size())
                return;
            (*alive)->m_tileTempi[tile] = tempo;
            (*alive)->tileTempoChanged();
        });
}

void LoopControls::setVolume(float gain)
{
    if (gain == m_model.volume())
        return;
    m_model.setVolume(gain);
    tell(m_volumeListeners);
}

void LoopControls::openLoopFolder(const std::string& folder)
{
    m_model.openLoopFolder(folder);
    tilesChanged();
}

void LoopControls::openLoopFiles(std::vector<Url> files)
{
    m_model.openLoopFiles(std::move(files));
    tilesChanged();
}

void LoopControls::openBundledLoops()
{
    m_model.openBundledLoops();
    tilesChanged();
}

bool LoopControls::refreshLoops()
{
    // When nothing changed, the tempi already found and the tiles' rates stay valid, so no
    // listener is told.
    if (!m_model.refreshLoops())
        return false;
    tilesChanged();
    return true;
}

void LoopControls::tilesChanged()
{
    // The new loops play at the tempo's rate until their tempi are found.
    m_tileRates.assign(tileCount(), tempo());
    applyTileModes();
    findTileTempi();
    tell(m_tilesListeners);
    // The rebuild may have forgotten the lit loop or, on a refresh, moved it to another index.
    tell(m_litTileListeners);
}

// The listener joins the model's own list, which survives a change of loops, and is not told which
// loop ended.
void LoopControls::addLoopEndListener(std::function<void()> listener)
{
    m_model.loopEndListeners.push_back([listener = std::move(listener)](std::int64_t) { listener(); });
}

} // namespace tilebeat
