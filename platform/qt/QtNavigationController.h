#pragma once

// The navigation controller on Qt: the navigation bar above a stack of screens, of which the top one
// is shown. Each screen is a controller with the widgets of its layout. The bar shows the top
// screen's title (its layout's window title) and a back button when there is a screen to go back to.
// The traits of every screen follow the size of the main window's content area.

#include "platform/qt/QtLayoutLoader.h"
#include "platform/qt/QtNavigationBar.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationController.h"

#include <QStackedWidget>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

namespace tilebeat {

class QtNavigationController final : public QWidget, public NavigationController {
public:
    QtNavigationController(std::filesystem::path resourcesDirectory, QWidget* parent);
    ~QtNavigationController() override;

    QtNavigationBar& navigationBar() override { return *m_bar; }
    void registerSegue(
        std::string identifier, std::string layoutName, ControllerFactory makeController) override;
    void performSegue(std::string_view identifier, ViewControllerBase& source) override;
    void popViewController() override;
    ViewControllerBase* topViewController() const override;

    // Loads the layout `layoutName` for `controller` and shows it on top of the stack.
    void pushViewController(std::unique_ptr<ViewControllerBase> controller, std::string_view layoutName);
    // Gives every screen the traits of a content area of `size`.
    void updateTraits(Size contentArea);

private:
    struct StackedScreen {
        std::unique_ptr<ViewControllerBase> controller;
        QWidget* root = nullptr;
    };
    struct Segue {
        std::string layoutName;
        ControllerFactory makeController;
    };

    // Back from the keyboard or from the pointer, which the revealed screen's focus follows.
    void goBack(Qt::FocusReason);
    void showTop(Qt::FocusReason);

    QtLayoutLoader m_loader;
    QtNavigationBar* m_bar;
    QStackedWidget* m_stack;
    std::vector<StackedScreen> m_screens;
    std::map<std::string, Segue, std::less<>> m_segues;
    TraitCollection m_traits;
};

// The traits of a content area: each size class is compact below 600 logical pixels.
TraitCollection traitsForContentArea(Size contentArea);

} // namespace tilebeat
