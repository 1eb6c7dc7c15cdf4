/*
 * Keeps at most one beat source in use and carries tempo, bar length and transport between it and
 * the loops. Choosing or registering a source, or changing a switch or the bar, leads to make(),
 * which retires the old source, builds a new one from the current settings and hands it to the
 * audio engine. Listeners on the loop controls then push tempo and playing state out to the
 * source, while poll() and the transport handler bring the source's own back in. The state of
 * following (m_leading, m_followed, m_lost) belongs to one source and starts afresh with each.
 */
#include "controls/SyncChoice.h"

#include "platform/core/Log.h"
#include "platform/core/MainQueue.h"
#include "platform/sound/AudioGraph.h"
#include "screens/main/SliderMapping.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

namespace {

// A tempo closer than this is the same: Link carries whole microseconds per beat.
constexpr double sameTempo = 0.001;
// Longer than any output's period: the audio thread has read the engine's new beat source by then.
constexpr auto retiredSourceLifetime = std::chrono::milliseconds(500);

} // namespace

SyncChoice::SyncChoice(UserDefaults& defaults, LoopControls& controls)
    : m_defaults(defaults)
    , m_controls(controls)
{
    // Wraps a member function as a listener that first locks m_self, so a call after the
    // destructor does nothing. m_self already exists here, as member initialisers run before the
    // constructor's body.
    auto whileAlive = [self = std::weak_ptr(m_self)](void (SyncChoice::*action)()) {
        return [self, action] {
            if (auto alive = self.lock())
                ((**alive).*action)();
        };
    };
    controls.addTempoListener(whileAlive(&SyncChoice::tellTempo));
    controls.addLitTileListener(whileAlive(&SyncChoice::tellPlaying));
    controls.addLoopEndListener(whileAlive(&SyncChoice::tellPlaying));
    controls.addGridSettingsListener(whileAlive(&SyncChoice::followBeatsPerBar));
}

SyncChoice::~SyncChoice()
{
    // The engine holds a plain pointer to the source, so the source must leave through retire()
    // rather than be destroyed along with the members.
    retire();
}

void SyncChoice::retire()
{
    if (!m_source)
        return;
    // The engine's pointer is cleared before the wait begins. The move leaves m_source null, which
    // makes poll() and the tell functions do nothing, and the otherwise empty block owns the
    // source until the delay is over.
    AudioEngine::shared().setBeatSource(nullptr);
    MainQueue::shared().asyncAfter(
        retiredSourceLifetime, [retired = std::shared_ptr<SyncSource>(std::move(m_source))] {});
}

void SyncChoice::registerSource(Option option, Factory factory)
{
    m_registered.push_back({ std::move(option), std::move(factory) });
    auto stored = m_defaults.valueForKey(sourceKey);
    auto* name = stored ? std::get_if<std::string>(&*stored) : nullptr;
    // Until the stored name is registered, m_chosen stays at none and the stored value is left as
    // it is. A source that already exists is not replaced by a registration.
    if (name && *name == m_registered.back().option.name && !m_source)
        make(m_registered.back());
    for (const auto& listener : m_choiceListeners)
        listener();
}

std::vector<SyncChoice::Option> SyncChoice::options() const
{
    std::vector<Option> options { { none, "None" } };
    for (const auto& source : m_registered)
        options.push_back(source.option);
    return options;
}

// Null for a name not registered; the first match where a name was registered twice. The pointer
// leads into m_registered, so it holds only until the next registerSource().
const SyncChoice::Registered* SyncChoice::registered(const std::string& name) const
{
    auto found = std::find_if(m_registered.begin(), m_registered.end(),
        [&](const Registered& source) { return source.option.name == name; });
    return found == m_registered.end() ? nullptr : &*found;
}

void SyncChoice::choose(const std::string& name)
{
    // Choosing the current source again neither rebuilds it nor calls the listeners.
    if (name == m_chosen)
        return;
    auto* source = registered(name);
    m_defaults.setObject(std::string(source ? name : none), sourceKey);
    m_defaults.synchronize();
    if (source) {
        make(*source);
    } else {
        retire();
        m_chosen = none;
    }
    for (const auto& listener : m_choiceListeners)
        listener();
}

bool SyncChoice::isSwitchedOn(const char* key) const
{
    // A missing key, or a value that is not a bool, reads as off.
    auto stored = m_defaults.valueForKey(key);
    auto* on = stored ? std::get_if<bool>(&*stored) : nullptr;
    return on && *on;
}

void SyncChoice::setSwitch(const char* key, bool on)
{
    m_defaults.setObject(on, key);
    m_defaults.synchronize();
    // With none chosen the switch is only stored, and the next make() reads it.
    if (auto* source = registered(m_chosen))
        make(*source);
}

bool SyncChoice::sharesStartStop() const
{
    return isSwitchedOn(startStopKey);
}

void SyncChoice::shareStartStop(bool share)
{
    setSwitch(startStopKey, share);
}

bool SyncChoice::chosenCanLead() const
{
    auto* source = registered(m_chosen);
    return source && source->option.canLead;
}

