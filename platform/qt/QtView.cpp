/*
 * Searches a widget tree, root first, for a view by tag.
 */
#include "platform/qt/QtView.h"

#include <QVariant>

namespace tilebeat {

View* findViewWithTag(QWidget& root, int tag)
{
    auto hasTag = [tag](QWidget& widget) {
        auto value = widget.property("tag");
        // An unset property would convert to 0, so isValid keeps it from matching tag 0.
        return value.isValid() && value.toInt() == tag;
    };
    if (hasTag(root))
        return viewOf(&root);
    for (auto* child : root.findChildren<QWidget*>()) {
        if (hasTag(*child))
            return viewOf(child);
    }
    return nullptr;
}

} // namespace tilebeat
