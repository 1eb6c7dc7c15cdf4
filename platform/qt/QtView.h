#pragma once

// The part every view of a loaded layout shares on Qt: a widget of a Qt class that also is the
// platform view. A view's tag is the widget's "tag" property, set in the layout.

#include "platform/ui/View.h"

#include <QString>
#include <QWidget>

namespace tilebeat {

// The platform view of `widget`, or none when the widget is not one of ours.
inline View* viewOf(QWidget* widget)
{
    return dynamic_cast<View*>(widget);
}

View* findViewWithTag(QWidget& root, int tag);

template<typename Widget, typename Interface> class QtView : public Widget, public Interface {
public:
    explicit QtView(QWidget* parent)
        : Widget(parent)
    {
    }

    View* viewWithTag(int tag) override { return findViewWithTag(*this, tag); }
    void setAccessibilityLabel(std::string_view label) override
    {
        this->setAccessibleName(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())));
    }
    void setToolTip(std::string_view toolTip) override
    {
        Widget::setToolTip(QString::fromUtf8(toolTip.data(), static_cast<qsizetype>(toolTip.size())));
    }
    void setHidden(bool hidden) override { Widget::setHidden(hidden); }
    void setEnabled(bool enabled) override { Widget::setEnabled(enabled); }
};

} // namespace tilebeat
