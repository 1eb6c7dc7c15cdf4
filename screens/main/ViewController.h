#pragma once

#include "loops/AudioViewModel.h"
#include "loops/LoopControls.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/LoopDropTarget.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewControllerBase.h"
#include "screens/main/AudioCellDataSource.h"
#include "screens/main/AudioCellDelegate.h"

#include <functional>
#include <memory>

namespace tilebeat {

// The main screen: the loop grid, the tempo and volume sliders with their labels, the beat grid's
// settings, the stop button and the button to the information page. It creates the loop engine when its view
// loads, and hides the navigation bar while it is shown. Its sliders and lit tile show the loop controls,
// whatever moved them.
class ViewController final : public ViewControllerBase, public LoopSourceDelegate {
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
    // Any of the beat grid's controls: the settings become what they all show.
    void gridSettingsChanged();
    void stopButtonPressed();
    void webClick();

    // Asks for tracking authorisation where the system has it; only logs the answer.
    static void requestTrackingPermission();

    // Where the loops come from, as the user asks from the grid. A folder is remembered; a set of
    // files plays for this run only; anything else dropped is ignored.
    void openLoops(const std::vector<Url>& folderOrFiles) override;
    void openBundledLoops() override;
    std::optional<std::string> loopFolderInUse() const override;

    // The controls of the loops, which the screen's widgets show and move; made when the view loads.
    LoopControls& loopControls() const { return *m_loopControls; }

private:
    // Shows the loops of the loop engine again, after they changed.
    void tilesChanged();
    void showLitTile();
    // The sliders and their labels show the controls' tempo and volume, whatever moved them.
    void showTempo();
    // Beside the tempo label: the tempo that sounds in beats per minute, blank until it is known.
    void showSessionTempo();
    void showVolume();
    // The beat grid's controls show its settings, each enabled where it changes what sounds.
    void showGridSettings();
    void showOnSlider(Slider&, float value);
    void showLoadErrors();
    // The loop folder in use, if any, is watched: its loops follow its files.
    void watchLoopFolder();
    // While a loop sounds, its tile shows where it is; the clock runs only then.
    void followPlayhead();
    void movePlayhead();

    // `action`, for callbacks that may come after the controller is gone: they then do nothing.
    std::function<void()> whileAlive(std::function<void(ViewController&)> action) const;

    Outlet<CollectionView> collectionView { *this, "collectionView" };
    Outlet<Button> webBtn { *this, "webBtn" };
    Outlet<Slider> tempoSlider { *this, "tempoSlider" };
    Outlet<Slider> volumeSlider { *this, "volumeSlider" };
    Outlet<Label> lblVolume { *this, "lblVolume" };
    Outlet<Label> lblTempo { *this, "lblTempo" };
    Outlet<Label> lblSessionTempo { *this, "lblSessionTempo" };
    Outlet<Switch> matchTemposSwitch { *this, "matchTemposSwitch" };
    Outlet<SegmentedControl> quantizeControl { *this, "quantizeControl" };
    Outlet<Stepper> beatsPerBarStepper { *this, "beatsPerBarStepper" };
    Outlet<Switch> legatoSwitch { *this, "legatoSwitch" };
    // Says which loops cannot play and why: the bundle's loop that stopped the loading, or the files of
    // a loop folder that were passed over; hidden when every loop loaded.
    Outlet<Label> lblLoadError { *this, "lblLoadError" };
    std::shared_ptr<AudioViewModel> audioViewModel;
    std::shared_ptr<AudioCellDataSource> audioCollectionDataSource;
    std::shared_ptr<AudioCellDelegate> audioCollectionDelegate;
    std::unique_ptr<LoopControls> m_loopControls;
    // While a slider is moved to show the controls' value, its action is not theirs to follow.
    bool m_showingControls = false;

    // The controller as those callbacks see it.
    std::shared_ptr<ViewController*> m_self = std::make_shared<ViewController*>(this);
};

} // namespace tilebeat
