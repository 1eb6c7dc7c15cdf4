#pragma once

#include "platform/qt/QtCollectionView.h"
#include "platform/qt/application/QtMainQueue.h"
#include "platform/qt/application/QtMainWindow.h"
#include "screens/main/ViewController.h"
#include "tests/fakes/FakeLoopTempi.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeTrackingAuthorization.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tilebeat {

// The main screen in a real main window, from the real layout, with a resources directory of its
// own (tile images made here) and the fake loop engine underneath, whose loops' tempi the test finds.
class MainScreenFixture : public testing::Test {
protected:
    MainScreenFixture();
    ~MainScreenFixture() override;

    // Copies the layout and the style sheet of the source tree, and makes the tile images of
    // `loopCount` loops: inactive tiles dark blue, active ones amber.
    void makeResources(int loopCount);
    // Opens the window with the main screen and waits until it shows.
    void open(int loopCount = 5);
    void writeResource(const QString& name, const QByteArray& content);
    QByteArray sourceLayout() const;

    QtCollectionView& grid() const;
    QWidget& cell(std::size_t index) const;
    // The tiles that show their active image.
    std::vector<std::int64_t> activeTiles() const;
    // True when every tile shows its own image, active or not as `activeTiles` says.
    bool everyTileShowsItsOwnImage() const;
    void click(QWidget& widget) const;
    // Opens the context menu of `widget` and chooses `item` in it; false when the item is not there or
    // cannot be chosen.
    bool choose(QWidget& widget, const QString& item);
    template<typename Widget> Widget& child(const char* name) const
    {
        auto* widget = window->findChild<Widget*>(name);
        EXPECT_TRUE(widget) << name;
        return *widget;
    }
    ViewController& controller() const;
    // The loop that a play from outside the window would play; -1 for none.
    std::int64_t currentLoop() const;

    FakePlatform platform;
    FakeTrackingAuthorization tracking;
    FakeLoopTempi tempi;
    QtMainQueue mainQueue;
    QTemporaryDir resources;
    std::unique_ptr<QtMainWindow> window;
};

} // namespace tilebeat
