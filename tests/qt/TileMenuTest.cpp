// A tile's context menu on the real main screen, made as the application makes it: its loop's tempo,
// halved, doubled, typed in and detected again, and its play mode, kept in a real loop settings file, and
// what the window shows of them.

#include "controls/ControlSurfaces.h"
#include "controls/SessionManagerClient.h"
#include "platform/settings/LoopSettingsFile.h"
#include "tests/qt/MainScreenFixture.h"
#include "tests/support/NsmServer.h"
#include "tests/support/TemporaryDirectory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

using namespace tilebeat;
using testing::ElementsAre;

namespace {

class TileMenuTest : public MainScreenFixture {
protected:
    TileMenuTest() { LoopSettings::install(&settings); }
    ~TileMenuTest() override
    {
        surfaces.reset();
        window.reset();
        LoopSettings::install(&loopSettings);
    }

    // Opens the window with the controls made for it, as the application does, in `session` if any.
    void openWithMenus(int loopCount, SessionManagerClient* session = nullptr)
    {
        surfaces.reset();
        open(loopCount);
        surfaces = std::make_unique<ControlSurfaces>(
            *window, controller().loopControls(), session, nullptr, nullptr, platform.defaults);
    }
    // The tempo lines of tile `index`'s menu, opened with a right click, choosing `choice` among them; a
    // line that cannot be chosen is in brackets.
    std::vector<QString> menuOf(std::size_t index, const QString& choice = {})
    {
        openMenu(index);
        auto* menu = window->findChild<QMenu*>("tileMenu");
        EXPECT_TRUE(menu);
        if (!menu)
            return {};
        std::vector<QString> lines;
        // Between the first separator, after the play modes, and the next.
        int separators = 0;
        for (auto* action : menu->actions()) {
            separators += action->isSeparator();
            if (action->isSeparator() || separators != 1)
                continue;
            lines.push_back(action->isEnabled() ? action->text() : "[" + action->text() + "]");
            if (action->text() == choice && action->isEnabled())
                action->trigger();
        }
        delete menu;
        return lines;
    }
    void openMenu(std::size_t index)
    {
        auto& tile = cell(index);
        auto at = tile.rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tile.mapToGlobal(at));
        QApplication::sendEvent(&tile, &event);
    }
    void chooseTempo(std::size_t index, const QString& choice)
    {
        auto lines = menuOf(index, choice);
        EXPECT_NE(std::find(lines.begin(), lines.end(), choice), lines.end()) << choice.toStdString();
    }
    QString firstLineOf(std::size_t index)
    {
        auto lines = menuOf(index);
        return lines.empty() ? QString() : lines.front();
    }
    QString sessionTempo() const { return child<QLabel>("lblSessionTempo").text(); }
    LoopSetting stored(const char* loop) const
    {
        return LoopSettingsFile(file(), LoopSettingsFile::Saving::WhenAsked).settingOf(loop);
    }
    std::filesystem::path file() const { return configuration.path() / "loops.plist"; }

    TemporaryDirectory configuration;
    LoopSettingsFile settings { file(), LoopSettingsFile::Saving::EveryChange };
    std::unique_ptr<ControlSurfaces> surfaces;
};

