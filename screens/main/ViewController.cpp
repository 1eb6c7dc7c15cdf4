/*
 * Connects the main screen's sliders, switches and loop grid to the loop engine and keeps them
 * showing its state. Input runs one way: a control's action calls a handler, which passes the new
 * value to m_loopControls. Changes come back the other way: listeners registered in viewDidLoad
 * redraw the grid, sliders and labels, whatever caused the change. m_loopControls and
 * audioViewModel are empty until viewDidLoad has run, so several methods check for them first. The
 * listeners hold the controller only weakly, through m_self.
 */
#include "screens/main/ViewController.h"

#include "loops/LoopFolder.h"
#include "platform/core/FolderWatcher.h"
#include "platform/core/FrameClock.h"
#include "platform/core/Log.h"
#include "platform/core/MainQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/LoopTiles.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PlayheadDisplay.h"
#include "platform/ui/TrackingAuthorization.h"
#include "screens/main/SliderMapping.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

namespace tilebeat {

ViewController::ViewController()
{
    // The names must match the layout's spelling, colon included. senderAs stops the program if
    // the layout ties a slider action to another kind of control.
    addAction("volumeSliderMoved:", [this](View& sender) { volumeSliderMoved(senderAs<Slider>(sender)); });
    addAction("tempSliderMoved:", [this](View& sender) { tempSliderMoved(senderAs<Slider>(sender)); });
    addAction("stopButtonPressed:", [this](View&) { stopButtonPressed(); });
    addAction("gridSettingsChanged:", [this](View&) { gridSettingsChanged(); });
    addAction("webClick:", [this](View&) { webClick(); });
}

void ViewController::viewDidLoad()
{
    ViewControllerBase::viewDidLoad();
    auto& tempo = *tempoSlider;
    auto& volume = *volumeSlider;
    // The order matters: the loop controls are built on the model, and the data source and
    // delegate keep references to the loop controls.
    audioViewModel = std::make_shared<AudioViewModel>(tempo, volume);
    m_loopControls = std::make_unique<LoopControls>(*audioViewModel,
        LoopControls::Range { tempo.minimumValue(), tempo.maximumValue() },
        LoopControls::Range { volume.minimumValue(), volume.maximumValue() });
    audioCollectionDataSource = std::make_shared<AudioCellDataSource>(audioViewModel, *m_loopControls);
    audioCollectionDelegate = std::make_shared<AudioCellDelegate>(*m_loopControls);
    // The grid is given plain pointers; the shared_ptr members are what keep both objects alive.
    collectionView->setDelegate(audioCollectionDelegate.get());
    collectionView->setDataSource(audioCollectionDataSource.get());
    // A loop started or stopped from anywhere (a tap, MIDI, the transport, the media keys, an
    // interruption's end) shows on the tiles as a tap does, with the playhead of a loop that sounds.
    m_loopControls->addLitTileListener(whileAlive([](ViewController& self) {
        self.showLitTile();
        self.followPlayhead();
        self.showSessionTempo();
    }));
    m_loopControls->addTilesListener(whileAlive([](ViewController& self) { self.tilesChanged(); }));
    m_loopControls->addTempoListener(whileAlive([](ViewController& self) {
        self.showTempo();
        self.showSessionTempo();
    }));
    m_loopControls->addTileTempoListener(whileAlive([](ViewController& self) { self.showSessionTempo(); }));
    m_loopControls->addVolumeListener(whileAlive([](ViewController& self) { self.showVolume(); }));
    m_loopControls->addGridSettingsListener(whileAlive([](ViewController& self) {
        self.showGridSettings();
        self.showSessionTempo();
    }));
    // Tiles drawn from the sound arrive after the grid was built.
    if (LoopTiles::isInstalled())
        LoopTiles::shared().setTilesChanged(
            whileAlive([](ViewController& self) { self.collectionView->reloadData(); }));
    if (auto* dropTarget = dynamic_cast<LoopDropTarget*>(&*collectionView)) {
        dropTarget->setLoopSourceDelegate(this);
        dropTarget->setEmptyHint("Drop loops here, or press Ctrl+O");
    }
    // Shown once directly, without waiting for a listener to report a change.
    showLoadErrors();
    watchLoopFolder();
    showSessionTempo();
    showGridSettings();
}

// Wraps `action` so that it can outlast the controller: the result holds a weak pointer to m_self,
// and once that is gone lock() gives nothing and the call does nothing. The lock is on the handle,
// not on the controller itself, so the callback must run on the main thread, where the controller
// cannot go away midway.
std::function<void()> ViewController::whileAlive(std::function<void(ViewController&)> action) const
{
    return [controller = std::weak_ptr(m_self), action = std::move(action)] {
        if (auto self = controller.lock())
            action(**self);
    };
}

// Starts the frame clock if it is not running yet. Both checks come first because movePlayhead
// relies on them: it uses the clock and casts the grid without asking again.
void ViewController::followPlayhead()
{
    if (!FrameClock::isInstalled() || !dynamic_cast<PlayheadDisplay*>(&*collectionView))
        return;
    auto& clock = FrameClock::shared();
    if (!clock.isRunning())
        clock.start([controller = std::weak_ptr(m_self)] {
            // The shared clock can outlive this screen, so a tick that finds the controller gone
            // stops the clock; whileAlive would merely skip the tick.
            if (auto alive = controller.lock())
                (*alive)->movePlayhead();
            else
                FrameClock::shared().stop();
        });
    // Places the playhead without waiting for the first tick, or stops the clock at once when
    // nothing is playing.
    movePlayhead();
}

void ViewController::movePlayhead()
{
    auto& display = dynamic_cast<PlayheadDisplay&>(*collectionView);
    auto playing = audioViewModel->firstPlayingIndex();
    // No playing loop gives no fraction, so one test below covers both cases, and `playing` is
    // sure to hold a value where the playhead is shown.
    auto fraction = playing
        ? audioViewModel->loopPlayers()[static_cast<std::size_t>(*playing)]->playedFraction()
        : std::nullopt;
    if (!fraction) {
        display.hidePlayhead();
        // Nothing is left to follow; the next lit-tile report starts the clock again through
        // followPlayhead.
        FrameClock::shared().stop();
        return;
    }
    display.showPlayhead(*playing, *fraction);
}

// A single folder is opened as a folder; anything else is filtered down to loop files. A folder
// dropped together with two loop files therefore opens just the two files.
void ViewController::openLoops(const std::vector<Url>& folderOrFiles)
{
    if (!audioViewModel)
        return;
    std::error_code error;
    // With an error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing.
    if (folderOrFiles.size() == 1 && std::filesystem::is_directory(folderOrFiles.front().path(), error)) {
        m_loopControls->openLoopFolder(folderOrFiles.front().path());
        return;
    }
    std::vector<Url> files;
    for (const auto& url : folderOrFiles) {
        if (isLoopFileName(url.lastPathComponent()) && std::filesystem::is_regular_file(url.path(), error))
            files.push_back(url);
    }
    // When nothing usable was given, the present loops stay.
    if (files.empty())
        return;
    m_loopControls->openLoopFiles(std::move(files));
}

void ViewController::openBundledLoops()
{
    if (!audioViewModel)
        return;
    m_loopControls->openBundledLoops();
}

std::optional<std::string> ViewController::loopFolderInUse() const
{
    return audioViewModel ? audioViewModel->loopFolder() : std::nullopt;
}

void ViewController::showLitTile()
{
    // The reload has a side effect: while building the lit tile's cell, the data source also makes
    // that loop the model's current one.
    collectionView->reloadData();
}

void ViewController::tilesChanged()
{
    showLoadErrors();
    // The new loops may come from another folder, so the watch is set again.
    watchLoopFolder();
}

void ViewController::showTempo()
{
    auto tempo = m_loopControls->tempo();
    showOnSlider(*tempoSlider, tempo);
    auto range = m_loopControls->tempoRange();
    // showOnSlider keeps the slider's own handler quiet, so the label is written here. In a range
    // of 0.5 to 1.5, a tempo of 1.25 reads "+50%".
    lblTempo->setText(deviationPercentText(tempo, range.minimum, range.maximum));
}

void ViewController::showSessionTempo()
{
    if (!lblSessionTempo.isConnected())
        return;
    auto bpm = m_loopControls->sessionTempo();
    lblSessionTempo->setText(bpm ? beatsPerMinuteText(*bpm) : "");
}

void ViewController::showVolume()
{
    auto volume = m_loopControls->volume();
    showOnSlider(*volumeSlider, volume);
    auto range = m_loopControls->volumeRange();
    // The scale position is cut, not rounded: 0.5 in a range of 0 to 1 maps to 5.5 and reads "5".
    lblVolume->setText(tenScaleText(volume, range.minimum, range.maximum));
}

void ViewController::showGridSettings()
{
    // A layout that lacks even one of the four controls gets none of them updated.
    if (!matchTemposSwitch.isConnected() || !quantizeControl.isConnected()
        || !beatsPerBarStepper.isConnected() || !legatoSwitch.isConnected())
        return;
    const auto& settings = m_loopControls->gridSettings();
    matchTemposSwitch->setOn(settings.matchTempos);
    // The layout names the choices in the order of the settings: off, beat, bar.
    quantizeControl->setSelectedSegmentIndex(static_cast<std::size_t>(settings.quantize));
    beatsPerBarStepper->setValue(settings.beatsPerBar);
    // Beats per bar can be changed only while starts wait for a bar, and legato only while they
    // wait for a beat or a bar.
    beatsPerBarStepper->setEnabled(settings.quantize == Quantize::Bar);
    legatoSwitch->setOn(settings.legato);
    legatoSwitch->setEnabled(settings.quantize != Quantize::Off);
}

void ViewController::gridSettingsChanged()
{
    if (!m_loopControls)
        return;
    constexpr Quantize quantizeChoices[] = { Quantize::Off, Quantize::Beat, Quantize::Bar };
    // An index past the last choice counts as Bar: 7 becomes min(7, 2) = 2.
    auto choice
        = std::min<std::size_t>(quantizeControl->selectedSegmentIndex(), std::size(quantizeChoices) - 1);
    m_loopControls->setGridSettings({ .matchTempos = matchTemposSwitch->isOn(),
        .quantize = quantizeChoices[choice],
        .beatsPerBar = beatsPerBarStepper->value(),
        .legato = legatoSwitch->isOn() });
}

void ViewController::showOnSlider(Slider& slider, float value)
{
    // The slider's action would move the controls to its own steps.
    m_showingControls = true;
    // Any action sent before setValue returns finds the flag set, and the slider handlers ignore
    // it. Without that, a value coming from the loop controls would be sent back to them.
    slider.setValue(value);
    m_showingControls = false;
}

void ViewController::watchLoopFolder()
{
    if (!FolderWatcher::isInstalled())
        return;
    FolderWatcher::shared().watch(audioViewModel->loopFolder(),
        whileAlive([](ViewController& self) { (void)self.m_loopControls->refreshLoops(); }));
}

void ViewController::showLoadErrors()
{
    if (!lblLoadError.isConnected())
        return;
    auto text = audioViewModel->loadError.value_or("");
    // The line break goes in only after earlier text, so a list without a load error does not
    // start with an empty line.
    for (const auto& skipped : audioViewModel->skippedLoops)
        text += (text.empty() ? "" : "\n") + ("Not played: " + skipped);
    lblLoadError->setText(text);
    lblLoadError->setHidden(text.empty());
}

void ViewController::viewWillAppear(bool animated)
{
    ViewControllerBase::viewWillAppear(animated);
    if (auto* navigation = navigationController())
        navigation->navigationBar().setHidden(true);
}

void ViewController::viewDidAppear(bool animated)
{
    ViewControllerBase::viewDidAppear(animated);
    // Queued so that this report returns first. The task captures nothing, so it may run after the
    // controller has gone.
    MainQueue::shared().async([] { requestTrackingPermission(); });
}

void ViewController::viewWillDisappear(bool animated)
{
    ViewControllerBase::viewWillDisappear(animated);
    if (auto* navigation = navigationController())
        navigation->navigationBar().setHidden(false);
}

void ViewController::traitCollectionDidChange(const std::optional<TraitCollection>& previous)
{
    ViewControllerBase::traitCollectionDidChange(previous);
    auto current = traitCollection().horizontalSizeClass;
    // The first report has no previous traits and counts as a change. It may come before the grid
    // is connected, hence the check below.
    bool sizeClassChanged = !previous || previous->horizontalSizeClass != current;
    if (sizeClassChanged && collectionView.isConnected())
        collectionView->collectionViewLayout().invalidateLayout();
}

void ViewController::requestTrackingPermission()
{
    auto& tracking = TrackingAuthorization::shared();
    if (!tracking.isAvailable())
        return;
    // A restricted device is logged but not asked.
    if (tracking.trackingAuthorizationStatus() == TrackingAuthorizationStatus::Restricted) {
        logLine("Tracking is restricted on this device.");
        return;
    }
    tracking.requestTrackingAuthorization([](TrackingAuthorizationStatus status) {
        // The answer may come on any thread; the log is written on the main one.
        MainQueue::shared().async(
            [status] { logLine("Tracking status: " + std::to_string(static_cast<unsigned>(status))); });
    });
}

void ViewController::volumeSliderMoved(Slider& slider)
{
    if (m_showingControls)
        return;
    auto& label = *lblVolume;
    label.setText(tenScaleText(slider.value(), slider.minimumValue(), slider.maximumValue()));
    // Before the view has loaded there are no loop controls, and only the label follows the
    // slider.
    if (m_loopControls)
        m_loopControls->setVolume(slider.value());
}

void ViewController::tempSliderMoved(Slider& slider)
{
    if (m_showingControls)
        return;
    auto& label = *lblTempo;
    label.setText(deviationPercentText(slider.value(), slider.minimumValue(), slider.maximumValue()));
    if (m_loopControls)
        m_loopControls->setTempo(slider.value());
}

void ViewController::stopButtonPressed()
{
    if (m_loopControls) {
        // No redraw is needed here: the lit-tile listener shows the stop on the tiles.
        m_loopControls->stop();
        return;
    }
    // Before the view has loaded there are no loops: only the remembered one is forgotten.
    auto& defaults = UserDefaults::shared();
    defaults.setURL(std::nullopt, AudioViewModel::activeLoopKey);
    defaults.synchronize();
    showLitTile();
}

void ViewController::webClick()
{
    // registerWebViewSegue must have run before this, since an unknown segue is a fatal error.
    performSegueWithIdentifier("ViewController2WebView");
}

} // namespace tilebeat
