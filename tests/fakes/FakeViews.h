/*
 * Stands in for views, a screen and navigation with objects that draw nothing and keep what they
 * are given, or a count of the calls, in public fields. FakeView implements the members the view
 * interfaces share, as a template over the interface, and the label, slider, collection view and
 * cell fakes build on it.
 */
#pragma once

#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/fakes/FakeSlider.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tilebeat {

// Views that only remember what was done to them, for the logic of the screens.

template<typename Interface> struct FakeView : Interface {
    // No subviews are kept, so a lookup gives null whatever the tag.
    View* viewWithTag(int) override { return nullptr; }
    void setAccessibilityLabel(std::string_view label) override { accessibilityLabel = label; }
    void setToolTip(std::string_view text) override { toolTip = text; }
    void setHidden(bool hidden) override { isHidden = hidden; }
    void setEnabled(bool enabled) override { isEnabled = enabled; }

    std::string accessibilityLabel;
    std::string toolTip;
    bool isHidden = false;
    bool isEnabled = true;
};

struct FakeLabel final : FakeView<Label> {
    explicit FakeLabel(std::string initial)
        : current(std::move(initial))
    {
    }
    std::string text() const override { return current; }
    void setText(std::string_view text) override { current = text; }

    std::string current;
};

// A slider that the layout can connect as an outlet.
struct FakeSliderView final : FakeView<View>, FakeSlider {
    using FakeSlider::FakeSlider;
};

struct FakeFlowLayout final : CollectionViewFlowLayout {
    void invalidateLayout() override { ++invalidations; }
    EdgeInsets sectionInset() const override { return inset; }
    // With the default insets of 10 and the 375 wide FakeScreen, 375 - 10 - 10 = 355 is left in a
    // row for the cells and the gaps between them.
    double minimumInteritemSpacing() const override { return 10; }
    double minimumLineSpacing() const override { return 10; }

    EdgeInsets inset { 10, 10, 10, 10 };
    int invalidations = 0;
};

struct FakeCollectionView final : FakeView<CollectionView> {
    void setDataSource(CollectionViewDataSource* source) override { dataSource = source; }
    void setDelegate(CollectionViewDelegate* newDelegate) override { delegate = newDelegate; }
    CollectionViewCell& dequeueReusableCell(std::string_view, const IndexPath&) override
    {
        // Nothing is reused: each call adds a new cell, whatever the identifier or index path, so
        // `cells` is in the order of the calls. Holding cells by unique_ptr keeps the returned
        // references valid when the vector grows.
        cells.push_back(std::make_unique<Cell>());
        return *cells.back();
    }
    // Only counts: the data source is not asked for anything, so a test that wants cells must call
    // the data source itself.
    void reloadData() override { ++reloads; }
    CollectionViewLayout& collectionViewLayout() override { return layout; }

    struct Cell final : FakeView<CollectionViewCell> { };

    CollectionViewDataSource* dataSource = nullptr;
    CollectionViewDelegate* delegate = nullptr;
    std::vector<std::unique_ptr<Cell>> cells;
    FakeFlowLayout layout;
    int reloads = 0;
};

struct FakeScreen final : Screen {
    Size bounds() const override { return size; }

    Size size { 375, 667 };
};

struct FakeNavigationController final : NavigationController {
    struct Bar final : NavigationBar {
        void setHidden(bool value) override { hidden = value; }
        bool isHidden() const override { return hidden; }
        bool hidden = false;
    };

    NavigationBar& navigationBar() override { return bar; }
    // The factory is dropped, so performSegue creates no controller and only notes the identifier.
    void registerSegue(std::string, std::string, ControllerFactory) override { }
    void performSegue(std::string_view identifier, ViewControllerBase&) override
    {
        segues.emplace_back(identifier);
    }
    void popViewController() override { }
    ViewControllerBase* topViewController() const override { return nullptr; }

    Bar bar;
    std::vector<std::string> segues;
};

} // namespace tilebeat
