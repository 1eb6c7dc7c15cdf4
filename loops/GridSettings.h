#pragma once

#include "platform/core/UserDefaults.h"

#include <optional>
#include <string_view>

namespace tilebeat {

// Where a tap starts its loop while another plays: at once, or on the playing loop's next beat or bar.
enum class Quantize {
    Off,
    Beat,
    Bar,
};

// The word for a setting of quantise, as the defaults and the command line spell it: "off", "beat", "bar".
std::string_view quantizeName(Quantize);
std::optional<Quantize> quantizeNamed(std::string_view);

// The beat grid's settings, the same for every loop, kept in the user's defaults (the session's state in
// a session manager's session) under the keys below.
struct GridSettings {
    static constexpr const char* matchTemposKey = "matchTempos";
    static constexpr const char* quantizeKey = "quantize";
    static constexpr const char* beatsPerBarKey = "beatsPerBar";
    static constexpr const char* legatoKey = "legato";
    static constexpr int minimumBeatsPerBar = 1;
    static constexpr int maximumBeatsPerBar = 16;

    // Every loop plays at the session tempo, each at its own rate.
    bool matchTempos = false;
    Quantize quantize = Quantize::Off;
    int beatsPerBar = 4;
    // A loop that waited for its line starts at the old one's position within the bar.
    bool legato = false;

    // The beats from one line of the launch grid to the next; 0 when a tap starts at once.
    unsigned beatsPerLine() const;

    // What `defaults` holds; a key that is missing, of another type or out of range keeps its default.
    static GridSettings storedIn(const UserDefaults& defaults);
    // Writes every setting to `defaults`, then synchronises.
    void store(UserDefaults& defaults) const;

    bool operator==(const GridSettings&) const = default;
};

} // namespace tilebeat
