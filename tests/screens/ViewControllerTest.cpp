/*
 * Drives the main screen's controller through its life cycle and its named actions, with fakes in
 * place of the views, the platform and the main queue. A test connects outlets by name, usually
 * through `load`, then sends actions as a control would and reads the results from the fakes. The
 * queue holds its tasks until a test runs them, so what happens at once can be told from what is
 * put off.
 */
#include "screens/main/ViewController.h"

#include "tests/fakes/FakeMainQueue.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakeTrackingAuthorization.h"
#include "tests/fakes/FakeTrigger.h"
#include "tests/fakes/FakeViews.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// The main screen's controller with fake views, as the layout would connect them.
class ViewControllerTest : public testing::Test {
protected:
    // The members are built before this body, so the controller's constructor runs before these
    // fakes are installed. The loop files must be set before `viewDidLoad`, which makes one player
    // for each.
    ViewControllerTest()
    {
        MainQueue::install(&queue);
        TrackingAuthorization::install(&tracking);
        Screen::install(&screen);
        platform.bundle.setLoopFiles({ "s0.mp3", "s1.mp3", "s2.mp3" });
    }
    // This body runs before the members are destroyed, so the installed pointers are cleared while
    // the fakes still exist and the next test finds none left over.
    ~ViewControllerTest() override
    {
        Screen::install(nullptr);
        TrackingAuthorization::install(nullptr);
        MainQueue::install(nullptr);
    }

    // Connects outlets from a map; a name that is not in it gives null, which leaves that outlet
    // unconnected. The transparent `std::less<>` lets a string_view be looked up without making a
    // string.
    void connect(std::map<std::string, View*, std::less<>> views)
    {
        controller.connectOutlets([&views](std::string_view name) {
            auto found = views.find(name);
            return found == views.end() ? nullptr : found->second;
        });
    }
    // Connects all five outlets before loading, and discards what loading prints so that it stays
    // out of the test log.
    void load()
    {
        connect({ { "collectionView", &grid }, { "tempoSlider", &tempo }, { "volumeSlider", &volume },
            { "lblVolume", &volumeLabel }, { "lblTempo", &tempoLabel } });
        testing::internal::CaptureStdout();
        controller.viewDidLoad();
        testing::internal::GetCapturedStdout();
    }
    std::string appearAndRunQueue()
    {
        testing::internal::CaptureStdout();
        controller.viewDidAppear(true);
        queue.runAll();
        return testing::internal::GetCapturedStdout();
    }
    // The name must be one the controller knows, colon included, since the result is dereferenced
    // unchecked.
    void send(const std::string& action, View& sender) { (*controller.actionNamed(action))(sender); }

    FakePlatform platform;
    FakeMainQueue queue;
    FakeTrackingAuthorization tracking;
    FakeScreen screen;
    FakeCollectionView grid;
    // The sliders start where the labels below say: 1.0 is the middle of 0.5..1.5, hence "0%", and
    // the top of 0..1, hence "10".
    FakeSliderView tempo { 1.0f, 0.5f, 1.5f };
    FakeSliderView volume { 1.0f, 0.0f, 1.0f };
    FakeLabel volumeLabel { "10" };
    FakeLabel tempoLabel { "0%" };
    // Declared last so that it is destroyed first, while the views and fakes it was given still
    // exist.
    ViewController controller;
};

TEST_F(ViewControllerTest, LoadingCreatesTheEngineAndInstallsTheGridObjects)
{
    load();
    EXPECT_EQ(controller.loopControls().tileCount(), 3u);
    EXPECT_EQ(platform.engine.players.size(), 3u);
    EXPECT_TRUE(dynamic_cast<AudioCellDelegate*>(grid.delegate));
    EXPECT_TRUE(dynamic_cast<AudioCellDataSource*>(grid.dataSource));
    // Installing the data source is enough at this point; loading asks for no reload of its own.
    EXPECT_EQ(grid.reloads, 0);
}

TEST_F(ViewControllerTest, TheSlidersSetEveryLoopAndTheirLabels)
{
    load();
    volume.current = 0.25f;
    send("volumeSliderMoved:", volume);
    tempo.current = 1.25f;
    send("tempSliderMoved:", tempo);

    // 0.25 of the range is 1 + 9 × 0.25 = 3.25, shown as "3". A tempo of 1.25 is halfway from the
    // middle, 1.0, to the end, 1.5.
    EXPECT_EQ(volumeLabel.current, "3");
    EXPECT_EQ(tempoLabel.current, "+50%");
    for (std::size_t index = 0; index < 3; ++index) {
        // The players get the slider's own value, not the 1 to 10 scale of the label.
        EXPECT_EQ(platform.engine.player(index).volume, 0.25);
        EXPECT_EQ(platform.engine.timePitch(index).rate(), 1.25);
    }
}

TEST_F(ViewControllerTest, StopClearsTheKeyReloadsAndStopsEvenWhenNothingPlays)
{
    load();
    auto& trigger = *platform.interAppAudio.madeTriggers.back();
    // The key is written by hand and no tile is tapped, so the stop below finds no loop playing.
    platform.defaults.setObject("s1", "fileNameActive");

    send("stopButtonPressed:", volumeLabel);

    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
    EXPECT_EQ(grid.reloads, 1);
    // Its state was 0 when it was made.
    EXPECT_THAT(trigger.states, testing::ElementsAre(0, 0));
}

