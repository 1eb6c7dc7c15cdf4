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

#include <filesystem>

namespace tilebeat {

ViewController::ViewController()
{
    addAction("volumeSliderMoved:", [this](View& sender) { volumeSliderMoved(senderAs<Slider>(sender)); });
    addAction("tempSliderMoved:", [this](View& sender) { tempSliderMoved(senderAs<Slider>(sender)); });
    addAction("stopButtonPressed:", [this](View&) { stopButtonPressed(); });
    addAction("webClick:", [this](View&) { webClick(); });
}

void ViewController::viewDidLoad()
{
    ViewControllerBase::viewDidLoad();
    auto& tempo = *tempoSlider;
    auto& volume = *volumeSlider;
    audioViewModel = std::make_shared<AudioViewModel>(tempo, volume);
    audioCollectionDataSource = std::make_shared<AudioCellDataSource>(audioViewModel);
    audioCollectionDelegate = std::make_shared<AudioCellDelegate>(audioViewModel);
    collectionView->setDelegate(audioCollectionDelegate.get());
    collectionView->setDataSource(audioCollectionDataSource.get());
    // A loop started from anywhere (a tap, the transport, the media keys, an interruption's end) shows
    // its tile lit, as a tap does, and its playhead.
    audioViewModel->loopStarted = whileAlive([](ViewController& self) {
        self.showLitTile();
        self.followPlayhead();
    });
    // Tiles drawn from the sound arrive after the grid was built.
    if (LoopTiles::isInstalled())
        LoopTiles::shared().setTilesChanged(
            whileAlive([](ViewController& self) { self.collectionView->reloadData(); }));
    if (auto* dropTarget = dynamic_cast<LoopDropTarget*>(&*collectionView)) {
        dropTarget->setLoopSourceDelegate(this);
        dropTarget->setEmptyHint("Drop loops here, or press Ctrl+O");
    }
    showLoadErrors();
    watchLoopFolder();
}

std::function<void()> ViewController::whileAlive(std::function<void(ViewController&)> action) const
{
    return [controller = std::weak_ptr(m_self), action = std::move(action)] {
        if (auto self = controller.lock())
            action(**self);
    };
}

void ViewController::followPlayhead()
{
    if (!FrameClock::isInstalled() || !dynamic_cast<PlayheadDisplay*>(&*collectionView))
        return;
    auto& clock = FrameClock::shared();
    if (!clock.isRunning())
        clock.start([controller = std::weak_ptr(m_self)] {
            if (auto alive = controller.lock())
                (*alive)->movePlayhead();
            else
                FrameClock::shared().stop();
        });
    movePlayhead();
}

void ViewController::movePlayhead()
{
    auto& display = dynamic_cast<PlayheadDisplay&>(*collectionView);
    auto playing = audioViewModel->firstPlayingIndex();
    auto fraction = playing ? audioViewModel->players[static_cast<std::size_t>(*playing)]->playedFraction()
                            : std::nullopt;
    if (!fraction) {
        display.hidePlayhead();
        FrameClock::shared().stop();
        return;
    }
    display.showPlayhead(*playing, *fraction);
}

void ViewController::openLoops(const std::vector<Url>& folderOrFiles)
{
    if (!audioViewModel)
        return;
    std::error_code error;
    if (folderOrFiles.size() == 1 && std::filesystem::is_directory(folderOrFiles.front().path(), error)) {
        audioViewModel->openLoopFolder(folderOrFiles.front().path());
        loopsReloaded();
        return;
    }
    std::vector<Url> files;
    for (const auto& url : folderOrFiles) {
        if (isLoopFileName(url.lastPathComponent()) && std::filesystem::is_regular_file(url.path(), error))
            files.push_back(url);
    }
    if (files.empty())
        return;
    audioViewModel->openLoopFiles(std::move(files));
    loopsReloaded();
}

void ViewController::openBundledLoops()
{
    if (!audioViewModel)
        return;
    audioViewModel->openBundledLoops();
    loopsReloaded();
}

void ViewController::showLitTile()
{
    collectionView->reloadData();
    for (auto& listener : litTileListeners)
        listener();
}

void ViewController::loopsReloaded()
{
    showLitTile();
    showLoadErrors();
    watchLoopFolder();
}

void ViewController::watchLoopFolder()
{
    if (!FolderWatcher::isInstalled())
        return;
    FolderWatcher::shared().watch(audioViewModel->loopFolder(), whileAlive([](ViewController& self) {
        if (self.audioViewModel->refreshLoops())
            self.loopsReloaded();
    }));
}

void ViewController::showLoadErrors()
{
    if (!lblLoadError.isConnected())
        return;
    auto text = audioViewModel->loadError.value_or("");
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
    bool sizeClassChanged = !previous || previous->horizontalSizeClass != current;
    if (sizeClassChanged && collectionView.isConnected())
        collectionView->collectionViewLayout().invalidateLayout();
}

void ViewController::requestTrackingPermission()
{
    auto& tracking = TrackingAuthorization::shared();
    if (!tracking.isAvailable())
        return;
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
    auto& label = *lblVolume;
    label.setText(tenScaleText(slider.value(), slider.minimumValue(), slider.maximumValue()));
    if (!audioViewModel)
        return;
    double volume = slider.value();
    for (auto& player : audioViewModel->players)
        player->setVolume(volume);
}

void ViewController::tempSliderMoved(Slider& slider)
{
    auto& label = *lblTempo;
    label.setText(deviationPercentText(slider.value(), slider.minimumValue(), slider.maximumValue()));
    if (!audioViewModel)
        return;
    double rate = slider.value();
    for (auto& timePitch : audioViewModel->timePitches)
        timePitch->setRate(rate);
}

void ViewController::stopButtonPressed()
{
    forgetLitTile();
    if (audioViewModel)
        audioViewModel->stopAllLoops();
}

void ViewController::showLoopsStopped()
{
    forgetLitTile();
    if (audioViewModel)
        audioViewModel->noteAllStopped();
}

void ViewController::forgetLitTile()
{
    auto& defaults = UserDefaults::shared();
    defaults.setURL(std::nullopt, AudioViewModel::activeLoopKey);
    defaults.synchronize();
    showLitTile();
}

void ViewController::webClick()
{
    performSegueWithIdentifier("ViewController2WebView");
}

} // namespace tilebeat
