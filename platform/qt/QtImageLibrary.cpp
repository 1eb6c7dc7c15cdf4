/*
 * Loads an image on the first request for its name and answers later requests from m_images. The
 * map owns the images and drops none, so a returned pointer stays valid as long as the library
 * lives.
 */
#include "platform/qt/QtImageLibrary.h"

namespace tilebeat {

QtImageLibrary::QtImageLibrary(std::filesystem::path resourcesDirectory)
    : m_resourcesDirectory(std::move(resourcesDirectory))
{
}

const Image* QtImageLibrary::imageNamed(std::string_view name)
{
    auto found = m_images.find(name);
    if (found == m_images.end()) {
        std::unique_ptr<QtImage> image;
        QPixmap pixmap;
        auto path = m_resourcesDirectory / (std::string(name) + ".png");
        if (pixmap.load(QString::fromStdString(path.string()), "PNG"))
            image = std::make_unique<QtImage>(std::move(pixmap));
        found = m_images.emplace(std::string(name), std::move(image)).first;
    }
    return found->second.get();
}

} // namespace tilebeat
