/*
 * Lets a pad or knob be bound to a control from context menus. An application-wide event filter
 * catches the context menu event on five widgets found by name, maps the widget to a MIDI target
 * and pops up a menu whose entries start learning or forget the binding. The MIDI control reports
 * back through its learningChanged callback, which shows or hides the notice. While learning
 * lasts, the same filter turns Escape into a cancel.
 */
#include "controls/MidiLearnMenus.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace tilebeat {

namespace {

std::string describe(MidiTarget target)
{
    switch (target.kind) {
    case MidiTarget::Kind::Tile:
        return "loop " + std::to_string(target.tile);
    case MidiTarget::Kind::Stop:
        return "Stop";
    case MidiTarget::Kind::VolumeSlider:
        return "the volume slider";
    case MidiTarget::Kind::TempoSlider:
        return "the tempo slider";
    case MidiTarget::Kind::MatchTempos:
        return "Match tempos";
    case MidiTarget::Kind::Quantize:
        return "Quantize";
    }
    // The cases above have all returned, so this serves only a kind that none of them names.
    return {};
}

} // namespace

MidiLearnMenus::MidiLearnMenus(QWidget& window, MidiControl& control)
    : m_window(window)
    , m_control(control)
    , m_notice(&window)
{
    // Looked up once, so the widgets must already exist. A name not found gives null, which
    // matches no event's receiver, and that control simply gets no menu.
    m_volumeSlider = window.findChild<QWidget*>("volumeSlider");
    m_tempoSlider = window.findChild<QWidget*>("tempoSlider");
    m_stopButton = window.findChild<QWidget*>("stopButton");
    m_matchTempos = window.findChild<QWidget*>("matchTemposSwitch");
    m_quantize = window.findChild<QWidget*>("quantizeControl");
    // The application's filter sees Escape wherever the focus is.
    qApp->installEventFilter(this);

    m_notice.setObjectName("midiLearnNotice");
    m_notice.setAlignment(Qt::AlignCenter);
    m_notice.setWordWrap(true);
    m_notice.setAutoFillBackground(true);
    m_notice.hide();
    m_control.learningChanged = [this] { showLearning(); };
}

MidiLearnMenus::~MidiLearnMenus()
{
    // The callback captures this object, and the control may go on after it.
    m_control.learningChanged = nullptr;
}

bool MidiLearnMenus::eventFilter(QObject* watched, QEvent* event)
{
    auto type = event->type();
    if (type == QEvent::ContextMenu) {
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (auto target = targetOf(watched)) {
            showMenu(*target, menuEvent->globalPos());
            return true;
        }
        return false;
    }
    // The type is tested first because the cast holds only for key events.
    bool escape = (type == QEvent::ShortcutOverride || type == QEvent::KeyPress)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (!escape || !m_control.learning())
        return false;
    // Taking the override keeps Escape from reaching its shortcut (Stop); the key press then cancels.
    event->accept();
    // Cancelling already at the override would end learning before the key press came, and that
    // press would then go on to the focused widget.
    if (type == QEvent::KeyPress)
        m_control.cancelLearning();
    return true;
}

std::optional<MidiTarget> MidiLearnMenus::targetOf(QObject* watched) const
{
    if (watched == m_volumeSlider)
        return MidiTarget { .kind = MidiTarget::Kind::VolumeSlider };
    if (watched == m_tempoSlider)
        return MidiTarget { .kind = MidiTarget::Kind::TempoSlider };
    if (watched == m_stopButton)
        return MidiTarget { .kind = MidiTarget::Kind::Stop };
    if (watched == m_matchTempos)
        return MidiTarget { .kind = MidiTarget::Kind::MatchTempos };
    if (watched == m_quantize)
        return MidiTarget { .kind = MidiTarget::Kind::Quantize };
    return std::nullopt;
}

void MidiLearnMenus::showMenu(MidiTarget target, QPoint globalPosition)
{
    // popup returns at once, so the menu must outlive this call: it is on the heap and deletes
    // itself on closing.
    auto* menu = new QMenu(&m_window);
    menu->setObjectName("midiMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addEntries(*menu, target);
    menu->popup(globalPosition);
}

void MidiLearnMenus::addEntries(QMenu& menu, MidiTarget target)
{
    menu.addAction("Learn MIDI", [this, target] { m_control.learn(target); });
    auto* forget = menu.addAction("Forget MIDI", [this, target] { m_control.forget(target); });
    forget->setEnabled(m_control.map().triggerOf(target).has_value());
}

void MidiLearnMenus::showLearning()
{
    auto learning = m_control.learning();
    if (!learning) {
        m_notice.hide();
        return;
    }
    m_notice.setText(QString::fromStdString(
        "Learn MIDI: play a pad or move a control for " + describe(*learning) + ". Escape cancels."));
    // The height follows from the wrapped text, so the text is set first: lines needing 34 pixels
    // give a notice 50 high.
    m_notice.setGeometry(0, 0, m_window.width(), m_notice.heightForWidth(m_window.width()) + 16);
    m_notice.raise();
    m_notice.show();
}

} // namespace tilebeat
