/*
 * Fetches the loop's frames at first need and passes plays and stops on as commands, while the
 * voice holds the playing state.
 */
#include "platform/audio/FilePlayer.h"

#include "platform/audio/Mp3File.h"
#include "platform/audio/PlayCommands.h"

namespace tilebeat {

FilePlayer::FilePlayer(PlayCommands& commands, std::shared_ptr<Mp3File> file)
    : m_commands(commands)
    , m_file(std::move(file))
{
}

void FilePlayer::prepare()
{
    audio();
}

const DecodedAudio& FilePlayer::audio()
{
    if (!m_audio) {
        m_audio = m_file->audio();
        // Release order makes the frames visible to a thread that acquires this pointer, so the
        // assignment comes first.
        m_prepared.store(m_audio.get(), std::memory_order_release);
        m_commands.prepared(*this);
    }
    return *m_audio;
}

void FilePlayer::play(double startSeconds, double endSeconds)
{
    m_commands.play(*this, startSeconds, endSeconds);
}

void FilePlayer::stop()
{
    if (!isPlaying())
        return;
    m_voice.markStopped();
    m_commands.stop(*this);
}

} // namespace tilebeat
