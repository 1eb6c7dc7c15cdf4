#include "platform/audio/FilePlayer.h"

#include "platform/audio/GraphEngine.h"
#include "platform/audio/Mp3File.h"

#include <algorithm>

namespace tilebeat {

FilePlayer::FilePlayer(GraphEngine& engine, std::shared_ptr<Mp3File> file)
    : m_engine(engine)
    , m_file(std::move(file))
{
}

void FilePlayer::prepare()
{
    audio();
}

const DecodedAudio& FilePlayer::audio()
{
    if (!m_audio)
        m_audio = m_file->audio();
    return *m_audio;
}

void FilePlayer::play(double startSeconds, double endSeconds)
{
    m_engine.play(*this, startSeconds, endSeconds);
}

void FilePlayer::stop()
{
    if (!isPlaying())
        return;
    m_playing = false;
    m_engine.stopPlay(*this);
}

std::optional<double> FilePlayer::playedFraction() const
{
    if (!isPlaying())
        return std::nullopt;
    auto frames = m_audio ? m_audio->frameCount() : 0;
    if (frames == 0)
        return 0.0;
    return std::min(1.0, static_cast<double>(playedInputFrames()) / static_cast<double>(frames));
}

bool FilePlayer::isPlaying() const
{
    return m_playing && m_endedGeneration.load(std::memory_order_acquire) != m_generation;
}

std::uint32_t FilePlayer::beginPlay(std::size_t endFrame, bool throughStretcher)
{
    m_playing = true;
    m_throughStretcher = throughStretcher;
    m_playEndFrame = endFrame;
    m_inputFrame.store(0, std::memory_order_relaxed);
    m_renderedFrames.store(0, std::memory_order_relaxed);
    return ++m_generation;
}

} // namespace tilebeat
