#pragma once

// A look at an XML property list's outline before libplist parses it: libplist and the readers above
// it follow nested lists and dictionaries by recursion, so a file nested thousands deep would exhaust
// the stack.

#include "platform/core/Error.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tilebeat {

constexpr std::size_t maximumXmlNesting = 256;

// What keeps `bytes` from being an XML document whose <array> and <dict> elements are closed in order
// and nested at most `maximumXmlNesting` deep; none when nothing does.
[[nodiscard]] std::optional<Error> xmlNestingProblem(std::string_view bytes);

} // namespace tilebeat
