#include "screens/main/TileMenu.h"

#include "screens/main/SliderMapping.h"

namespace tilebeat {

namespace {

// The tempi a user may type: whole beats of any loop a few seconds long fall well inside.
constexpr double slowestTypedTempo = 10;
constexpr double fastestTypedTempo = 1000;

} // namespace

std::vector<MenuItem> tileMenu(LoopControls& controls, std::size_t tile)
{
    auto tempo = controls.tileTempo(tile);
    if (!tempo)
        return { { .title = "Tempo not found yet" } };
    auto beats = std::to_string(tempo->beats) + (tempo->beats == 1 ? " beat" : " beats");
    return {
        { .title = beatsPerMinuteText(tempo->bpm) + ", " + beats + " ("
                + std::string(tempoSourceName(tempo->source)) + ")" },
        // Half of an odd number of beats would not fill the loop.
        { .title = "½×",
            .chosen = [&controls, tile, bpm = tempo->bpm] { controls.setTileTempo(tile, bpm / 2); },
            .enabled = tempo->beats % 2 == 0 },
        { .title = "2×",
            .chosen = [&controls, tile, bpm = tempo->bpm] { controls.setTileTempo(tile, bpm * 2); } },
        { .title = "Tempo…",
            .number = NumberRequest { .prompt
                = "Tempo of loop " + std::to_string(tile) + " in BPM, fitted to whole beats:",
                .value = tempo->bpm,
                .minimum = slowestTypedTempo,
                .maximum = fastestTypedTempo,
                .decimals = 1,
                .entered = [&controls, tile](double bpm) { controls.setTileTempo(tile, bpm); } } },
        { .title = "Detect again",
            .chosen = [&controls, tile] { controls.detectTileTempoAgain(tile); },
            .enabled = tempo->source == TempoSource::Set },
    };
}

} // namespace tilebeat
