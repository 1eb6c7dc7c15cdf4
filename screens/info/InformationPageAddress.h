#pragma once

#include <string>

namespace tilebeat {

// The address of the maker's information page: "https://" + the host set when tilebeat was built +
// "/mavri/". The environment variable TILEBEAT_INFO_URL, when set and not empty, replaces the whole
// address (tests serve the page on 127.0.0.1). The text is not checked here.
std::string informationPageAddress();

} // namespace tilebeat
