/*
 * Checks that XML property lists are read into dictionaries, that bad input comes back as an error
 * value, and that what is written reads back equal. The fixture's tests go through a real file and
 * PropertyListFileReader, while the PropertyListCoding tests hand text straight to
 * parsePropertyListDictionary(). nested() and inPlist() build the deep values for both groups.
 * Depth is limited in two ways: markup deeper than 256 levels fails the whole read, while a list
 * or dictionary just past propertyListValueDepth is dropped and counted, and the rest is kept.
 */
#include "platform/settings/PropertyListFileReader.h"

#include "platform/settings/PropertyListCoding.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gmock/gmock.h>
#include <vector>

using namespace tilebeat;

namespace {

class PropertyListFileReaderTest : public testing::Test {
protected:
    // Writes the content to a file and reads that back, so opening and loading are tested along
    // with parsing. Binary mode keeps each byte as given, and a further call in the same test
    // overwrites the file.
    ErrorOr<PropertyListDictionary> read(const std::string& content)
    {
        auto path = directory.path() / "file.plist";
        std::ofstream(path, std::ios::binary) << content;
        return PropertyListFileReader().dictionaryWithContentsOfFile(path.string());
    }

    TemporaryDirectory directory;
};

TEST_F(PropertyListFileReaderTest, ReadsAListOfDictionariesAndKeepsEveryKind)
{
    // The name holds a numeric character reference: 233 is hexadecimal e9, so it has to come back
    // as the UTF-8 text for U+00E9.
    auto dictionary = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>AudioComponents</key>
  <array>
    <dict><key>type</key><string>aurg</string><key>name</key><string>t&#233;st</string></dict>
    <dict><key>count</key><integer>-7</integer><key>rate</key><real>0.5</real><key>on</key><true/></dict>
    <data>AAEC</data>
  </array>
</dict></plist>)");
    ASSERT_FALSE(dictionary.isError()) << dictionary.error().message;
    // as() gives a null pointer when the value is of another kind, so the pointer is asserted
    // before it is followed.
    auto* components = dictionary.value().at("AudioComponents").as<PropertyListArray>();
    ASSERT_TRUE(components);
    // The data item is left out.
    ASSERT_EQ(components->size(), 2u);
    auto& first = *(*components)[0].as<PropertyListDictionary>();
    EXPECT_EQ(*first.at("type").as<std::string>(), "aurg");
    EXPECT_EQ(*first.at("name").as<std::string>(), "t\u00e9st");
    auto& second = *(*components)[1].as<PropertyListDictionary>();
    // An integer, a real and a truth value each keep a kind of their own, and asking for the wrong
    // one would give no value to compare.
    EXPECT_EQ(*second.at("count").as<std::int64_t>(), -7);
    EXPECT_EQ(*second.at("rate").as<double>(), 0.5);
    EXPECT_EQ(*second.at("on").as<bool>(), true);
}

// Repeats open, then close, depth times: a depth of 2 with the array tags gives two lists, one
// inside the other. An empty close leaves the openings unclosed, which the test of comments and
// CDATA relies on.
std::string nested(std::size_t depth, std::string_view open, std::string_view close)
{
    std::string text;
    for (std::size_t level = 0; level < depth; ++level)
        text += open;
    for (std::size_t level = 0; level < depth; ++level)
        text += close;
    return text;
}

// Places the value beside an ordinary text entry, so a test can check that this neighbour survives
// when the value is dropped.
std::string inPlist(const std::string& value)
{
    return "<plist version=\"1.0\"><dict><key>fileNameActive</key><string>s3</string><key>value</key>" + value
        + "</dict></plist>";
}

// What a damaged or hostile file can hold; each must give an error naming its problem, never a crash.
struct HostileFile {
    const char* name;
    // A std::string, since the binary samples contain NUL characters that a plain C string could
    // not carry.
    std::string content;
    // A part of the expected message, not the whole of it; the message names the file as well.
    const char* problem;
};

std::vector<HostileFile> hostileFiles()
{
    // An empty dictionary in the binary format, and one whose key is a number, not a text.
    std::string binary(
        "bplist00\xd0\x08\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x09", 41);
    // The length is given because a string built from the literal alone would end at its first
    // NUL.
    std::string numberKey("bplist00\xd1\x01\x02\x10\x05\x10\x06\x08\x0b\x0d\0\0\0\0\0\0\x01\x01"
                          "\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x0f",
        47);
    // Input that does not look like XML at all is told apart from XML that breaks off. The 30000
    // levels lie far beyond the limit of 256, so the depth has to be noticed before any step that
    // recurses once for each level could use up the stack.
    return {
        { "empty", "", "not an XML property list" },
        { "text", "not a property list", "not an XML property list" },
        { "binary", binary, "not an XML property list" },
        { "binary with a number for a key", numberKey, "not an XML property list" },
        { "cut short", "<plist version=\"1.0\"><dict><key>a</key>", "not a well-formed XML property list" },
        { "a list at the top", "<plist version=\"1.0\"><array><string>a</string></array></plist>",
            "top level of the property list is not a dictionary" },
        { "30000 nested lists", inPlist(nested(30000, "<array>", "</array>")),
            "nested deeper than 256 levels" },
        { "30000 nested dictionaries", inPlist(nested(30000, "<dict><key>k</key>", "</dict>")),
            "nested deeper than 256 levels" },
        { "a list closed as a dictionary", inPlist("<array></dict></array>"), "</dict> closes nothing" },
        { "an unterminated comment", inPlist("<!-- <array>"), "unterminated <!--" },
        { "an unterminated tag", "<plist version=\"1.0\"><dict><key>a</key><array", "unterminated tag" },
    };
}

