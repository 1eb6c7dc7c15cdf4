#include "platform/audio/engine/FilePlayer.h"

#include "platform/audio/engine/PlayCommands.h"
#include "platform/audio/files/LoopFile.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>

namespace tilebeat {

FilePlayer::FilePlayer(PlayCommands& commands, std::shared_ptr<LoopFile> file)
    : m_commands(commands)
    , m_file(std::move(file))
{
}

void FilePlayer::prepare()
{
    // A loop whose frames could not be converted for the output's rate plays nothing, and says why once,
    // here.
    if (const auto& frames = loopAudio().frames(); frames.isError()) {
        logError(frames.error().message);
        return;
    }
    m_commands.prepared(*this);
}

const DecodedAudio& FilePlayer::audio()
{
    static const DecodedAudio nothing;
    const auto& frames = loopAudio().frames();
    return frames.isError() ? nothing : *frames.value();
}

const DecodedAudio* FilePlayer::prepared() const
{
    return m_file->loopAudio().readyFrames();
}

LoopAudio& FilePlayer::loopAudio()
{
    return m_file->loopAudio();
}

void FilePlayer::play(double startSeconds, double endSeconds)
{
    m_commands.play(*this, startSeconds, endSeconds);
}

void FilePlayer::stop()
{
    if (!isPlaying() && !isWaiting())
        return;
    m_voice.markStopped();
    m_commands.stop(*this);
}

void FilePlayer::stopOnGrid()
{
    if (isPlaying())
        m_commands.stopOnGrid(*this);
}

void FilePlayer::cancelStopOnGrid()
{
    if (!isStopWaiting())
        return;
    m_voice.markStopWaiting(false);
    m_commands.cancelStopOnGrid(*this);
}

std::optional<double> FilePlayer::playedFraction() const
{
    if (!isPlaying())
        return std::nullopt;
    auto* frames = prepared();
    if (!frames || frames->frameCount() == 0)
        return 0.0;
    // The frames rendered at the current rate stand for the file's frames played: near enough for a
    // playhead, also after a tempo move. A play that repeats starts again from 0 each time round.
    auto played = static_cast<double>(renderedFrames()) * m_voice.rate();
    auto fileFrames = static_cast<double>(frames->frameCount());
    if (m_voice.repeats())
        return std::fmod(played, fileFrames) / fileFrames;
    return std::min(1.0, played / fileFrames);
}

} // namespace tilebeat
