/*
 * Turns a finished loop into an mp3 by writing it as a 16-bit WAV into a temporary directory and
 * running the lame program on that file. The samples go in after a 44-byte header, low byte first.
 * The directory object is local to encodeMp3 and deletes its contents on return, so lame has to
 * finish before then. A failing step comes back as text, and an empty string means lame exited
 * with code 0.
 */
#include "tools/Mp3Encoder.h"

#include "tools/Synthesis.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tilebeat {

namespace {

void appendLittleEndian(QByteArray& bytes, std::uint32_t value, int byteCount)
{
    for (int i = 0; i < byteCount; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::int16_t toPcm16(float sample)
{
    // Clamping comes first because a sample beyond full scale would not fit 16 bits; -1 becomes
    // -32767 and 1 becomes 32767.
    return static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

// 16-bit PCM, the input every lame build reads.
QByteArray wavFile(const StereoBuffer& loop)
{
    constexpr std::uint32_t channels = 2;
    constexpr std::uint32_t bytesPerFrame = channels * 2;
    auto dataBytes = static_cast<std::uint32_t>(loop.frameCount() * bytesPerFrame);
    QByteArray bytes;
    bytes.append("RIFF");
    // The RIFF size leaves out its own field and the tag before it, so a single 4-byte frame gives
    // 36 + 4 = 40.
    appendLittleEndian(bytes, 36 + dataBytes, 4);
    bytes.append("WAVEfmt ");
    appendLittleEndian(bytes, 16, 4);
    appendLittleEndian(bytes, 1, 2); // PCM
    appendLittleEndian(bytes, channels, 2);
    appendLittleEndian(bytes, sampleRate, 4);
    appendLittleEndian(bytes, sampleRate * bytesPerFrame, 4);
    appendLittleEndian(bytes, bytesPerFrame, 2);
    appendLittleEndian(bytes, 16, 2);
    bytes.append("data");
    appendLittleEndian(bytes, dataBytes, 4);
    for (std::size_t i = 0; i < loop.frameCount(); ++i) {
        appendLittleEndian(bytes, static_cast<std::uint16_t>(toPcm16(loop.left()[i])), 2);
        appendLittleEndian(bytes, static_cast<std::uint16_t>(toPcm16(loop.right()[i])), 2);
    }
    return bytes;
}

} // namespace

std::string encodeMp3(const StereoBuffer& loop, const std::string& path)
{
    QTemporaryDir directory;
    if (!directory.isValid())
        return "no temporary directory";
    QString wavPath = directory.filePath("loop.wav");
    QFile wav(wavPath);
    if (!wav.open(QIODevice::WriteOnly) || wav.write(wavFile(loop)) < 0)
        return "cannot write " + wavPath.toStdString();
    // Closing flushes buffered samples to the file before lame reads it.
    wav.close();

    QProcess lame;
    // Merging makes lame's error output part of what readAll returns below.
    lame.setProcessChannelMode(QProcess::MergedChannels);
    lame.start("lame", { "--quiet", "-b", "160", wavPath, QString::fromStdString(path) });
    if (!lame.waitForFinished(60000) || lame.exitStatus() != QProcess::NormalExit || lame.exitCode() != 0)
        return "lame failed: " + lame.errorString().toStdString() + " " + lame.readAll().toStdString();
    return {};
}

} // namespace tilebeat
