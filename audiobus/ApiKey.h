#pragma once

#include <string_view>

namespace tilebeat {

// The key that identifies the application to the inter-app audio service: a setting of the build
// (TILEBEAT_INTERAPP_API_KEY), empty when none was given. Never log, show or store it.
std::string_view interAppApiKey();

} // namespace tilebeat
