#pragma once

#include "platform/sound/InterAppAudio.h"
#include "tests/fakes/FakeTrigger.h"

#include <string>
#include <vector>

namespace tilebeat {

struct FakeSenderPort final : AudioSenderPort {
    std::string name;
    std::string title;
    AudioComponentDescription description;
    AudioOutputUnit* unit = nullptr;
};

// A controller that records what was asked of it in `calls`, one line a call, and whose connected
// state a test sets.
struct FakeInterAppAudioController final : InterAppAudioController {
    void addAudioSenderPort(std::shared_ptr<AudioSenderPort> port) override
    {
        calls.push_back(port ? "add port " + static_cast<FakeSenderPort&>(*port).name : "add no port");
        ports.push_back(std::move(port));
    }
    void addTrigger(std::shared_ptr<Trigger> trigger) override
    {
        calls.push_back("add trigger");
        triggers.push_back(std::move(trigger));
    }
    void setConnectionPanelPosition(int position) override
    {
        calls.push_back("panel " + std::to_string(position));
    }
    void startNetworkCommunications() override { calls.push_back("start"); }
    bool connected() const override { return isConnected; }

    // Changes the connected state and tells the observers, as the service would.
    void setConnected(bool value)
    {
        isConnected = value;
        didChangeValueForKey("connected");
    }

    std::vector<std::string> calls;
    std::vector<std::shared_ptr<AudioSenderPort>> ports;
    std::vector<std::shared_ptr<Trigger>> triggers;
    bool isConnected = false;
};

// The service's entry point: hands out one FakeInterAppAudioController, or none when
// `controllerCreationFails`, and keeps every port and trigger it made.
struct FakeInterAppAudio final : InterAppAudio {
    std::shared_ptr<InterAppAudioController> makeController(std::string_view apiKey) override
    {
        apiKeys.emplace_back(apiKey);
        if (controllerCreationFails)
            return nullptr;
        controller = std::make_shared<FakeInterAppAudioController>();
        return controller;
    }
    std::shared_ptr<AudioSenderPort> makeSenderPort(std::string_view name, std::string_view title,
        const AudioComponentDescription& description, AudioOutputUnit& unit) override
    {
        auto port = std::make_shared<FakeSenderPort>();
        port->name = name;
        port->title = title;
        port->description = description;
        port->unit = &unit;
        madePorts.push_back(port);
        return port;
    }
    std::shared_ptr<Trigger> makeSystemTrigger(SystemTriggerType type, std::function<void()> action) override
    {
        triggerTypes.push_back(type);
        madeTriggers.push_back(std::make_shared<FakeTrigger>(std::move(action)));
        return madeTriggers.back();
    }

    std::vector<std::string> apiKeys;
    bool controllerCreationFails = false;
    std::shared_ptr<FakeInterAppAudioController> controller;
    std::vector<std::shared_ptr<FakeSenderPort>> madePorts;
    std::vector<SystemTriggerType> triggerTypes;
    std::vector<std::shared_ptr<FakeTrigger>> madeTriggers;
};

} // namespace tilebeat
