#pragma once

// Learning MIDI from the main screen: "Learn MIDI" and "Forget MIDI" in the context menus of the sliders,
// Stop, Match tempos and quantise, and in a tile's menu (`addEntries`); while a trigger is awaited, a
// notice across the top of the window says so, and Escape cancels instead of stopping. Main thread only.

#include "controls/MidiControl.h"

#include <QLabel>
#include <QObject>
#include <optional>

class QMenu;
class QWidget;

namespace tilebeat {

class MidiLearnMenus final : public QObject {
public:
    // `window` holds the main screen, whose controls are found by their names.
    MidiLearnMenus(QWidget& window, MidiControl& control);
    ~MidiLearnMenus() override;

    // The entries for `target` in a menu of its own.
    void addEntries(QMenu&, MidiTarget target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<MidiTarget> targetOf(QObject* watched) const;
    void showMenu(MidiTarget, QPoint globalPosition);
    void showLearning();

    QWidget& m_window;
    MidiControl& m_control;
    QWidget* m_volumeSlider = nullptr;
    QWidget* m_tempoSlider = nullptr;
    QWidget* m_stopButton = nullptr;
    QWidget* m_matchTempos = nullptr;
    QWidget* m_quantize = nullptr;
    QLabel m_notice;
};

} // namespace tilebeat
