#pragma once

#include "engine/AudioViewModel.h"
#include "main/AudioCellDataSource.h"
#include "main/AudioCellDelegate.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewControllerBase.h"

#include <memory>

namespace tilebeat {

// The main screen: the loop grid, the tempo and volume sliders with their labels, the stop button
// and the button to the information page. It creates the loop engine when its view loads, and hides
// the navigation bar while it is shown.
class ViewController final : public ViewControllerBase {
public:
public:
    ViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override;

    // The layout's actions.
    void volumeSliderMoved(Slider& slider);
    void tempSliderMoved(Slider& slider);
    void stopButtonPressed();
    void webClick();

    // Asks for tracking authorisation where the system has it; only logs the answer.
    static void requestTrackingPermission();

    // Shows the loops of the loop engine again, after it reloaded them.
    void loopsReloaded();

    Outlet<CollectionView> collectionView { *this, "collectionView" };
    Outlet<Button> webBtn { *this, "webBtn" };
    Outlet<Slider> tempoSlider { *this, "tempoSlider" };
    Outlet<Slider> volumeSlider { *this, "volumeSlider" };
    Outlet<Label> lblVolume { *this, "lblVolume" };
    Outlet<Label> lblTempo { *this, "lblTempo" };
    // Optional: the line under the grid that names the loop files that could not be read.
    Outlet<Label> lblSkippedLoops { *this, "lblSkippedLoops" };
    std::shared_ptr<AudioViewModel> audioViewModel;
    std::shared_ptr<AudioCellDataSource> audioCollectionDataSource;
    std::shared_ptr<AudioCellDelegate> audioCollectionDelegate;

private:
    void showSkippedLoops();
};

} // namespace tilebeat