TEST_F(TileMenuTest, HalvesDoublesTypesAndForgetsATilesTempoAsTheWindowShows)
{
    openWithMenus(3);
    EXPECT_THAT(menuOf(1), ElementsAre("[Tempo not found yet]"));
    tempi.findAll(120);
    click(cell(1));
    EXPECT_EQ(sessionTempo(), "120.0 BPM");
    EXPECT_THAT(
        menuOf(1), ElementsAre("[120.0 BPM, 4 beats (length)]", "½×", "2×", "Tempo…", "[Detect again]"));

    chooseTempo(1, "2×");
    EXPECT_EQ(sessionTempo(), "240.0 BPM");
    EXPECT_EQ(firstLineOf(1), "[240.0 BPM, 8 beats (set)]");
    // A bundled loop is kept by its name.
    EXPECT_EQ(stored("s1.mp3"), (LoopSetting { .tempo = 240.0, .beats = 8 }));

    for (auto* shown :
        { "[120.0 BPM, 4 beats (set)]", "[60.0 BPM, 2 beats (set)]", "[30.0 BPM, 1 beat (set)]" }) {
        chooseTempo(1, "½×");
        EXPECT_EQ(firstLineOf(1), shown);
    }
    EXPECT_EQ(sessionTempo(), "30.0 BPM");
    // One beat cannot be halved.
    EXPECT_EQ(menuOf(1).at(1), "[½×]");

    // A typed tempo takes the whole beats nearest it: 95 BPM would be 3.17 beats of the loop's 2 s.
    chooseTempo(1, "Tempo…");
    auto* dialog = window->findChild<QInputDialog*>("tempoDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->doubleValue(), 30.0);
    dialog->setDoubleValue(95);
    dialog->accept();
    EXPECT_EQ(sessionTempo(), "90.0 BPM");
    EXPECT_EQ(firstLineOf(1), "[90.0 BPM, 3 beats (set)]");
    EXPECT_EQ(stored("s1.mp3"), (LoopSetting { .tempo = 90.0, .beats = 3 }));

    // The other tiles kept their own; with none lit the most common tempo shows.
    EXPECT_EQ(firstLineOf(0), "[120.0 BPM, 4 beats (length)]");
    click(child<QAbstractButton>("stopButton"));
    EXPECT_EQ(sessionTempo(), "120.0 BPM");

    chooseTempo(1, "Detect again");
    EXPECT_EQ(firstLineOf(1), "[120.0 BPM, 4 beats (length)]");
    EXPECT_EQ(stored("s1.mp3"), LoopSetting {});
}

TEST_F(TileMenuTest, ASetTempoAndPlayModeAreTheTilesAtTheNextStart)
{
    openWithMenus(3);
    tempi.findAll(120);
    chooseTempo(2, "2×");
    chooseTempo(0, "2×");
    chooseTempo(0, "Detect again");
    ASSERT_TRUE(choose(cell(1), "Play While Held"));
    EXPECT_EQ(stored("s1.mp3"), (LoopSetting { .playMode = PlayMode::Gate }));

    openWithMenus(3);
    tempi.findAll(120);
    EXPECT_EQ(firstLineOf(0), "[120.0 BPM, 4 beats (length)]");
    EXPECT_EQ(firstLineOf(2), "[240.0 BPM, 8 beats (set)]");
    EXPECT_EQ(controller().loopControls().tileMode(1), PlayMode::Gate);
    click(cell(2));
    EXPECT_EQ(sessionTempo(), "240.0 BPM");
    // Back to playing once, the loop has no settings left.
    ASSERT_TRUE(choose(cell(1), "Play Once"));
    EXPECT_EQ(stored("s1.mp3"), LoopSetting {});
}

TEST_F(TileMenuTest, TheMenuKeyOpensTheMenuOfTheTileWithTheFocusRing)
{
    openWithMenus(3);
    tempi.findAll(120);
    chooseTempo(1, "2×");
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Right);
    ASSERT_EQ(grid().focusedItem(), 1);
    // The grid's own menu, which would open in its place, runs until it is closed.
    QTimer::singleShot(0, [] {
        if (auto* popup = QApplication::activePopupWidget(); popup && popup->objectName() != "tileMenu")
            popup->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, {}, grid().mapToGlobal(QPoint()));
    QApplication::sendEvent(&grid(), &event);
    auto* menu = window->findChild<QMenu*>("tileMenu");
    ASSERT_TRUE(menu);
    auto actions = menu->actions();
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(),
        [](QAction* action) { return action->text() == "240.0 BPM, 8 beats (set)"; }));
    delete menu;
}

// In a session manager's session the loops' settings are the session's: restored from its last save,
// changed as unsaved state, and written to it only when it saves.
TEST_F(TileMenuTest, InASessionTheLoopSettingsAreTheSessions)
{
    auto pathPrefix = configuration.path() / "session" / "tilebeat.nTEST";
    std::filesystem::create_directories(pathPrefix);
    auto sessionFile = pathPrefix / "loops.plist";
    {
        LoopSettingsFile saved(sessionFile, LoopSettingsFile::Saving::EveryChange);
        saved.setSetting("s0.mp3", { .tempo = 60.0, .beats = 2 });
    }
    NsmServer server(pathPrefix.string(), "nTEST");
    auto joined = SessionManagerClient::join(server.url(), "tilebeat");
    ASSERT_FALSE(joined.isError()) << joined.error().message;
    auto& session = *joined.value();
    LoopSettings::install(&session.loopSettings());
    openWithMenus(3, &session);
    tempi.findAll(120);
    auto told = [&](const std::string& path) {
        return QTest::qWaitFor([&] {
            auto paths = server.paths();
            return std::find(paths.begin(), paths.end(), path) != paths.end();
        });
    };
    EXPECT_EQ(firstLineOf(0), "[60.0 BPM, 2 beats (set)]");

    chooseTempo(1, "2×");
    EXPECT_TRUE(told("/nsm/client/is_dirty"));
    EXPECT_EQ(LoopSettingsFile(sessionFile, LoopSettingsFile::Saving::WhenAsked).settingOf("s1.mp3"),
        LoopSetting {});
    server.send("/nsm/client/save");
    EXPECT_TRUE(told("/nsm/client/is_clean"));
    LoopSettingsFile saved(sessionFile, LoopSettingsFile::Saving::WhenAsked);
    EXPECT_EQ(saved.settingOf("s0.mp3"), (LoopSetting { .tempo = 60.0, .beats = 2 }));
    EXPECT_EQ(saved.settingOf("s1.mp3"), (LoopSetting { .tempo = 240.0, .beats = 8 }));
    EXPECT_FALSE(std::filesystem::exists(file())) << "the user's own settings are left alone";
    surfaces.reset();
    window.reset();
}

} // namespace
