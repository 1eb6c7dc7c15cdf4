#pragma once

#include <string>
#include <string_view>

namespace tilebeat {

// `wanted` made a name that JACK takes for a client and that keeps its ports' names plain: control
// characters and ':' (which parts a port's full name) become '_', and the name is cut, at a character's
// start, to the length JACK allows. An empty name becomes "tilebeat".
std::string jackClientName(std::string_view wanted);

} // namespace tilebeat
