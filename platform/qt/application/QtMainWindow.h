#pragma once

// The application's main window on Qt: a navigation controller filling the window, in the
// application's dark look. Its content area stands for the device screen.
//
// For the application shell, after launch has finished:
//
//     QtMainWindow window(resourcesDirectory);
//     window.navigationController().registerSegue(...); // the screens other screens lead to
//     window.showRootScreen("Main", std::make_unique<ViewController>());
//
// While the window exists it is the process-wide screen, image library and busy indicator.

#include "platform/qt/QtImageLibrary.h"
#include "platform/qt/QtNavigationController.h"
#include "platform/ui/Screen.h"

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <string_view>

namespace tilebeat {

class QtMainWindow final : public QMainWindow, public Screen {
public:
    static constexpr int initialWidth = 400;
    // Until the grid's rows are known.
    static constexpr int initialHeight = 720;

    // The layouts, images and style sheet come from `resourcesDirectory`.
    explicit QtMainWindow(const std::filesystem::path& resourcesDirectory);
    ~QtMainWindow() override;

    QtNavigationController& navigationController() { return *m_navigationController; }
    // Makes `rootController` with the layout `layoutName` the first screen, and shows the window, its
    // height ending on a whole row of the screen's grid.
    void showRootScreen(std::string_view layoutName, std::unique_ptr<ViewControllerBase> rootController);

    Size bounds() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void composeWithOpenGLFromTheStart();
    // Makes the window as tall as the root screen's grid with every row, or with as many whole rows as
    // the screen has room for, so that no row shows cut.
    void fitHeightToWholeRows();

    QtImageLibrary m_images;
    QtNavigationController* m_navigationController;
};

} // namespace tilebeat
