/*
 * Chooses the information page's address, reading the environment anew on each call and keeping no
 * copy.
 */
#include "screens/info/InformationPageAddress.h"

#include <cstdlib>

namespace tilebeat {

std::string informationPageAddress()
{
    if (const char* replacement = std::getenv("TILEBEAT_INFO_URL"); replacement && *replacement)
        return replacement;
    return "https://" TILEBEAT_INFO_HOST "/mavri/";
}

} // namespace tilebeat
