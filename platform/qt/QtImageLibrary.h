#pragma once

// Images by name on Qt: the PNG files at the top of the resources directory. They are read on the worker
// pool from the start, so that the window's first tiles do not wait for their decoding on the main thread.

#include "platform/pool/DecodeJob.h"
#include "platform/qt/QtImageView.h"
#include "platform/ui/ImageLibrary.h"

#include <QImage>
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
    // The images not asked for yet, by name.
    std::map<std::string, std::shared_ptr<DecodeJob<QImage>>, std::less<>> m_reading;
    // A name the resources do not hold is remembered too, as none, so it is not looked for again.
    std::map<std::string, std::unique_ptr<QtImage>, std::less<>> m_images;
};

} // namespace tilebeat
