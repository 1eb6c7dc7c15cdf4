#pragma once

#include "platform/core/ProcessWide.h"
#include "platform/ui/View.h"

#include <string_view>

namespace tilebeat {

// The application's images, looked up by name (a PNG file of the resources, named without its
// extension). Each image is loaded once and kept until the process ends. Main thread only.
class ImageLibrary : public ProcessWide<ImageLibrary> {
public:
    virtual ~ImageLibrary() = default;

    // The image `name`, or none when the resources hold no such image.
    virtual const Image* imageNamed(std::string_view name) = 0;
};

} // namespace tilebeat
