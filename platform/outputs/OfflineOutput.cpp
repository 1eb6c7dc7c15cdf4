/*
 * Hands each pull straight to the renderer on the calling thread, or writes silence without a
 * renderer.
 */
#include "platform/outputs/OfflineOutput.h"

#include <algorithm>

namespace tilebeat {

void OfflineOutput::pull(float* left, float* right, std::size_t frames)
{
    if (!m_renderer) {
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        return;
    }
    m_renderer->render(left, right, frames);
}

} // namespace tilebeat
