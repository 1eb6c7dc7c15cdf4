/*
 * Checks which texts are accepted as a web address and where the information page's address comes
 * from. One test runs a table of texts through WebAddress::fromString. The other changes an
 * environment variable of the whole process, so its steps depend on their order: the built-in
 * address is read first and kept for comparison.
 */
#include "platform/core/WebAddress.h"

#include "screens/info/InformationPageAddress.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

TEST(WebAddressTest, AcceptsAbsoluteHttpAndHttpsUrisOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // Each refused text breaks one rule where it can. In the escapes, "%2F" is complete, "%zz" has
    // no hex digits and "%4" is one digit short.
    const Case cases[] = {
        { "https://www.example.org/mavri/", true },
        { "http://127.0.0.1:8080/page?a=1&b=%2F#top", true },
        { "HTTPS://www.example.org/", true },
        { "about:blank", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "data:text/html,<b>x</b>", false },
        { "ftp://example.org/", false },
        { "https:example.org", false },
        { "https://", false },
        { "https:///path", false },
        { "http:/example.org/", false },
        { "httpsx://example.org/", false },
        { "", false },
        { "www.example.org/mavri/", false },
        { "://example.org/", false },
        { "1http://example.org/", false },
        { "https://example.org/a page", false },
        { "https://example.org/<script>", false },
        { "https://example.org/%zz", false },
        { "https://example.org/%4", false },
        { "https://example.org/#one#two", false },
        { "https://exämple.org/", false },
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        auto address = WebAddress::fromString(text);
        EXPECT_EQ(address.has_value(), valid);
        // An accepted address must keep its text unchanged, capitals included. For a refused one
        // the text is compared with itself, so only the check above counts.
        EXPECT_EQ(address ? address->text() : text, text);
    }
}

TEST(InformationPageAddressTest, IsTheMakersPageUnlessTheEnvironmentReplacesIt)
{
    // A value inherited from the shell would otherwise be taken for the built-in address.
    unsetenv("TILEBEAT_INFO_URL");
    auto builtIn = informationPageAddress();
    EXPECT_TRUE(builtIn.starts_with("https://"));
    EXPECT_TRUE(builtIn.ends_with("/mavri/"));
    EXPECT_TRUE(WebAddress::fromString(builtIn));

    setenv("TILEBEAT_INFO_URL", "", 1);
    EXPECT_EQ(informationPageAddress(), builtIn);

    setenv("TILEBEAT_INFO_URL", "http://127.0.0.1:8080/", 1);
    EXPECT_EQ(informationPageAddress(), "http://127.0.0.1:8080/");
    // The variable would outlast this test and reach later ones in the same process.
    unsetenv("TILEBEAT_INFO_URL");
}

} // namespace
