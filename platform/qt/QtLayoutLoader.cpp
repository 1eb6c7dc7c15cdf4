/*
 * Turns a Qt Designer layout file into a live screen: a widget tree of the program's own classes,
 * wired to a view controller. The XML is parsed first so that cell prototypes can be cut out of
 * it; what is left is loaded as the screen, and each prototype becomes a factory registered with
 * its collection view, which loads the saved XML again for every cell it makes. Outlets, actions
 * and shortcuts are then joined to the finished tree by object name or widget property. A layout
 * that cannot be read or loaded, or names an unknown action, ends in a fatal error.
 */
#include "platform/qt/QtLayoutLoader.h"

#include "platform/core/FatalError.h"
#include "platform/qt/QtButton.h"
#include "platform/qt/QtCollectionView.h"
#include "platform/qt/QtImageView.h"
#include "platform/qt/QtLabel.h"
#include "platform/qt/QtSegmentedControl.h"
#include "platform/qt/QtSlider.h"
#include "platform/qt/QtStepper.h"
#include "platform/qt/QtSwitch.h"
#include "platform/qt/web/WebViewLoader.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QShortcut>
#include <QUiLoader>
#include <map>
#include <vector>

namespace tilebeat {

namespace {

// Makes our own widget classes for the class names of the layout.
class WidgetFactory final : public QUiLoader {
public:
    // QUiLoader calls this for each widget in the file. Classes makeWidget does not know, such as
    // plain containers, go to the base class, which also names them; our own widgets must be named
    // here, or the lookups by object name would miss them.
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        QWidget* widget = makeWidget(className, parent);
        if (!widget)
            return QUiLoader::createWidget(className, parent, name);
        widget->setObjectName(name);
        return widget;
    }

private:
    static QWidget* makeWidget(const QString& className, QWidget* parent)
    {
        if (className == "QLabel")
            return new QtLabel(parent);
        if (className == "QPushButton")
            return new QtButton(parent);
        if (className == "QSlider")
            return new QtSlider(parent);
        if (className == "QCheckBox")
            return new QtSwitch(parent);
        if (className == "QComboBox")
            return new QtSegmentedControl(parent);
        if (className == "QSpinBox")
            return new QtStepper(parent);
        if (className == "ImageView")
            return new QtImageView(parent);
        if (className == "CollectionView")
            return new QtCollectionView(parent);
        if (className == "CollectionViewCell")
            return new QtCollectionViewCell(parent);
        if (className == "WebView")
            return createWebView(parent);
        return nullptr;
    }
};

// One cell cut out of a screen: the object name of its collection view, its reuse identifier, and
// a complete layout document that loads without the screen's.
struct CellPrototype {
    QString collectionViewName;
    std::string identifier;
    QByteArray layout;
};

// Looks only at the widget's direct properties, not at those of nested widgets. The value is the
// text of the property's first child element, whatever its type: a string element holding "tile"
// gives "tile". A missing property gives an empty string, the same as an empty value.
QString propertyText(const QDomElement& widget, const QString& propertyName)
{
    for (auto property = widget.firstChildElement("property"); !property.isNull();
         property = property.nextSiblingElement("property")) {
        if (property.attribute("name") == propertyName)
            return property.firstChildElement().text();
    }
    return {};
}

// Takes the cell prototypes out of `document`, each as a layout of its own.
std::vector<CellPrototype> takeCellPrototypes(QDomDocument& document)
{
    std::vector<CellPrototype> prototypes;
    // The node list from elementsByTagName is live, so removing widgets while walking it would
    // shift the indexes and skip some. The cells are gathered here first and removed in the second
    // loop.
    std::vector<QDomElement> found;
    auto widgets = document.elementsByTagName("widget");
    for (int index = 0; index < widgets.size(); ++index) {
        auto widget = widgets.at(index).toElement();
        auto parent = widget.parentNode().toElement();
        // A cell must sit directly in the collection view and have an identifier; other widgets
        // stay in the screen's layout.
        if (parent.tagName() == "widget" && parent.attribute("class") == "CollectionView"
            && !propertyText(widget, "reuseIdentifier").isEmpty())
            found.push_back(widget);
    }
    for (auto& widget : found) {
        QDomDocument layout;
        auto ui = layout.createElement("ui");
        ui.setAttribute("version", "4.0");
        layout.appendChild(ui);
        // The deep import copies the cell with all its nested widgets, while the original stays in
        // place until it is removed below.
        ui.appendChild(layout.importNode(widget, true));
        // The parent's name has to be read before the removal, after which the cell has no parent.
        // A cell "tile" in the collection view "grid" gives the name "grid", the identifier "tile"
        // and its own XML.
        prototypes.push_back({ widget.parentNode().toElement().attribute("name"),
            propertyText(widget, "reuseIdentifier").toStdString(), layout.toByteArray() });
        widget.parentNode().removeChild(widget);
    }
    return prototypes;
}

QWidget* loadWidgets(const QByteArray& layout, QWidget* parent)
{
    QBuffer buffer;
    buffer.setData(layout);
    buffer.open(QIODevice::ReadOnly);
    // QUiLoader loads every Qt Designer widget plugin as it is made, Qt WebEngine's among them, which
    // would map Chromium into the process long before a web view is wanted. No layout of ours uses
    // those plugins, so the loader is made while Qt knows no plugin paths.
    auto pluginPaths = QCoreApplication::libraryPaths();
    // The library paths belong to the whole application, so they are put back as soon as the
    // loader exists and before it builds any widget.
    QCoreApplication::setLibraryPaths({});
    WidgetFactory factory;
    QCoreApplication::setLibraryPaths(pluginPaths);
    // Null when the layout does not load; both callers turn that into a fatal error.
    return factory.load(&buffer, parent);
}

// What the widgets read from their layout properties once all are set.
void applyLayoutProperties(QWidget& root)
{
    // findChildren leaves out the widget it is called on, so the root is added by hand.
    auto widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (auto* widget : widgets) {
        if (auto* slider = dynamic_cast<QtSlider*>(widget))
            slider->applyLayoutProperties();
        if (auto* collectionView = dynamic_cast<QtCollectionView*>(widget))
            collectionView->readLayoutProperties();
    }
}

void installCellPrototypes(QWidget& root, const std::vector<CellPrototype>& prototypes)
{
    for (const auto& prototype : prototypes) {
        auto* collectionView
            = dynamic_cast<QtCollectionView*>(root.findChild<QWidget*>(prototype.collectionViewName));
        // A prototype whose collection view is not found by name below the root is passed over
        // silently.
        if (!collectionView)
            continue;
        // The factory holds its own copy of the layout because it outlives the prototype list,
        // which is local to loadScreen.
        collectionView->addCellPrototype(prototype.identifier, [layout = prototype.layout](QWidget* parent) {
            auto* cell = dynamic_cast<QtCollectionViewCell*>(loadWidgets(layout, parent));
            if (!cell)
                fatalError("a cell prototype of the layout is not a CollectionViewCell");
            applyLayoutProperties(*cell);
            return cell;
        });
    }
}

void connectActions(QWidget& root, ViewControllerBase& controller, std::string_view layoutName)
{
    for (auto* widget : root.findChildren<QWidget*>()) {
        // A widget without the property gives an empty name and is skipped.
        auto name = widget->property("action").toString().toStdString();
        if (name.empty())
            continue;
        const auto* action = controller.actionNamed(name);
        if (!action)
            fatalError("the layout '" + std::string(layoutName) + "' names the action '" + name
                + "', which its controller does not have");
        auto* sender = viewOf(widget);
        // Each connection has the control as its context, so it ends with the control; the action
        // pointer must stay valid until then. A button without a view of ours falls through to the
        // fatal error. In Qt, activated reports only the user's choices, while valueChanged also
        // reports values set in code.
        if (auto* slider = dynamic_cast<QtSlider*>(widget))
            QObject::connect(
                slider, &QSlider::valueChanged, slider, [action, sender] { (*action)(*sender); });
        else if (auto* button = dynamic_cast<QAbstractButton*>(widget); button && sender)
            QObject::connect(
                button, &QAbstractButton::clicked, button, [action, sender] { (*action)(*sender); });
        else if (auto* choice = dynamic_cast<QtSegmentedControl*>(widget))
            QObject::connect(choice, &QComboBox::activated, choice, [action, sender] { (*action)(*sender); });
        else if (auto* stepper = dynamic_cast<QtStepper*>(widget))
            QObject::connect(
                stepper, &QSpinBox::valueChanged, stepper, [action, sender] { (*action)(*sender); });
        else
            fatalError("the control '" + widget->objectName().toStdString() + "' of the layout '"
                + std::string(layoutName) + "' cannot send actions");
    }
}

// A button's own shortcut shows the button pressed for a moment before it clicks. The layout's shortcuts
// click at once instead, wherever the focus is in the window, also while another screen covers theirs.
void makeShortcutsImmediate(QWidget& root)
{
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        auto keys = button->shortcut();
        if (keys.isEmpty())
            continue;
        // The button must give up its keys first: with two shortcuts on the same keys Qt finds
        // them ambiguous and activates neither.
        button->setShortcut({});
        // The shortcut belongs to the window, not the button, so it is deleted explicitly when the
        // button goes. The window is the one the root is in now, so the parent given to loadScreen
        // should already be in its final window.
        auto* shortcut = new QShortcut(keys, root.window());
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        QObject::connect(button, &QObject::destroyed, shortcut, &QObject::deleteLater);
    }
}

} // namespace

