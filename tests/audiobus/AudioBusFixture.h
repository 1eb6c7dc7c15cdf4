/*
 * Puts fakes in place of the process-wide audio session, inter-app audio and property list reader
 * while a test runs, and takes them out afterwards. A test describes the Info.plist with the
 * setters, using values made by `entry` and `text`, and then reads what launch did from the fakes.
 */
#pragma once

#include "audiobus/InterAppAudioSlots.h"
#include "tests/fakes/FakeAudioSession.h"
#include "tests/fakes/FakeInterAppAudio.h"
#include "tests/fakes/FakePlatform.h"
#include "tests/fakes/FakePropertyListReader.h"

#include <gtest/gtest.h>

namespace tilebeat {

// Every fake that launch talks to, installed, and the process-wide inter-app slots emptied before and
// after each test, as they are when a process starts.
class AudioBusFixture : public testing::Test {
protected:
    AudioBusFixture()
    {
        AudioSession::install(&session);
        InterAppAudio::install(&interAppAudio);
        PropertyListReader::install(&propertyLists);
        clearSlots();
    }
    ~AudioBusFixture() override
    {
        // The slots outlive the fixture, so they let go of their controller and port while the
        // fakes are still installed and alive.
        clearSlots();
        AudioSession::install(nullptr);
        InterAppAudio::install(nullptr);
        PropertyListReader::install(nullptr);
    }

    static void clearSlots()
    {
        audiobusController.reset();
        senderPort.reset();
    }

    // Makes the bundle's Info.plist hold these "AudioComponents".
    void setAudioComponents(PropertyListValue components)
    {
        setInformation({ { "AudioComponents", std::move(components) } });
    }
    // The bundle maps the name to a path and the reader maps that path to its content, so both
    // must use the same path. A second call replaces the whole dictionary.
    void setInformation(PropertyListDictionary information)
    {
        platform.bundle.paths["Info.plist"] = "/bundle/Info.plist";
        propertyLists.files["/bundle/Info.plist"] = std::move(information);
    }

    static PropertyListValue text(const char* value) { return { std::string(value) }; }
    static PropertyListDictionary entry(
        const char* type, const char* subtype, const char* name, const char* manufacturer)
    {
        return { { "type", text(type) }, { "subtype", text(subtype) }, { "name", text(name) },
            { "manufacturer", text(manufacturer) } };
    }

    FakePlatform platform;
    FakeAudioSession session;
    FakeInterAppAudio interAppAudio;
    FakePropertyListReader propertyLists;
};

} // namespace tilebeat
