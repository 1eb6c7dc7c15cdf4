#pragma once

#include "platform/core/FileStamp.h"
#include "platform/core/KeyValueObserving.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Throttle.h"
#include "platform/core/UserDefaults.h"
#include "platform/sound/AudioGraph.h"
#include "platform/sound/InterAppAudio.h"
#include "platform/ui/Slider.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tilebeat {

// The loop engine: one file player and one time-pitch node per bundled loop, all summed by one mixer
// on the audio engine's output. A loop is its position in loop order, counted from 0.
// Used on the main thread only; the outside events it answers (the remote play/stop trigger, the
// inter-app connection, audio-session interruptions) are carried over to the main thread before they
// touch it. The model must outlive the inter-app controller, which keeps observing it: both live until
// the process ends.
enum class LoopSource {
    Bundle,
    UserLoops,
};

class AudioViewModel final : public KeyValueObserver {
public:
    // The user-defaults key of the loop last played: "s" followed by its index in decimal.
    static constexpr const char* activeLoopKey = "fileNameActive";
    // The user-defaults key of the folder of the user's own loops, when they replace the bundle's.
    static constexpr const char* loopFolderKey = "loopFolder";
    // Builds the loop bank and starts the audio engine. The loops are the remembered loop folder's,
    // where one is remembered, else the main bundle's mp3 files. Every loop takes the sliders' current
    // volume and rate, which are the model's from then on: the sliders are only read here. The lit loop
    // is the one remembered under `activeLoopKey`. Then registers the remote play/stop trigger with
    // `audiobusController`, which must exist, observes its connection, and observes interruptions.
    AudioViewModel(Slider& tempoSlider, Slider& volumeSlider);

    AudioViewModel(const AudioViewModel&) = delete;
    AudioViewModel& operator=(const AudioViewModel&) = delete;

    // Each of these builds the loop bank again, after every loop was stopped; the remembered active
    // loop is forgotten, as its index names another loop now.
    // The loops of `folder`, which is remembered from now on.
    void openLoopFolder(const std::string& folder);
    // Just these files, in the natural order of their names, for as long as this process runs: the remembered folder stays.
    void openLoopFiles(std::vector<Url> files);
    // The bundle's loops; no folder is remembered any more.
    void openBundledLoops();
    // The loops of the folder in use, listed again.
    void reloadLoops();
    // The same, after files of the folder changed: loops whose file is unchanged keep their players,
    // and the lit loop stays lit while its file is there. When no loop file was added, removed or
    // written, nothing is done (what plays goes on), and the answer is false.
    [[nodiscard]] bool refreshLoops();
    // The folder whose loops play, if the loops are not the bundle's or a set of files.
    std::optional<std::string> loopFolder() const;
    // Where the loops that play came from: the user's own loops have no tile images.
    LoopSource loopSource() const { return m_loopSource; }

    // Stops every loop, then plays loop `index` from its beginning. With a launch grid the play may
    // wait for the grid's next line instead, the loop that sounds going on until then; it is noted as
    // playing once it begins.
    // Precondition: 0 <= index < loopCount().
    void playLoop(std::int64_t index);
    // How plays wait for the beat grid; at once by default.
    void setLaunchGrid(LaunchGrid);
    // Stops every loop. The remembered loop stays.
    void stopAllLoops();
    // Every loop was stopped on the audio thread: what `stopAllLoops` does besides.
    void noteAllStopped();
    // The first loop that plays, if any.
    std::optional<std::int64_t> firstPlayingIndex() const;

    // In the background, a loss of the inter-app connection stops the audio engine.
    void observeValueForKeyPath(std::string_view keyPath, const void* object, void* context) override;

    std::size_t loopCount() const { return m_players.size(); }
    // Entry i plays loop i. For what starts loops on the audio thread, which must hold them, as a change
    // of the loops frees the old ones; their settings are the model's alone.
    const std::vector<std::shared_ptr<PlayerNode>>& loopPlayers() const { return m_players; }

    // The playback rate and the gain of every loop, as one setting of the audio engine each. The rate
    // is the tempo slider's; every loop plays at it, or at its own of `loopRates`, where entry n is loop
    // n's (as many as the loops).
    float rate() const { return m_rate; }
    void setRate(float rate);
    void setRate(float rate, const std::vector<double>& loopRates);
    float volume() const { return m_volume; }
    void setVolume(float gain);

