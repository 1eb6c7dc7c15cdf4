// The bundled images by name: each name gives its own file's image, and a name without one gives none.

#include "platform/qt/QtImageLibrary.h"
#include "tests/support/TemporaryDirectory.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace tilebeat;

namespace {

// Both sides of the comparison are brought to one pixel format, because QImage's equality also
// takes the format into account. The cast to a reference throws if the library hands out another
// kind of image.
QImage shown(const Image& image)
{
    return dynamic_cast<const QtImage&>(image).pixmap().toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

TEST(ImageLibrary, EachNameGivesItsOwnFilesImageAndAnUnknownOrDamagedOneNone)
{
    // Works on a copy of the resources, so that damaged.png can lie beside the real images without
    // touching the source folder.
    TemporaryDirectory resources;
    std::size_t images = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TILEBEAT_SOURCE_RESOURCES)) {
        if (entry.path().extension() == ".png") {
            std::filesystem::copy_file(entry.path(), resources.path() / entry.path().filename());
            ++images;
        }
    }
    std::ofstream(resources.path() / "damaged.png") << "not a png";
    QtImageLibrary library(resources.path());
    // Without images the loop below would pass with nothing checked.
    ASSERT_GT(images, 2u);
    for (const auto& entry : std::filesystem::directory_iterator(TILEBEAT_SOURCE_RESOURCES)) {
        if (entry.path().extension() != ".png")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const auto* image = library.imageNamed(entry.path().stem().string());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(shown(*image),
            QImage(QString::fromStdString(entry.path().string()))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        // Asking again gives the very same object, so images can be compared by pointer.
        EXPECT_EQ(library.imageNamed(entry.path().stem().string()), image);
    }
    EXPECT_EQ(library.imageNamed("damaged"), nullptr);
    EXPECT_EQ(library.imageNamed("i999"), nullptr);
}

} // namespace
