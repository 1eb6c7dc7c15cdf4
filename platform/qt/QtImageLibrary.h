#pragma once

// Images by name on Qt: the PNG files at the top of the resources directory, each read once.

#include "platform/qt/QtImageView.h"
#include "platform/ui/ImageLibrary.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace tilebeat {

class QtImageLibrary final : public ImageLibrary {
public:
    explicit QtImageLibrary(std::filesystem::path resourcesDirectory);

    const Image* imageNamed(std::string_view name) override;

private:
    std::filesystem::path m_resourcesDirectory;
    // A name the resources do not hold is remembered too, as none, so it is not looked for again.
    std::map<std::string, std::unique_ptr<QtImage>, std::less<>> m_images;
};

} // namespace tilebeat
