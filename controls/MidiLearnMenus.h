#pragma once

// Learning MIDI from the main screen: "Learn MIDI" and "Forget MIDI" in the context menus of the tiles,
// the sliders and Stop; while a trigger is awaited, a notice across the top of the window says so, and
// Escape cancels instead of stopping. Main thread only.

#include "controls/MidiControl.h"

#include <QLabel>
#include <QObject>
#include <optional>

class QMenu;
class QWidget;

namespace tilebeat {

class QtCollectionView;

class MidiLearnMenus final : public QObject {
public:
    // `window` holds the main screen, whose tiles, sliders and Stop are found by their names.
    MidiLearnMenus(QWidget& window, MidiControl& control);
    ~MidiLearnMenus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<MidiTarget> targetOf(QObject* watched) const;
    void showMenu(MidiTarget, QPoint globalPosition);
    void addEntries(QMenu&, MidiTarget);
    void showLearning();

    QWidget& m_window;
    MidiControl& m_control;
    QtCollectionView* m_grid = nullptr;
    QWidget* m_volumeSlider = nullptr;
    QWidget* m_tempoSlider = nullptr;
    QWidget* m_stopButton = nullptr;
    QLabel m_notice;
};

} // namespace tilebeat
