#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tilebeat {

class ViewControllerBase;

// The bar above the screens of a navigation controller: the top screen's title and, below the first
// screen, a back button.
class NavigationBar {
public:
    virtual ~NavigationBar() = default;

    virtual void setHidden(bool hidden) = 0;
    virtual bool isHidden() const = 0;
};

// A stack of screens: the top one is shown under the navigation bar. Main thread only.
class NavigationController {
public:
    using ControllerFactory = std::function<std::unique_ptr<ViewControllerBase>()>;

    virtual ~NavigationController() = default;

    virtual NavigationBar& navigationBar() = 0;
    // Makes the segue `identifier` push a new screen: a controller from `makeController`, with the
    // views of the layout `layoutName` (a layout file of the resources, named without its extension).
    virtual void registerSegue(
        std::string identifier, std::string layoutName, ControllerFactory makeController)
        = 0;
    // Pushes the screen of the segue `identifier` over `source`; a fatal error for an unknown segue.
    virtual void performSegue(std::string_view identifier, ViewControllerBase& source) = 0;
    // Removes the top screen, as the back button does; the first screen stays.
    virtual void popViewController() = 0;
    virtual ViewControllerBase* topViewController() const = 0;
};

} // namespace tilebeat
