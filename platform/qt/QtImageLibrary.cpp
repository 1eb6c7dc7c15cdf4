#include "platform/qt/QtImageLibrary.h"

#include <QPixmap>

namespace tilebeat {

QtImageLibrary::QtImageLibrary(std::filesystem::path resourcesDirectory)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(resourcesDirectory, error)) {
        const auto& path = entry.path();
        if (path.extension() != ".png" || !entry.is_regular_file(error))
            continue;
        m_reading.emplace(path.stem().string(),
            DecodeJob<QImage>::start(
                [file = QString::fromStdString(path.string())] { return QImage(file, "PNG"); }));
    }
}

const Image* QtImageLibrary::imageNamed(std::string_view name)
{
    auto found = m_images.find(name);
    if (found == m_images.end()) {
        std::unique_ptr<QtImage> image;
        if (auto reading = m_reading.find(name); reading != m_reading.end()) {
            // A pixmap is made on the main thread only.
            if (const auto& read = reading->second->result(); !read.isNull())
                image = std::make_unique<QtImage>(QPixmap::fromImage(read));
            m_reading.erase(reading);
        }
        found = m_images.emplace(std::string(name), std::move(image)).first;
    }
    return found->second.get();
}

} // namespace tilebeat