TEST_F(ViewControllerTest, BeforeLoadingTheActionsStillWriteTheLabelsAndTheKey)
{
    // The sliders are left out and `viewDidLoad` is not called: the volume action reads its value
    // from the sender, and needs only the label's outlet.
    connect({ { "collectionView", &grid }, { "lblVolume", &volumeLabel }, { "lblTempo", &tempoLabel } });
    platform.defaults.setObject("s1", "fileNameActive");
    volume.current = 0.5f;
    send("volumeSliderMoved:", volume);
    send("stopButtonPressed:", volumeLabel);
    EXPECT_EQ(volumeLabel.current, "5");
    EXPECT_FALSE(platform.defaults.valueForKey("fileNameActive"));
}

TEST_F(ViewControllerTest, TheGridLayoutIsInvalidatedOnlyWhenTheHorizontalSizeClassChanges)
{
    load();
    using enum UserInterfaceSizeClass;
    struct Case {
        TraitCollection traits;
        int invalidations;
    };
    // The counts are running totals on one controller, so the order of the rows matters. The first
    // trait is the horizontal class: the fourth row changes only the second one, and the total
    // stays at 2.
    const Case cases[] = {
        { { Compact, Regular }, 1 }, // the first report has no previous traits
        { { Compact, Compact }, 1 }, // a turn that keeps the width compact
        { { Regular, Compact }, 2 },
        { { Regular, Regular }, 2 },
        { { Compact, Regular }, 3 },
    };
    for (const auto& test : cases) {
        controller.setTraitCollection(test.traits);
        EXPECT_EQ(grid.layout.invalidations, test.invalidations);
    }
}

// Nothing is loaded or connected here, so hiding the bar and following the segue must work without
// any outlet.
TEST_F(ViewControllerTest, TheNavigationBarIsHiddenWhileTheScreenShowsAndTheWebButtonLeadsToThePage)
{
    FakeNavigationController navigation;
    controller.setNavigationController(&navigation);
    controller.viewWillAppear(true);
    EXPECT_TRUE(navigation.bar.hidden);
    send("webClick:", volumeLabel);
    EXPECT_THAT(navigation.segues, testing::ElementsAre("ViewController2WebView"));
    controller.viewWillDisappear(true);
    EXPECT_FALSE(navigation.bar.hidden);
}

TEST_F(ViewControllerTest, EachAppearanceQueuesOneTrackingRequest)
{
    using enum TrackingAuthorizationStatus;
    struct Case {
        bool available;
        TrackingAuthorizationStatus status;
        TrackingAuthorizationStatus answer;
        int requests;
        const char* output;
    };
    // The number printed is the answer's value, such as 3 for Authorized. An earlier denial is
    // still asked about again, but a restricted device gets only the message, and where tracking
    // is unavailable the queued task does nothing.
    const Case cases[] = {
        { false, NotDetermined, Authorized, 0, "" },
        { true, Restricted, Authorized, 0, "Tracking is restricted on this device.\n" },
        { true, NotDetermined, Authorized, 1, "Tracking status: 3\n" },
        { true, Denied, Denied, 1, "Tracking status: 2\n" },
        { true, NotDetermined, NotDetermined, 1, "Tracking status: 0\n" },
    };
    for (const auto& test : cases) {
        // Assigning in place keeps the installed pointer valid and sets the request count back to
        // 0 for each row.
        tracking = {};
        tracking.available = test.available;
        tracking.status = test.status;
        tracking.answer = test.answer;

        controller.viewDidAppear(true);
        // Exactly one task also shows that the row before left the queue empty.
        EXPECT_EQ(queue.tasks.size(), 1u);
        EXPECT_EQ(tracking.requests, 0);
        testing::internal::CaptureStdout();
        queue.runAll();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), test.output);
        EXPECT_EQ(tracking.requests, test.requests);
    }
}

TEST_F(ViewControllerTest, TilesAreAThirdOfTheScreenLessTheSideInsets)
{
    load();
    struct Case {
        double screenWidth;
        double left;
        double right;
        double side;
    };
    // The side is a third of the width less the left and right insets: 375 / 3 - 10 - 10 = 105.
    // The other two insets, 10 in each row, take nothing off, as the last row's 100 shows.
    const Case cases[] = { { 375, 10, 10, 105 }, { 400, 10, 10, 400.0 / 3 - 20 }, { 300, 0, 0, 100 } };
    for (const auto& test : cases) {
        screen.size.width = test.screenWidth;
        grid.layout.inset = { 10, test.left, 10, test.right };
        auto size = grid.delegate->sizeForItemAtIndexPath(grid, grid.layout, { 0, 2 });
        EXPECT_EQ(size, (Size { test.side, test.side }));
    }
}

// A layout of another type than the grid's own, which the delegate must refuse when asked for a
// tile size.
struct FreeFormLayout final : CollectionViewLayout {
    void invalidateLayout() override { }
};

using ViewControllerDeathTest = ViewControllerTest;

TEST_F(ViewControllerDeathTest, MissingOutletsAndForeignLayoutsStopTheProgram)
{
    // EXPECT_DEATH runs its statement in a child process, so this controller stays as it was.
    // These three checks must come before `load`, which connects the outlets they expect to be
    // missing.
    EXPECT_DEATH(controller.viewDidLoad(), "outlet 'tempoSlider' is not connected");
    EXPECT_DEATH(send("volumeSliderMoved:", volume), "outlet 'lblVolume' is not connected");
    EXPECT_DEATH(send("stopButtonPressed:", volume), "outlet 'collectionView' is not connected");
    load();
    FreeFormLayout layout;
    EXPECT_DEATH(
        grid.delegate->sizeForItemAtIndexPath(grid, layout, { 0, 0 }), "Fatal error: file AudioCellDelegate");
}

} // namespace
