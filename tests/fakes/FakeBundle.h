#pragma once

#include "platform/core/Bundle.h"

#include <map>

namespace tilebeat {

// A bundle whose mp3 list and resource paths a test sets directly.
struct FakeBundle final : Bundle {
    std::optional<std::vector<Url>> urlsForResourcesWithExtension(std::string_view extension) const override
    {
        if (extension != "mp3")
            return std::vector<Url> {};
        return mp3Files;
    }
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const override
    {
        auto found = paths.find(std::string(name) + "." + std::string(type));
        if (found == paths.end())
            return std::nullopt;
        return found->second;
    }

    // Sets the mp3 list from bare file names, placed under /bundle.
    void setLoopFiles(std::initializer_list<const char*> names)
    {
        mp3Files.emplace();
        for (auto* name : names)
            mp3Files->emplace_back(std::string("/bundle/") + name);
    }

    std::optional<std::vector<Url>> mp3Files;
    std::map<std::string, std::string> paths;
};

} // namespace tilebeat