    // The loop whose tile is lit: the one last played, until Stop or new loops. It is kept under
    // `activeLoopKey` as "s" followed by its index.
    std::optional<std::size_t> litLoop() const { return m_litLoop; }
    // What Stop does to it: no tile is lit, and none is remembered.
    void forgetLitLoop();

    // What the desktop shows of each loop (screen readers, media keys): its file name.
    std::vector<std::string> loopFileNames;
    // Why loading stopped at a loop that cannot be read, naming its file; none when every loop loaded.
    // The engine is then not started, and no loop can play.
    std::optional<std::string> loadError;
    // Each loop's file, for what is drawn from its sound.
    std::vector<Url> loopFiles;
    // The files of a loop folder that could not be read, each with the reason; the others play.
    std::vector<std::string> skippedLoops;
    std::shared_ptr<Trigger> transportTrigger;
    // The loop that a remote play plays; -1 for none. Written by the loop grid.
    std::int64_t currentPlayerIndex = -1;
    // Told after every play, whatever started it (a tap, the remote trigger, the end of an
    // interruption), once the loop is stored as the one last played.
    std::function<void()> loopStarted;
    // Told when the loop whose tile is lit has stopped on the beat grid's line (`PlayerNode::stopOnGrid`),
    // once it is no longer lit, as after a Stop.
    std::function<void()> loopStoppedOnGrid;
    // Told on the main thread when a loop reaches the end of its file by itself.
    std::vector<std::function<void(std::int64_t index)>> loopEndListeners;

private:
    // Whether the loops were connected to the mixer and the engine started.
    [[nodiscard]] bool loadPlayers();
    // The user's own loops, listed from `source` (none when it cannot be listed).
    void loadUserLoops(const std::optional<std::vector<Url>>& files, const std::string& source);
    static std::vector<std::pair<std::string, FileStamp>> listingOf(const std::vector<Url>&);
    struct Chain {
        std::shared_ptr<PlayerNode> player;
        std::shared_ptr<TimePitchNode> timePitch;
        FileStamp stamp;
    };
    enum class LitLoop {
        Forgotten,
        KeptWhilePresent,
    };
    void rebuildLoops(LitLoop);
    void addLoop(const Url&, Chain);
    void connectAndStart();
    void startEngine();
    void stopEveryPlayer();
    // The bookkeeping of a loop that started: the log line, the trigger's state, the remembered loop.
    void notePlaying(std::int64_t index);
    void handlePlayEvent(std::int64_t index, PlayEvent);

    void setupTransportTrigger();
    // Called on the main thread for the outside events.
    void handleTransportTrigger();
    void handleConnectionChange();
    void handleInterruption(const Notification&);
    void playCurrentLoop();
    bool isValidIndex(std::int64_t index) const;
    // Runs `action` on the main thread, if the model still exists then.
    static void onMainThread(std::weak_ptr<AudioViewModel*>, std::function<void(AudioViewModel&)> action);

    std::shared_ptr<MixerNode> m_mixer;
    // The files opened as a set, if that is what plays.
    std::optional<std::vector<Url>> m_openFiles;
    LoopSource m_loopSource = LoopSource::Bundle;
    // Entry i is the stamp of loop i's file.
    std::vector<FileStamp> m_loopStamps;
    // Every file listed when the user's loops were last loaded, those passed over too, with its stamp.
    std::vector<std::pair<std::string, FileStamp>> m_listedFiles;
    // While the loops are built again: the chains that unchanged files can keep, by path.
    std::map<std::string, Chain> m_reusableChains;
    // Both lists are filled by construction, and again when the loops are opened, reloaded or refreshed;
    // entry i of each is loop i.
    std::vector<std::shared_ptr<PlayerNode>> m_players;
    std::vector<std::shared_ptr<TimePitchNode>> m_timePitches;
    float m_rate;
    float m_volume;
    LaunchGrid m_launchGrid;
    std::optional<std::size_t> m_litLoop;
    // Only its address is used: it marks the model's own observation of the connection state.
    std::int64_t m_audiobusConnectedChanged = 0;
    // A pad controller may play hundreds of loops a second: the defaults file that remembers the one
    // played last is written at most every 50 ms, the last play's at most that late.
    Throttle m_playSaves { std::chrono::milliseconds(50), [] { UserDefaults::shared().synchronize(); } };
    // The model as the outside events' actions see it: they hold it weakly, as each of them may run
    // after the model is gone, and find it expired then.
    std::shared_ptr<AudioViewModel*> m_self = std::make_shared<AudioViewModel*>(this);
};

} // namespace tilebeat
