/*
 * Times the conversion of the bundled loops to the output's rate, first through the loops' own
 * conversion and then by direct calls one after another on this thread. Both ways start from the
 * same unconverted frames in each run, and the medians of the runs make one finding.
 */
#include "bench/Figures.h"
#include "bench/Measure.h"
#include "platform/audio/engine/OutputDriver.h"
#include "platform/audio/files/LoopFile.h"
#include "platform/audio/files/SampleRateConversion.h"

#include <stdexcept>

namespace tilebeat {

namespace {

constexpr std::size_t runs = 5;
constexpr unsigned outputRate = 48000;

} // namespace

std::vector<Finding> measureConversion(const Fixtures& fixtures)
{
    std::vector<std::shared_ptr<LoopFile>> files;
    for (const auto& path : fixtures.bundledLoops()) {
        auto opened = LoopFile::open(Url(path.string()), preferredSampleRate);
        if (opened.isError())
            throw std::runtime_error(opened.error().message);
        files.push_back(std::static_pointer_cast<LoopFile>(opened.value()));
        // Asking for the frames before the first run brings out a file that fails to load here,
        // outside the timed part.
        if (files.back()->loopAudio().frames().isError())
            throw std::runtime_error(files.back()->loopAudio().frames().error().message);
    }

    std::vector<double> parallel;
    std::vector<double> oneAfterAnother;
    for (std::size_t run = 0; run < runs; ++run) {
        // Back at the files' own rate first, which holds nothing converted.
        for (auto& file : files)
            file->loopAudio().convertFor(preferredSampleRate);
        double started = wallSeconds();
        for (auto& file : files)
            file->loopAudio().convertFor(outputRate);
        // The clock stops only once each file has given its converted frames, not when the
        // conversions have merely been requested.
        for (auto& file : files) {
            if (file->loopAudio().frames().isError())
                throw std::runtime_error(file->loopAudio().frames().error().message);
        }
        parallel.push_back(wallSeconds() - started);

        // The direct calls take their input from frames(), so the files must be back at their own
        // rate; otherwise they would be handed audio already at 48 kHz.
        for (auto& file : files)
            file->loopAudio().convertFor(preferredSampleRate);
        started = wallSeconds();
        for (auto& file : files) {
            if (convertSampleRate(*file->loopAudio().frames().value(), outputRate).isError())
                throw std::runtime_error("the conversion failed");
        }
        oneAfterAnother.push_back(wallSeconds() - started);
    }

    auto seconds = median(parallel);
    auto anchor = median(oneAfterAnother);
    // The ratio is against the 200 ms budget, not the anchor: a median of 0.15 s shows as 150 ms
    // with ratio 0.75.
    return { { "8 conversion",
        "the " + std::to_string(files.size()) + " bundled loops to 48 kHz, on the worker pool",
        { seconds * 1000, "ms" }, "the same conversions one after another",
        Measurement { anchor * 1000, "ms" }, seconds / 0.2, "at most 200 ms", seconds <= 0.2 } };
}

} // namespace tilebeat
