#include "controls/MediaKeys.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/jack/SystemTrigger.h"
#include "platform/qt/QtSlider.h"
#include "platform/ui/LoopTiles.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWidget>
#include <cmath>

namespace tilebeat {

namespace {

MediaSlider mediaSlider(QtSlider& slider)
{
    return { .value = [&slider] { return static_cast<double>(slider.value()); },
        .moveTo = [&slider](double value) { slider.setValue(static_cast<float>(value)); },
        .minimum = slider.minimumValue(),
        .maximum = slider.maximumValue() };
}

// The loop whose tile is lit: the current loop while its key is stored.
std::optional<std::size_t> litLoop(const AudioViewModel& model)
{
    auto index = model.currentPlayerIndex;
    if (index < 0 || index >= static_cast<std::int64_t>(model.loopFileNames.size()))
        return std::nullopt;
    auto stored = UserDefaults::shared().valueForKey(AudioViewModel::activeLoopKey);
    auto* text = stored ? std::get_if<std::string>(&*stored) : nullptr;
    if (!text || *text != "s" + std::to_string(index))
        return std::nullopt;
    return static_cast<std::size_t>(index);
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

// The loop's length at the current tempo, in microseconds.
double lengthAtTempo(const AudioViewModel& model, std::size_t loop)
{
    return model.players[loop]->duration() / model.timePitches[loop]->rate() * 1e6;
}

} // namespace

MediaKeys::MediaKeys(ViewController& mainScreen, QWidget& window)
{
    auto& model = *mainScreen.audioViewModel;
    // The inter-app audio service on JACK makes every trigger, the loop engine's among them.
    auto trigger = std::dynamic_pointer_cast<SystemTrigger>(model.transportTrigger);
    auto* volume = dynamic_cast<QtSlider*>(&*mainScreen.volumeSlider);
    auto* tempo = dynamic_cast<QtSlider*>(&*mainScreen.tempoSlider);
    if (!trigger || !volume || !tempo)
        return;
    m_player = std::make_unique<MprisMediaPlayer>(MediaControls {
        .toggle = [trigger] { trigger->fire(); },
        .stop = [&mainScreen] { mainScreen.stopButtonPressed(); },
        .isPlaying = [&model] { return model.firstPlayingIndex().has_value(); },
        .canPlay =
            [&model] {
                return model.currentPlayerIndex >= 0
                    && model.currentPlayerIndex < static_cast<std::int64_t>(model.players.size());
            },
        .track = [&model]() -> std::optional<MediaTrack> {
            auto loop = litLoop(model);
            if (!loop)
                return std::nullopt;
            // None for a file that gave no audio.
            auto microseconds = lengthAtTempo(model, *loop);
            std::optional<std::int64_t> length;
            if (microseconds > 0)
                length = std::llround(microseconds);
            return MediaTrack {
                .title = model.loopFileNames[*loop], .length = length, .artUrl = tileImageUrl(model, *loop)
            };
        },
        .position =
            [&model]() -> std::int64_t {
                auto loop = litLoop(model);
                auto played = loop ? model.players[*loop]->playedFraction() : std::nullopt;
                return played ? std::llround(*played * lengthAtTempo(model, *loop)) : 0;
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
        .volume = mediaSlider(*volume),
        .rate = mediaSlider(*tempo),
    });
    auto changed = [player = m_player.get()] { player->playbackChanged(); };
    // Every play sets the trigger's state to 1, every stop to 0.
    trigger->addStateListener([player = m_player.get(), trigger = trigger.get()] {
        if (trigger->state() == 1)
            player->playStarted();
        else
            player->playbackChanged();
    });
    // A loop that ends by itself changes no trigger state: the desktop is told all the same.
    model.loopEndListeners.push_back([changed](std::int64_t) { changed(); });
    QObject::connect(volume, &QSlider::valueChanged, volume, changed);
    QObject::connect(tempo, &QSlider::valueChanged, tempo, changed);
}

} // namespace tilebeat
