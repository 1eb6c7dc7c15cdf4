#pragma once

// The one source of tempo and beats that the loops follow, as the user chose it, kept in the defaults
// (a session's state inside one) under `syncSource`: "none", the loops' own, or a source registered
// under its name ("link", "jack", "midi"), which is offered only once it is registered. While the
// source follows, the session tempo is its tempo (the tempo slider moves to it) and quantised starts
// wait for its beat grid (the audio engine's beat source); a tempo move of
// tilebeat's goes to the source, and so does the session tempo until the source has followed once; a start of
// the source's transport plays the remembered loop, a stop stops; tilebeat's own starts and stops are told to
// it. A source that is lost leaves the loops at the last tempo: standard error says so once, and the loops
// follow again when it is back. The JACK transport and MIDI clock may be led instead (`syncLead`): then
// tilebeat gives them its session tempo and beats. Main thread only.

#include "loops/LoopControls.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/SyncSource.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

class SyncChoice {
public:
    static constexpr auto sourceKey = "syncSource";
    // Whether a source that shares start and stop with its peers (Link) does so.
    static constexpr auto startStopKey = "syncStartStop";
    // Whether tilebeat leads a source that it can lead (the JACK transport, MIDI clock) rather than
    // following it.
    static constexpr auto leadKey = "syncLead";
    static constexpr auto none = "none";

    // What a source is made with; the beats per bar are the beat grid's (Link's quantum), and a change
    // of them makes the source again.
    struct Settings {
        double tempo = 120;
        unsigned beatsPerBar = 4;
        bool shareStartStop = false;
        bool lead = false;
    };
    using Factory = std::function<std::unique_ptr<SyncSource>(const Settings&)>;
    struct Option {
        // As the defaults keep it.
        std::string name;
        // As the window shows it.
        std::string title;
        // tilebeat can lead it: be the JACK transport's timebase master, send MIDI clock.
        bool canLead = false;
    };

    // `controls` must outlive the choice.
    SyncChoice(UserDefaults&, LoopControls& controls);
    ~SyncChoice();

    SyncChoice(const SyncChoice&) = delete;
    SyncChoice& operator=(const SyncChoice&) = delete;

    // Offers the source from now on; the one the defaults name is made as soon as it is registered.
    void registerSource(Option, Factory);
    // None first, then the sources in the order registered.
    std::vector<Option> options() const;
    const std::string& chosen() const { return m_chosen; }
    // Makes the source named (none: "none"), in place of the one before. A name not registered is
    // none.
    void choose(const std::string& name);
    bool sharesStartStop() const;
    // Makes the chosen source again, which then shares start and stop or not.
    void shareStartStop(bool share);
    // Whether the chosen source is one that tilebeat can lead.
    bool chosenCanLead() const;
    bool leads() const;
    // Makes the chosen source again, which tilebeat then leads or follows.
    void lead(bool lead);
    // After a choice, also one made by a registration.
    void addChoiceListener(std::function<void()> listener)
    {
        m_choiceListeners.push_back(std::move(listener));
    }

    // Null for none; the audio engine's beat source, the grid that quantised launches wait for.
    SyncSource* source() const { return m_source.get(); }

    struct Display {
        std::string title;
        SyncSource::Status status;
        std::optional<double> beat;
        // The beat grid's, which the source was made with (Link's quantum).
        unsigned beatsPerBar = 4;
        // The source followed once and is lost now.
        bool lost = false;
    };
    // What the window shows, none for none. Polled by the window a few dozen times a second while a
    // source is chosen: it also follows the source's tempo and tells a loss.
    std::optional<Display> poll();

private:
    struct Registered {
        Option option;
        Factory factory;
    };

    const Registered* registered(const std::string& name) const;
    bool isSwitchedOn(const char* key) const;
    // Keeps a switch of the source's settings and makes the chosen source again with it.
    void setSwitch(const char* key, bool on);
    void make(const Registered&);
    // The engine lets go of the source, which goes once the audio thread cannot be reading it any more.
    void retire();
    void followTempo(double beatsPerMinute);
    void tellTempo();
    void followTransport(bool rolling);
    void tellPlaying();
    void followBeatsPerBar();

    UserDefaults& m_defaults;
    LoopControls& m_controls;
    std::vector<Registered> m_registered;
    std::string m_chosen = none;
    std::unique_ptr<SyncSource> m_source;
    // tilebeat leads the chosen source.
    bool m_leading = false;
    bool m_followed = false;
    bool m_lost = false;
    // While the tempo is moved to the source's: that move is not tilebeat's to tell it.
    bool m_followingTempo = false;
    std::vector<std::function<void()>> m_choiceListeners;
    // The beat grid's beats per bar that the source was made with: another makes it again.
    unsigned m_beatsPerBar = 4;
    // The choice as the controls' listeners see it: they may outlive it.
    std::shared_ptr<SyncChoice*> m_self = std::make_shared<SyncChoice*>(this);
};

} // namespace tilebeat
