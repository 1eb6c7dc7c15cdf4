#include "platform/linux/PropertyListFileReader.h"

#include "platform/linux/PropertyListCoding.h"
#include "tests/support/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

class PropertyListFileReaderTest : public testing::Test {
protected:
    std::optional<PropertyListDictionary> read(const std::string& content)
    {
        auto path = directory.path() / "file.plist";
        std::ofstream(path, std::ios::binary) << content;
        return PropertyListFileReader().dictionaryWithContentsOfFile(path.string());
    }

    TemporaryDirectory directory;
};

TEST_F(PropertyListFileReaderTest, ReadsAListOfDictionariesAndKeepsEveryKind)
{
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
    ASSERT_TRUE(dictionary);
    auto* components = dictionary->at("AudioComponents").as<PropertyListArray>();
    ASSERT_TRUE(components);
    // The data item is left out.
    ASSERT_EQ(components->size(), 2u);
    auto& first = *(*components)[0].as<PropertyListDictionary>();
    EXPECT_EQ(*first.at("type").as<std::string>(), "aurg");
    EXPECT_EQ(*first.at("name").as<std::string>(), "t\u00e9st");
    auto& second = *(*components)[1].as<PropertyListDictionary>();
    EXPECT_EQ(*second.at("count").as<std::int64_t>(), -7);
    EXPECT_EQ(*second.at("rate").as<double>(), 0.5);
    EXPECT_EQ(*second.at("on").as<bool>(), true);
}

TEST_F(PropertyListFileReaderTest, WhatIsNotADictionaryFileGivesNone)
{
    for (auto* content : {
             "",
             "not a property list",
             "<plist version=\"1.0\"><dict><key>a</key>",
             "<plist version=\"1.0\"><array><string>a</string></array></plist>",
         }) {
        EXPECT_FALSE(read(content)) << content;
    }
    EXPECT_FALSE(
        PropertyListFileReader().dictionaryWithContentsOfFile((directory.path() / "missing").string()));
    EXPECT_FALSE(PropertyListFileReader().dictionaryWithContentsOfFile(directory.path().string()));
}

TEST_F(PropertyListFileReaderTest, WhatIsWrittenReadsBackTheSame)
{
    PropertyListDictionary original {
        { "text", { std::string("1") } },
        { "number", { std::int64_t { -3 } } },
        { "real", { 2.0 } },
        { "flag", { false } },
        { "list",
            { PropertyListArray {
                { std::string("a") }, { PropertyListDictionary { { "b", { true } } } } } } },
    };
    EXPECT_EQ(read(xmlPropertyList(original)), original);
}

} // namespace
