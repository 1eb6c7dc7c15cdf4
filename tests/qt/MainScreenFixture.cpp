#include "tests/qt/MainScreenFixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTest>

namespace tilebeat {

MainScreenFixture::MainScreenFixture()
{
    MainQueue::install(&mainQueue);
    TrackingAuthorization::install(&tracking);
    tracking.available = false;
    LoopTempi::install(&tempi);
}

MainScreenFixture::~MainScreenFixture()
{
    // The window has to go before the services it may still use. Left to the member's own
    // destruction, it would outlive them, as members are destroyed after this body.
    window.reset();
    LoopTempi::install(nullptr);
    TrackingAuthorization::install(nullptr);
    MainQueue::install(nullptr);
}

void MainScreenFixture::writeResource(const QString& name, const QByteArray& content)
{
    QFile file(resources.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray MainScreenFixture::sourceLayout() const
{
    QFile file(TILEBEAT_SOURCE_RESOURCES "/Main.ui");
    // Fatal assertions work only in functions that return nothing, so this one records the failure
    // and goes on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

void MainScreenFixture::makeResources(int loopCount)
{
    ASSERT_TRUE(resources.isValid());
    writeResource("Main.ui", sourceLayout());
    QFile style(TILEBEAT_SOURCE_RESOURCES "/Style.qss");
    ASSERT_TRUE(style.open(QIODevice::ReadOnly));
    writeResource("Style.qss", style.readAll());

    // The list is created even for a count of 0, which makes a bundle with no loops rather than
    // one without a list.
    platform.bundle.mp3Files.emplace();
    for (int index = 0; index < loopCount; ++index) {
        platform.bundle.mp3Files->emplace_back("/bundle/s" + std::to_string(index) + ".mp3");
        QImage tile(120, 120, QImage::Format_RGB32);
        // The blue part carries the index, so no two tiles look alike: tile 3 is (30, 50, 93) in
        // i3.png and (240, 170, 63) when lit, in i3i.png.
        tile.fill(QColor(30, 50, 90 + index));
        ASSERT_TRUE(tile.save(resources.filePath(QString("i%1.png").arg(index)), "PNG"));
        tile.fill(QColor(240, 170, 60 + index));
        ASSERT_TRUE(tile.save(resources.filePath(QString("i%1i.png").arg(index)), "PNG"));
    }
}

void MainScreenFixture::open(int loopCount)
{
    // Resources are made once. When Main.ui is already there, from an earlier open() or from the
    // test itself, loopCount has no effect.
    if (!QFile::exists(resources.filePath("Main.ui")))
        makeResources(loopCount);
    // One window at a time: a window is the process-wide screen while it exists.
    window.reset();
    testing::internal::CaptureStdout();
    window = std::make_unique<QtMainWindow>(resources.path().toStdString());
    window->showRootScreen("Main", std::make_unique<ViewController>());
    testing::internal::GetCapturedStdout();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

QtCollectionView& MainScreenFixture::grid() const
{
    return child<QtCollectionView>("collectionView");
}

QWidget& MainScreenFixture::cell(std::size_t index) const
{
    return *grid().visibleCells().at(index);
}

std::vector<std::int64_t> MainScreenFixture::activeTiles() const
{
    std::vector<std::int64_t> active;
    const auto& cells = grid().visibleCells();
    for (std::size_t index = 0; index < cells.size(); ++index) {
        // Compares pointers, which works because the library gives the same object each time for a
        // name.
        auto* imageView = dynamic_cast<ImageView*>(cells[index]->viewWithTag(1));
        auto name = "i" + std::to_string(index) + "i";
        if (imageView && imageView->image() == ImageLibrary::shared().imageNamed(name))
            active.push_back(static_cast<std::int64_t>(index));
    }
    return active;
}

bool MainScreenFixture::everyTileShowsItsOwnImage() const
{
    auto active = activeTiles();
    const auto& cells = grid().visibleCells();
    for (std::size_t index = 0; index < cells.size(); ++index) {
        auto* imageView = dynamic_cast<ImageView*>(cells[index]->viewWithTag(1));
        bool isActive
            = std::find(active.begin(), active.end(), static_cast<std::int64_t>(index)) != active.end();
        // A lit tile must show "i2i" and any other "i2", for position 2. A tile with its
        // neighbour's image is not counted as active and fails here.
        auto name = "i" + std::to_string(index) + (isActive ? "i" : "");
        if (!imageView || !imageView->image()
            || imageView->image() != ImageLibrary::shared().imageNamed(name))
            return false;
    }
    return true;
}

void MainScreenFixture::click(QWidget& widget) const
{
    testing::internal::CaptureStdout();
    QTest::mouseClick(&widget, Qt::LeftButton, {}, widget.rect().center());
    testing::internal::GetCapturedStdout();
}

bool MainScreenFixture::choose(QWidget& widget, const QString& item)
{
    auto at = widget.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    auto* menu = window->findChild<QMenu*>("tileMenu");
    if (!menu)
        menu = window->findChild<QMenu*>("midiMenu");
    if (!menu)
        return false;
    bool chosen = false;
    for (auto* action : menu->actions()) {
        // An entry that is there but disabled is not triggered, and the result is then false.
        if (action->text() == item && action->isEnabled()) {
            action->trigger();
            chosen = true;
        }
    }
    menu->close();
    // Deleted at once, so that the next call cannot find this menu again by its name.
    delete menu;
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return chosen;
}

ViewController& MainScreenFixture::controller() const
{
    return dynamic_cast<ViewController&>(*window->navigationController().topViewController());
}

std::int64_t MainScreenFixture::currentLoop() const
{
    auto loop = controller().loopControls().loopToResume();
    // -1 stands for no loop, as 0 is the first one.
    return loop ? static_cast<std::int64_t>(*loop) : -1;
}

} // namespace tilebeat
