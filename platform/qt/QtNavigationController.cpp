/*
 * Keeps a stack of screens, each a controller paired with its root widget, and tells the
 * controllers as they appear and disappear. A segue finds a layout name and a factory by
 * identifier and ends in a push; the pop call, the back button and the back shortcut all end in
 * goBack. Both directions go through showTop, which brings the visible widget, focus, title and
 * back button in line with the last entry of m_screens.
 */
#include "platform/qt/QtNavigationController.h"

#include "platform/core/FatalError.h"

#include <QVBoxLayout>

namespace tilebeat {

TraitCollection traitsForContentArea(Size contentArea)
{
    constexpr double regularFrom = 600;
    auto sizeClass = [](double length) {
        return length < regularFrom ? UserInterfaceSizeClass::Compact : UserInterfaceSizeClass::Regular;
    };
    // The two lengths are judged apart: 800 by 599 gives a regular width and a compact height, and
    // exactly 600 is regular.
    return { sizeClass(contentArea.width), sizeClass(contentArea.height) };
}

QtNavigationController::QtNavigationController(std::filesystem::path resourcesDirectory, QWidget* parent)
    : QWidget(parent)
    , m_loader(std::move(resourcesDirectory))
    , m_bar(new QtNavigationBar(this))
    , m_stack(new QStackedWidget(this))
{
    setObjectName("navigationController");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    connect(&m_bar->backButton(), &QToolButton::clicked, this, [this] { goBack(Qt::MouseFocusReason); });
    connect(&m_bar->backShortcut(), &QShortcut::activated, this, [this] { goBack(Qt::ShortcutFocusReason); });
}

QtNavigationController::~QtNavigationController()
{
    // Controllers go before their views: what they hold may point into them.
    while (!m_screens.empty()) {
        m_screens.back().controller.reset();
        delete m_screens.back().root;
        m_screens.pop_back();
    }
}

void QtNavigationController::registerSegue(
    std::string identifier, std::string layoutName, ControllerFactory makeController)
{
    // Registering an identifier again replaces its earlier segue.
    m_segues.insert_or_assign(
        std::move(identifier), Segue { std::move(layoutName), std::move(makeController) });
}

void QtNavigationController::performSegue(std::string_view identifier, ViewControllerBase&)
{
    auto found = m_segues.find(identifier);
    if (found == m_segues.end())
        fatalError("there is no segue with the identifier '" + std::string(identifier) + "'");
    pushViewController(found->second.makeController(), found->second.layoutName);
}

void QtNavigationController::pushViewController(
    std::unique_ptr<ViewControllerBase> controller, std::string_view layoutName)
{
    // The reference stays valid when the pointer is moved into m_screens below, since the
    // controller itself does not move.
    auto& pushed = *controller;
    pushed.setNavigationController(this);
    auto* root = m_loader.loadScreen(layoutName, pushed, m_stack);
    m_stack->addWidget(root);
    pushed.viewDidLoad();

    // The new screen is not in m_screens yet, so this is still the one being covered, or null for
    // the first screen.
    if (auto* covered = topViewController())
        covered->viewWillDisappear(true);
    m_screens.push_back({ std::move(controller), root });
    // The latest traits are handed over before the screen appears, as updateTraits reaches only
    // screens already on the stack.
    pushed.setTraitCollection(m_traits);
    pushed.viewWillAppear(true);
    showTop(Qt::OtherFocusReason);
    pushed.viewDidAppear(true);
}

void QtNavigationController::popViewController()
{
    goBack(Qt::OtherFocusReason);
}

void QtNavigationController::goBack(Qt::FocusReason reason)
{
    // The bottom screen stays: with one entry there is nothing to reveal.
    if (m_screens.size() < 2)
        return;
    // The entry leaves m_screens before any callback runs, so topViewController already gives the
    // revealed screen, while the leaving controller lives on in this local until the other has
    // appeared.
    auto leaving = std::move(m_screens.back());
    m_screens.pop_back();
    leaving.controller->viewWillDisappear(true);
    auto& revealed = *topViewController();
    revealed.viewWillAppear(true);
    showTop(reason);
    revealed.viewDidAppear(true);
    leaving.controller.reset();
    m_stack->removeWidget(leaving.root);
    // Deleted later: the back button's click that got us here may still be on the stack.
    leaving.root->deleteLater();
}

ViewControllerBase* QtNavigationController::topViewController() const
{
    return m_screens.empty() ? nullptr : m_screens.back().controller.get();
}

namespace {

// The keyboard starts on the first control of a screen that comes on top, in its tab order (the
// grid, on the main screen), as the focus of the screen that went would otherwise be lost.
void focusFirstControl(QWidget& screen, Qt::FocusReason reason)
{
    // The focus chain is a ring through the whole window, so the walk may pass widgets outside the
    // screen, which isAncestorOf skips, and it ends on coming back to the screen. If no widget
    // qualifies, the focus stays as it was.
    for (auto* widget = screen.nextInFocusChain(); widget != &screen; widget = widget->nextInFocusChain()) {
        if (screen.isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(&screen)) {
            widget->setFocus(reason);
            return;
        }
    }
}

} // namespace

void QtNavigationController::showTop(Qt::FocusReason reason)
{
    auto& top = m_screens.back();
    m_stack->setCurrentWidget(top.root);
    focusFirstControl(*top.root, reason);
    m_bar->setTitle(top.root->windowTitle());
    m_bar->backButton().setVisible(m_screens.size() > 1);
}

void QtNavigationController::updateTraits(Size contentArea)
{
    m_traits = traitsForContentArea(contentArea);
    for (auto& screen : m_screens)
        screen.controller->setTraitCollection(m_traits);
}

} // namespace tilebeat