bool SyncChoice::leads() const
{
    return isSwitchedOn(leadKey);
}

void SyncChoice::lead(bool lead)
{
    setSwitch(leadKey, lead);
}

void SyncChoice::make(const Registered& source)
{
    retire();
    m_beatsPerBar = static_cast<unsigned>(m_controls.gridSettings().beatsPerBar);
    m_source = source.factory({ .tempo = m_controls.sessionTempo().value_or(120),
        .beatsPerBar = m_beatsPerBar,
        .shareStartStop = sharesStartStop(),
        .lead = leads() });
    AudioEngine::shared().setBeatSource(m_source.get());
    m_chosen = source.option.name;
    // The lead switch is shared by all sources and may be on for one that cannot be led; such a
    // source is followed.
    m_leading = source.option.canLead && leads();
    m_followed = false;
    m_lost = false;
    m_source->setTransportHandler([self = std::weak_ptr(m_self)](bool rolling) {
        if (auto alive = self.lock())
            (**alive).followTransport(rolling);
    });
    // A new source knows nothing of what sounds already, so it is told at once.
    tellPlaying();
}

std::optional<SyncChoice::Display> SyncChoice::poll()
{
    if (!m_source)
        return std::nullopt;
    auto status = m_source->status();
    // Not null here: m_chosen names a registered entry whenever m_source is set, and entries are
    // never removed.
    auto& title = registered(m_chosen)->option.title;
    // Until there is a source to follow, tilebeat's tempo is the one a newcomer finds; and a source that
    // tilebeat leads keeps taking it, also where the loops' own tempi move it (a tile lit, the tempi
    // found). One that another leads after all (a JACK master that was there first) keeps its own.
    if (auto session = m_controls.sessionTempo(); (m_leading || (!status.following && !m_followed)) && session
        && std::abs(*session - status.tempo.value_or(0)) >= sameTempo) {
        // A source without a tempo counts as 0 in the comparison above, so it is sent an ordinary
        // session tempo. The status is read again so that the steps below use what the source made
        // of the request.
        m_source->requestTempo(*session);
        status = m_source->status();
    }
    if (status.following) {
        if (m_lost)
            logError("following " + title + " again");
        // After this, poll() requests the session tempo only from a source that tilebeat leads.
        m_followed = true;
        m_lost = false;
        if (status.tempo)
            followTempo(*status.tempo);
    } else if (m_followed && !m_lost && !m_leading) {
        // Followed once and no longer. A transport that tilebeat leads may stop, which loses nothing.
        m_lost = true;
        auto tempo = m_controls.sessionTempo();
        logError("lost " + title + ": the loops keep " + (tempo ? beatsPerMinuteText(*tempo) : "their tempo")
            + " until it is back");
    }
    return Display { title, status, m_source->beat(), m_beatsPerBar, m_lost };
}

void SyncChoice::followTempo(double beatsPerMinute)
{
    // The rate at which the session tempo is the source's: the slider's range bounds it.
    auto session = m_controls.sessionTempo();
    auto rate = m_controls.tempo();
    // Without a session tempo there is nothing to scale, and a rate of 0 would spoil the division
    // below.
    if (!session || rate <= 0 || std::abs(*session - beatsPerMinute) < sameTempo)
        return;
    auto range = m_controls.tempoRange();
    // Session tempo divided by rate is the loops' tempo at rate 1. At a session of 120 and a rate
    // of 1.2 that is 100, so a source at 110 asks for a rate of 1.1.
    auto wanted
        = std::clamp(static_cast<float>(beatsPerMinute / (*session / rate)), range.minimum, range.maximum);
    // The flag silences tellTempo() only for calls made before setTempo() returns. Without it a
    // rate cut off at the slider's end would be sent back to the source as its new tempo.
    m_followingTempo = true;
    m_controls.setTempo(wanted);
    m_followingTempo = false;
}

void SyncChoice::tellTempo()
{
    if (!m_source || m_followingTempo)
        return;
    if (auto session = m_controls.sessionTempo())
        m_source->requestTempo(*session);
}

void SyncChoice::followTransport(bool rolling)
{
    // A report of the state already in effect changes nothing, such as the echo of a start or stop
    // that tilebeat announced itself.
    if (rolling == m_controls.isPlaying())
        return;
    if (!rolling) {
        m_controls.stop();
        return;
    }
    // With no loop to resume, a start is ignored.
    if (auto loop = m_controls.loopToResume())
        m_controls.playTile(*loop);
}

void SyncChoice::followBeatsPerBar()
{
    auto* source = registered(m_chosen);
    // Other grid changes must not rebuild the source, since make() also forgets that it was
    // followed.
    if (source && static_cast<unsigned>(m_controls.gridSettings().beatsPerBar) != m_beatsPerBar)
        make(*source);
}

void SyncChoice::tellPlaying()
{
    // Stop darkens the lit tile before its loops have stopped.
    if (m_source)
        m_source->announceTransport(m_controls.isPlaying() && m_controls.litTile());
}

} // namespace tilebeat
