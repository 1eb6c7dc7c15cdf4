/*
 * Finds the left-channel samples a loop plays at a given rate, preferring the whole stretched copy
 * and falling back to the stretched head. The returned reference points into the decoded audio,
 * copy or head itself, so it is valid only as long as that object.
 */
#include "bench/PlayedFrames.h"

#include "bench/Measure.h"
#include "platform/audio/engine/FilePlayer.h"
#include "platform/audio/stretch/LoopHead.h"

#include <stdexcept>

namespace tilebeat {

namespace {

template<typename Ready> void waitFor(Ready ready, double seconds)
{
    // Readiness is tested first, so a met condition costs no sleep.
    for (double deadline = wallSeconds() + seconds; !ready() && wallSeconds() < deadline;)
        sleepUntil(wallSeconds() + 0.005);
}

} // namespace

const std::vector<float>& framesPlayedAtRest(FilePlayer& player, double rate)
{
    if (rate == 1.0)
        return player.audio().left;
    auto copyAtRate = [&] {
        const auto* copy = player.voice().copy();
        return copy && copy->rate == rate ? copy : nullptr;
    };
    waitFor(copyAtRate, 2);
    // Asked again because waitFor does not tell success from a timeout.
    if (const auto* copy = copyAtRate())
        return copy->left;
    auto headAtRate = [&] {
        const auto* head = player.heads().current();
        return head && head->rate == rate ? head : nullptr;
    };
    waitFor(headAtRate, 10);
    if (const auto* head = headAtRate())
        return head->left;
    throw std::runtime_error("the loop's head was not stretched at its rate");
}

} // namespace tilebeat
