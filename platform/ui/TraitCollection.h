#pragma once

namespace tilebeat {

enum class UserInterfaceSizeClass {
    Unspecified,
    Compact,
    Regular,
};

// The traits of the environment a screen is shown in. A size class is compact below 600 logical
// pixels of the main window's content area in that direction, regular from there.
struct TraitCollection {
    UserInterfaceSizeClass horizontalSizeClass = UserInterfaceSizeClass::Unspecified;
    UserInterfaceSizeClass verticalSizeClass = UserInterfaceSizeClass::Unspecified;

    bool operator==(const TraitCollection&) const = default;
};

} // namespace tilebeat