QtLayoutLoader::QtLayoutLoader(std::filesystem::path resourcesDirectory)
    : m_resourcesDirectory(std::move(resourcesDirectory))
{
}

QWidget* QtLayoutLoader::loadScreen(
    std::string_view layoutName, ViewControllerBase& controller, QWidget* parent) const
{
    auto path = m_resourcesDirectory / (std::string(layoutName) + ".ui");
    QFile file(QString::fromStdString(path.string()));
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        fatalError("cannot read the layout " + path.string());

    // Prototypes come out before the load, or each would appear as an ordinary child of its
    // collection view.
    auto prototypes = takeCellPrototypes(document);
    auto* root = loadWidgets(document.toByteArray(), parent);
    if (!root)
        fatalError("cannot load the layout " + path.string());
    applyLayoutProperties(*root);
    installCellPrototypes(*root, prototypes);

    // The root is compared by name first, as findChild searches only below it.
    controller.connectOutlets([root](std::string_view name) {
        auto objectName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        return viewOf(root->objectName() == objectName ? root : root->findChild<QWidget*>(objectName));
    });
    // Actions are connected last among the values and outlets, so value changes made while loading
    // reach no action, and the controller has its outlets before one can run.
    connectActions(*root, controller, layoutName);
    makeShortcutsImmediate(*root);
    return root;
}

} // namespace tilebeat
