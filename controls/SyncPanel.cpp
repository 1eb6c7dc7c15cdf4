/*
 * Shows the sync choice in the main screen's widgets and passes the user's changes back to it. A
 * change of source comes back through the choice listener to showOptions(), which refills the
 * widgets and starts or stops the timer. Each tick calls showSource(), whose poll() also makes the
 * loops follow the source, so the timer drives more than the display.
 */
#include "controls/SyncPanel.h"

#include "screens/main/SliderMapping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>
#include <cmath>

namespace tilebeat {

namespace {

constexpr auto refreshInterval = std::chrono::milliseconds(33);

// Lost is tested first: a lost source is not following either, and would otherwise read as
// waiting.
std::string statusText(const SyncChoice::Display& display)
{
    auto& status = display.status;
    auto tempo = status.tempo ? beatsPerMinuteText(*status.tempo) : std::string();
    if (display.lost)
        return "Lost: keeping " + (tempo.empty() ? std::string("the tempo") : tempo);
    // Stays empty for a source that reports no peer count, which drops that part of the text; a
    // count of 0 still shows as "0 peers".
    std::string peers;
    if (status.peers)
        peers = *status.peers == 1 ? "1 peer" : std::to_string(*status.peers) + " peers";
    if (!status.following)
        return "Waiting" + (peers.empty() ? std::string() : ": " + peers)
            + (tempo.empty() ? "" : ", " + tempo);
    return tempo + (peers.empty() ? "" : ", " + peers);
}

// One light per beat of the bar, the beat that sounds lit.
QString beatLights(std::optional<double> beat, unsigned bar)
{
    if (!beat || bar == 0)
        return {};
    // fmod keeps the sign, so a negative beat is moved up by one bar: in a bar of 4, beat -0.5
    // floors to -1 and lights 3, the last. Beat -4 gives 0 + 4, which the final remainder brings
    // back to 0.
    auto lit = static_cast<unsigned>(std::fmod(std::floor(*beat), bar) + (*beat < 0 ? bar : 0)) % bar;
    QString lights;
    for (unsigned light = 0; light < bar; ++light)
        lights += light == lit ? QChar(0x25CF) : QChar(0x25CB);
    return lights;
}

} // namespace

SyncPanel::SyncPanel(QWidget& window, SyncChoice& choice)
    : m_choice(choice)
    , m_sources(window.findChild<QComboBox*>("syncSourceChoice"))
    , m_startStop(window.findChild<QCheckBox*>("syncStartStop"))
    , m_lead(window.findChild<QCheckBox*>("syncLead"))
    , m_status(window.findChild<QLabel*>("lblSync"))
    , m_beat(window.findChild<QLabel*>("lblSyncBeat"))
{
    // A layout of a user's own may leave the panel out.
    if (!m_sources || !m_startStop || !m_lead || !m_status || !m_beat)
        return;
    // activated comes only from the user's own pick, while toggled below also fires when code
    // changes a check mark.
    QObject::connect(m_sources, &QComboBox::activated, this,
        [this](int index) { m_choice.choose(m_sources->itemData(index).toString().toStdString()); });
    QObject::connect(
        m_startStop, &QCheckBox::toggled, this, [this](bool share) { m_choice.shareStartStop(share); });
    QObject::connect(m_lead, &QCheckBox::toggled, this, [this](bool lead) { m_choice.lead(lead); });
    m_timer.setInterval(refreshInterval);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { showSource(); });
    m_choice.addChoiceListener([this] { showOptions(); });
    // A source may have been chosen before the listener was added.
    showOptions();
}

void SyncPanel::showOptions()
{
    // Without the blockers, setChecked() could emit toggled, and its handler would store the
    // switch and rebuild the source in the middle of a refresh.
    QSignalBlocker quietSources(m_sources);
    QSignalBlocker quietStartStop(m_startStop);
    QSignalBlocker quietLead(m_lead);
    m_sources->clear();
    for (const auto& option : m_choice.options()) {
        m_sources->addItem(QString::fromStdString(option.title), QString::fromStdString(option.name));
        if (option.name == m_choice.chosen())
            m_sources->setCurrentIndex(m_sources->count() - 1);
    }
    // With no source registered there is nothing to choose.
    m_sources->setEnabled(m_sources->count() > 1);
    bool chosen = m_choice.chosen() != SyncChoice::none;
    m_startStop->setChecked(m_choice.sharesStartStop());
    m_startStop->setEnabled(chosen);
    m_lead->setChecked(m_choice.leads());
    m_lead->setEnabled(m_choice.chosenCanLead());
    // The clock runs only while there is something to show, so that an idle window is not woken.
    if (chosen)
        m_timer.start();
    else
        m_timer.stop();
    // Also needed when the timer has just stopped: with no source, poll() gives nothing and both
    // labels are emptied.
    showSource();
}

void SyncPanel::showSource()
{
    auto display = m_choice.poll();
    m_status->setText(display ? QString::fromStdString(statusText(*display)) : QString());
    m_beat->setText(
        display && display->status.following ? beatLights(display->beat, display->beatsPerBar) : QString());
}

} // namespace tilebeat
