#include "controls/MediaKeys.h"

#include "platform/core/Bundle.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/ui/LoopTiles.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

MediaSlider mediaSlider(LoopControls::Range range, std::function<float()> value, std::function<void(float)> moveTo)
{
    return { .value = [value = std::move(value)] { return static_cast<double>(value()); },
        .moveTo = [moveTo = std::move(moveTo)](double to) { moveTo(static_cast<float>(to)); },
        .minimum = range.minimum,
        .maximum = range.maximum };
}

// The image of the lit loop's tile: for the user's own loops, the one drawn from the sound, lit as the grid
// shows it.
std::optional<std::string> tileImageUrl(const AudioViewModel& model, std::size_t loop)
{
    std::optional<std::string> path;
    if (model.loopSource() == LoopSource::UserLoops) {
        if (!LoopTiles::isInstalled())
            return std::nullopt;
        auto file = LoopTiles::shared().tileFileForLoop(
            static_cast<std::int64_t>(loop), model.loopFiles.at(loop), TileState::Active);
        if (file)
            path = file->path();
    } else {
        path = Bundle::shared().pathForResource("i" + std::to_string(loop), "png");
    }
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(QString::fromStdString(*path)).toString().toStdString();
}

// The loop's length at the rate it plays at, in microseconds.
double lengthAtTempo(const LoopControls& controls, std::size_t loop)
{
    auto rate = std::clamp(controls.tileRate(loop), TimePitchNode::minimumRate, TimePitchNode::maximumRate);
    return controls.loops().loopPlayers()[loop]->duration() / rate * 1e6;
}

} // namespace

MediaKeys::MediaKeys(LoopControls& controls, QWidget& window)
{
    const auto& model = controls.loops();
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    auto trigger = std::dynamic_pointer_cast<SystemTrigger>(model.transportTrigger);
    if (!trigger)
        return;
    m_player = std::make_unique<MprisMediaPlayer>(MediaControls {
        .toggle = [trigger] { trigger->fire(); },
        .stop = [&controls] { controls.stop(); },
        .isPlaying = [&controls] { return controls.isPlaying(); },
        .canPlay = [&controls] { return controls.loopToResume().has_value(); },
        .track = [&controls]() -> std::optional<MediaTrack> {
            auto loop = controls.litTile();
            if (!loop)
                return std::nullopt;
            const auto& loops = controls.loops();
            // None for a file that gave no audio.
            auto microseconds = lengthAtTempo(controls, *loop);
            std::optional<std::int64_t> length;
            if (microseconds > 0)
                length = std::llround(microseconds);
            return MediaTrack {
                .title = loops.loopFileNames[*loop], .length = length, .artUrl = tileImageUrl(loops, *loop)
            };
        },
        .position =
            [&controls]() -> std::int64_t {
                auto loop = controls.litTile();
                auto played = loop ? controls.loops().loopPlayers()[*loop]->playedFraction() : std::nullopt;
                return played ? std::llround(*played * lengthAtTempo(controls, *loop)) : 0;
            },
        .raise =
            [&window] {
                // Restored from the taskbar, and left maximised if it was.
                window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
                window.show();
                window.raise();
                window.activateWindow();
            },
        .quit = [] { QCoreApplication::quit(); },
        .volume = mediaSlider(
            controls.volumeRange(), [&controls] { return controls.volume(); },
            [&controls](float gain) { controls.setVolume(gain); }),
        .rate = mediaSlider(
            controls.tempoRange(), [&controls] { return controls.tempo(); },
            [&controls](float rate) { controls.setTempo(rate); }),
    });
    // The controls may outlive this: its listeners then do nothing.
    auto whileAlive = [alive = std::weak_ptr(m_alive)](auto tell) {
        return [alive, tell] {
            if (alive.lock())
                tell();
        };
    };
    auto changed = whileAlive([player = m_player.get()] { player->playbackChanged(); });
    // Every play sets the trigger's state to 1, every stop to 0.
    trigger->addStateListener(whileAlive([player = m_player.get(), trigger = trigger.get()] {
        if (trigger->state() == 1)
            player->playStarted();
        else
            player->playbackChanged();
    }));
    // A loop that ends by itself changes no trigger state, nor do new tiles: the desktop is told all the
    // same.
    controls.addLoopEndListener(changed);
    controls.addTilesListener(changed);
    controls.addLitTileListener(changed);
    controls.addVolumeListener(changed);
    controls.addTempoListener(changed);
    // With Match tempos, a loop's rate follows the tempi found and the setting too.
    controls.addTileTempoListener(changed);
    controls.addGridSettingsListener(changed);
}

} // namespace tilebeat
