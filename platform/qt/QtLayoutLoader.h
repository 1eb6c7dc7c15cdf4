#pragma once

// Loads a screen's layout: a Qt Designer file of the resources directory, read at run time.
// - Widgets of the classes QLabel, QPushButton, QSlider, QCheckBox, QComboBox and QSpinBox become the
//   platform's label, button, slider, switch, segmented control and stepper; the classes ImageView,
//   CollectionView and CollectionViewCell are the platform's image view, collection view and cell, and
//   WebView is its web view (which starts Qt WebEngine).
// - A widget with a "reuseIdentifier" property inside a collection view is a cell prototype: it is
//   not shown, and each cell of that identifier is made from it.
// - The controller's outlets are connected to the views of their names; a widget with an "action"
//   property sends that action of the controller (a slider as it moves, a button or a switch when
//   clicked, a segmented control or a stepper when the user changes it). An action the controller does
//   not have is a fatal error here.

#include "platform/ui/ViewControllerBase.h"

#include <QString>
#include <QWidget>
#include <filesystem>
#include <string_view>

namespace tilebeat {

class QtLayoutLoader {
public:
    explicit QtLayoutLoader(std::filesystem::path resourcesDirectory);

    // The root widget of the layout `layoutName` (the file `layoutName`.ui), made a child of
    // `parent`, with `controller`'s outlets and actions connected. A fatal error when the file
    // cannot be read.
    QWidget* loadScreen(std::string_view layoutName, ViewControllerBase& controller, QWidget* parent) const;

private:
    std::filesystem::path m_resourcesDirectory;
};

} // namespace tilebeat
