#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tilebeat {

// A number that a menu item asks for before it acts, starting at `value`.
struct NumberRequest {
    std::string prompt;
    double value = 0;
    double minimum = 0;
    double maximum = 0;
    int decimals = 0;
    std::function<void(double)> entered;
};

// One line of a context menu: a line with no title separates those around it, and one that neither acts
// nor asks only tells.
struct MenuItem {
    std::string title;
    std::function<void()> chosen {};
    std::optional<NumberRequest> number {};
    // A line that could act, but not now.
    bool enabled = true;
};

} // namespace tilebeat
