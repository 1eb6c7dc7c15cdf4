#include "platform/qt/application/QtMainWindow.h"

#include "platform/qt/QtCollectionView.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QScreen>

namespace tilebeat {

namespace {

// The style sheet's dark room for what Qt draws from the palette alone: the grid's menu and Qt's
// own folder chooser, whose backgrounds would else stay light under the style sheet's light text.
QPalette darkRoomPalette()
{
    QPalette palette;
    const QColor text(0xd9, 0xdc, 0xe3), faint(0x6b, 0x70, 0x80);
    palette.setColor(QPalette::Window, QColor(0x1b, 0x1e, 0x25));
    palette.setColor(QPalette::Base, QColor(0x14, 0x16, 0x1b));
    palette.setColor(QPalette::AlternateBase, QColor(0x1b, 0x1e, 0x25));
    palette.setColor(QPalette::Button, QColor(0x24, 0x28, 0x33));
    palette.setColor(QPalette::ToolTipBase, QColor(0x24, 0x28, 0x33));
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText })
        palette.setColor(role, text);
    palette.setColor(QPalette::PlaceholderText, faint);
    palette.setColor(QPalette::Light, QColor(0x3a, 0x3f, 0x4b));
    palette.setColor(QPalette::Midlight, QColor(0x2e, 0x33, 0x3e));
    palette.setColor(QPalette::Mid, QColor(0x26, 0x2a, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x10, 0x12, 0x16));
    palette.setColor(QPalette::Highlight, QColor(0xb9, 0x8a, 0x48));
    palette.setColor(QPalette::HighlightedText, QColor(0x14, 0x16, 0x1b));
    for (auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        palette.setColor(QPalette::Disabled, role, faint);
    return palette;
}

} // namespace

QtMainWindow::QtMainWindow(const std::filesystem::path& resourcesDirectory)
    : m_images(resourcesDirectory)
    , m_navigationController(new QtNavigationController(resourcesDirectory, this))
{
    setObjectName("mainWindow");
    setWindowTitle("tilebeat");
    setCentralWidget(m_navigationController);
    resize(initialWidth, initialHeight);
    // Below this the controls no longer fit beside the tiles.
    setMinimumSize(240, 360);

    QApplication::setPalette(darkRoomPalette());
    QFile style(QString::fromStdString((resourcesDirectory / "Style.qss").string()));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));

    composeWithOpenGLFromTheStart();

    Screen::install(this);
    ImageLibrary::install(&m_images);
    NetworkActivityIndicator::install(&m_navigationController->navigationBar().busyIndicator());
    m_navigationController->updateTraits(bounds());
}

QtMainWindow::~QtMainWindow()
{
    // The screens go first: their controllers may still ask for these services as they go.
    delete m_navigationController;
    NetworkActivityIndicator::install(nullptr);
    ImageLibrary::install(nullptr);
    Screen::install(nullptr);
}

void QtMainWindow::composeWithOpenGLFromTheStart()
{
    // A widget drawn by OpenGL (the information page's web view is one) turns on OpenGL composition
    // for its whole window, and a window shown without it is then destroyed and made again: a new
    // native window, at another place, without the keyboard. A hidden one from the start makes the
    // window composed so at once, where the platform composes with OpenGL at all.
    auto* shared = QOpenGLContext::globalShareContext();
    if (!shared || !shared->isValid())
        return;
    auto* composition = new QOpenGLWidget(this);
    composition->setObjectName("openGLComposition");
    composition->setFixedSize(0, 0);
    composition->hide();
}

void QtMainWindow::showRootScreen(
    std::string_view layoutName, std::unique_ptr<ViewControllerBase> rootController)
{
    m_navigationController->pushViewController(std::move(rootController), layoutName);
    show();
    fitHeightToWholeRows();
}

void QtMainWindow::fitHeightToWholeRows()
{
    // Shown, the grid has laid its tiles out for the window's width.
    auto* grid = m_navigationController->findChild<QtCollectionView*>();
    if (!grid)
        return;
    int aroundGrid = height() - grid->viewport()->height();
    int frame = frameGeometry().height() - height();
    int available = screen()->availableGeometry().height() - frame - aroundGrid;
    resize(width(), std::max(aroundGrid + grid->heightForWholeRows(available), minimumHeight()));
}

Size QtMainWindow::bounds() const
{
    return { static_cast<double>(width()), static_cast<double>(height()) };
}

void QtMainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_navigationController->updateTraits(bounds());
}

} // namespace tilebeat
