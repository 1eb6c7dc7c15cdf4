#pragma once

// The sync source in the main screen: the choice of source, of sharing start and stop and of leading
// (offered for a source that tilebeat can lead), and what the source does: its tempo, its number of
// peers (Link), a beat indicator of one light per beat of the bar, and whether it is lost; shown about
// thirty times a second while a source is chosen. The widgets are the layout's, found by their names.
// Main thread only.

#include "controls/SyncChoice.h"

#include <QObject>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace tilebeat {

class SyncPanel final : public QObject {
public:
    // `window` holds the main screen; `choice` must outlive the panel.
    SyncPanel(QWidget& window, SyncChoice& choice);

private:
    void showOptions();
    void showSource();

    SyncChoice& m_choice;
    QComboBox* m_sources = nullptr;
    QCheckBox* m_startStop = nullptr;
    QCheckBox* m_lead = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_beat = nullptr;
    QTimer m_timer;
};

} // namespace tilebeat
