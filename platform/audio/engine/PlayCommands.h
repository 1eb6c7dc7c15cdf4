#pragma once

namespace tilebeat {

class FilePlayer;

// What a loop's nodes ask of the engine, on the main thread: the service behind a player's play and
// stop (at once or on the beat grid), its decoding and a time-pitch node's rate.
class PlayCommands {
public:
    virtual ~PlayCommands() = default;

    virtual void play(FilePlayer&, double startSeconds, double endSeconds) = 0;
    virtual void stop(FilePlayer&) = 0;
    virtual void stopOnGrid(FilePlayer&) = 0;
    virtual void cancelStopOnGrid(FilePlayer&) = 0;
    virtual void rateChanged(FilePlayer&) = 0;
    // The player's loop is decoded.
    virtual void prepared(FilePlayer&) = 0;
};

} // namespace tilebeat
