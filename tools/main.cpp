// Makes the bundled loops (sN.mp3) and their tiles (iN.png, active iNi.png) into a resources
// directory, from nothing but the synthesis code of this directory.

#include "tools/BundledLoops.h"
#include "tools/Mp3Encoder.h"
#include "tools/Synthesis.h"
#include "tools/TilePainter.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

using namespace tilebeat;

namespace {

// Loops or tiles of an earlier, longer set would otherwise stay behind.
void removeGeneratedFiles(QDir& resources)
{
    QRegularExpression generated("^(s\\d+\\.mp3|i\\d+i?\\.png)$");
    for (const auto& name : resources.entryList(QDir::Files))
        if (generated.match(name).hasMatch())
            resources.remove(name);
}

double peakDecibels(const DecodedMp3& audio)
{
    float peak = 0;
    for (float sample : audio.samples)
        peak = std::max(peak, std::abs(sample));
    return 20 * std::log10(peak);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_DIRECTORY\n", argv[0]);
        return 2;
    }
    QDir resources(QString::fromLocal8Bit(argv[1]));
    if (!resources.exists()) {
        std::fprintf(stderr, "%s: no such directory\n", argv[1]);
        return 1;
    }
    removeGeneratedFiles(resources);

    int index = 0;
    for (const auto& recipe : bundledLoops()) {
        auto loop = renderLoop(recipe);
        auto mp3Path = resources.absoluteFilePath(QString("s%1.mp3").arg(index)).toStdString();
        if (auto error = encodeMp3(loop, mp3Path); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", mp3Path.c_str(), error.c_str());
            return 1;
        }
        // The tiles show the loop as a player decodes it, and a loop that does not come back
        // frame-exact would not be gapless.
        auto decoded = decodeMp3(mp3Path);
        if (!decoded || decoded->frameCount() != loop.frameCount() || decoded->channelCount != 2
            || decoded->sampleRate != sampleRate) {
            std::fprintf(stderr, "%s: does not decode to the %zu stereo 44.1 kHz frames encoded\n",
                mp3Path.c_str(), loop.frameCount());
            return 1;
        }
        for (auto state : { TileState::Inactive, TileState::Active }) {
            auto name = QString(state == TileState::Active ? "i%1i.png" : "i%1.png").arg(index);
            if (!paintTile(recipe, index, *decoded, state).save(resources.filePath(name), "PNG")) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(resources.filePath(name)));
                return 1;
            }
        }
        std::printf("s%d.mp3  %-9s %d bar%s  %5.1f KiB  peak %.1f dBFS\n", index,
            std::string(recipe.name).c_str(), recipe.bars, recipe.bars == 1 ? " " : "s",
            static_cast<double>(QFileInfo(QString::fromStdString(mp3Path)).size()) / 1024,
            peakDecibels(*decoded));
        ++index;
    }
    return 0;
}