TEST_F(PropertyListFileReaderTest, AHostileFileGivesAnErrorNamingTheProblem)
{
    for (auto& [name, content, problem] : hostileFiles()) {
        auto dictionary = read(content);
        // Asserted rather than expected, because the next lines use error(), which is there to
        // read only after a failure.
        ASSERT_TRUE(dictionary.isError()) << name;
        EXPECT_THAT(dictionary.error().message, testing::HasSubstr(problem)) << name;
        EXPECT_THAT(dictionary.error().message, testing::HasSubstr("file.plist")) << name;
    }
    auto missing
        = PropertyListFileReader().dictionaryWithContentsOfFile((directory.path() / "missing").string());
    ASSERT_TRUE(missing.isError());
    EXPECT_THAT(missing.error().message, testing::HasSubstr("No such file or directory"));
    // A directory is a path that exists but has no content to read as a file. Any error will do
    // here.
    EXPECT_TRUE(PropertyListFileReader().dictionaryWithContentsOfFile(directory.path().string()).isError());
}

// One level past propertyListValueDepth must still parse, so that depth with the surrounding plist
// and dict has to stay below the 256 levels at which reading fails.
TEST(PropertyListCoding, ListsAndDictionariesNestedTooDeepAreDroppedAndCounted)
{
    // The lambda returns a value, so it uses EXPECT_FALSE: a fatal assertion works only in a
    // function returning void.
    auto parse = [](std::string_view open, std::string_view close, std::size_t depth) {
        auto parsed = parsePropertyListDictionary(inPlist(nested(depth, open, close)));
        EXPECT_FALSE(parsed.isError()) << parsed.error().message;
        return parsed.value();
    };
    for (auto [open, close] : { std::pair { "<array>", "</array>" }, { "<dict><key>k</key>", "</dict>" } }) {
        SCOPED_TRACE(open);
        auto deepest = parse(open, close, propertyListValueDepth);
        EXPECT_EQ(deepest.droppedValues, 0u);
        // The list or dictionary one level too deep goes; the text beside it and those around it stay.
        auto tooDeep = parse(open, close, propertyListValueDepth + 1);
        EXPECT_EQ(tooDeep.droppedValues, 1u);
        // Dropping the innermost list leaves its parent empty, just as the innermost list of the
        // shallower text is. For dictionaries, the key k ends up without a value in both.
        EXPECT_EQ(tooDeep.dictionary, deepest.dictionary);
        EXPECT_EQ(tooDeep.dictionary.at("fileNameActive"), PropertyListValue { std::string("s3") });
    }
}

// Both runs of 300 openings exceed the limit of 256, so the parse would fail if tags inside a
// comment or a CDATA section were counted. The attribute holds a > as well, which must not end the
// tag early.
TEST(PropertyListCoding, MarkupThatHoldsNoElementsIsNotCountedAsNesting)
{
    auto parsed
        = parsePropertyListDictionary("<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><dict>"
                                      "<!-- "
            + nested(300, "<array>", "") + " --><key a=\"<array>\">k</key><string><![CDATA["
            + nested(300, "<dict>", "") + "]]></string></dict></plist>");
    ASSERT_FALSE(parsed.isError()) << parsed.error().message;
}

TEST_F(PropertyListFileReaderTest, WhatIsWrittenReadsBackTheSame)
{
    // The values are chosen so that a lost kind shows: the text 1 must not return as a number, nor
    // the real 2.0 as an integer.
    PropertyListDictionary original {
        { "text", { std::string("1") } },
        { "number", { std::int64_t { -3 } } },
        { "real", { 2.0 } },
        { "flag", { false } },
        { "list",
            { PropertyListArray {
                { std::string("a") }, { PropertyListDictionary { { "b", { true } } } } } } },
    };
    auto readBack = read(xmlPropertyList(original));
    ASSERT_FALSE(readBack.isError()) << readBack.error().message;
    EXPECT_EQ(readBack.value(), original);
}

// Inputs the fuzzer found to break the reader, or to read back differently once written.
TEST(PropertyListCoding, FuzzRegressionsReadWithoutACrashAndWriteBackAsRead)
{
    std::size_t cases = 0;
    // TILEBEAT_FUZZ_REGRESSIONS has to be defined as a string literal, since it is joined to the
    // one after it when compiling.
    for (auto& entry : std::filesystem::directory_iterator(TILEBEAT_FUZZ_REGRESSIONS "/defaults")) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes { std::istreambuf_iterator<char>(file), {} };
        auto parsed = parsePropertyListDictionary(bytes);
        ++cases;
        // An error is an acceptable answer for these inputs; there is then no dictionary to write
        // back.
        if (parsed.isError())
            continue;
        // The comparison is between the first and the second parse, not with the file's bytes,
        // since the writer may lay out the same values differently.
        auto again = parsePropertyListDictionary(xmlPropertyList(parsed.value().dictionary));
        ASSERT_FALSE(again.isError()) << again.error().message;
        EXPECT_EQ(again.value().dictionary, parsed.value().dictionary);
    }
    // Without this, an empty directory would let the test pass with nothing tried.
    EXPECT_GT(cases, 0u);
}

TEST(PropertyListCoding, ATextIsReadUpToANulCharacter)
{
    // The 75 counts the whole text with the NUL as one character. It has to be adjusted whenever
    // the text changes, or the end is cut off or read past.
    auto parsed = parsePropertyListDictionary(
        std::string("<plist version=\"1.0\"><dict><key>a</key><string>s3\0x</string></dict></plist>", 75));
    ASSERT_FALSE(parsed.isError()) << parsed.error().message;
    EXPECT_EQ(parsed.value().dictionary.at("a"), PropertyListValue { std::string("s3") });
}

} // namespace
