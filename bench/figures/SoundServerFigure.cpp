/*
 * Turns the restart measurements of three audio paths into findings, one path after another with
 * the same log. Each path gives a finding for survival, one for the delay until sound and one for
 * idle CPU, and a fourth when a device buffer size was reported.
 */
#include "bench/Figures.h"
#include "bench/SoundServerRestarts.h"

namespace tilebeat {

std::vector<Finding> measureSoundServer(const std::filesystem::path& log)
{
    std::vector<Finding> findings;
    for (const auto* path : { "pipewire", "device", "jack" }) {
        auto figures = measureSoundServerRestarts(path, log);
        std::string name = path;
        // Both counts must be 20: a run cut short at 19 survived of 19 does not pass.
        findings.push_back({ "10 sound server", name + ": restarts survived, sound back within 2 s",
            { static_cast<double>(figures.survived), "of " + std::to_string(figures.restarts) }, "",
            std::nullopt, std::nullopt, "20 of 20", figures.survived == 20 && figures.restarts == 20 });
        findings.push_back({ "10 sound server", name + ": sound back after the sink, worst",
            { figures.worstSecondsToSound, "s" }, "", std::nullopt, std::nullopt, "", std::nullopt });
        findings.push_back({ "10 sound server", name + ": CPU while the session is gone, median",
            { 100 * figures.medianCoreShareWhileGone, "% of a core" }, "", std::nullopt, std::nullopt,
            "under 1%", figures.medianCoreShareWhileGone < 0.01 });
        // A size of zero yields no finding. With periods of 256 frames the limit is 512, and a
        // buffer of exactly 512 still passes.
        if (figures.deviceBufferFrames > 0) {
            auto twoPeriods = 2 * figures.periodFrames;
            findings.push_back({ "10 sound server", "device: buffer asked of the PulseAudio server",
                { figures.deviceBufferFrames, "frames" }, "2 periods", Measurement { twoPeriods, "frames" },
                figures.deviceBufferFrames / twoPeriods, "at most 2 periods",
                figures.deviceBufferFrames <= twoPeriods });
        }
    }
    return findings;
}

} // namespace tilebeat
