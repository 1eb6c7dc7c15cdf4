#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tilebeat {

// A view of a loaded layout. Views belong to the screen that loaded them; others hold plain pointers
// or references and never delete them. Main thread only.
class View {
public:
    virtual ~View() = default;

    // This view if its tag is `tag`, else the first view with that tag among its descendants, else none.
    virtual View* viewWithTag(int tag) = 0;
    // What assistive technology announces for this view.
    virtual void setAccessibilityLabel(std::string_view label) = 0;
    // What shows while the pointer rests on this view; none when empty.
    virtual void setToolTip(std::string_view toolTip) = 0;
    virtual void setHidden(bool hidden) = 0;
    // A disabled view looks so and takes no touches.
    virtual void setEnabled(bool enabled) = 0;
};

class Label : public View {
public:
    virtual std::string text() const = 0;
    virtual void setText(std::string_view text) = 0;
};

// Sends its action when pressed; the layout names the action.
class Button : public View { };

// The controls below send their action when the user changes them, and never when they are set to show
// a value kept elsewhere.

// On or off.
class Switch : public View {
public:
    virtual bool isOn() const = 0;
    virtual void setOn(bool on) = 0;
};

// One of a few choices, which the layout names in order.
class SegmentedControl : public View {
public:
    virtual std::size_t selectedSegmentIndex() const = 0;
    // An index past the last choice is ignored.
    virtual void setSelectedSegmentIndex(std::size_t index) = 0;
};

// A whole number within the range the layout gives.
class Stepper : public View {
public:
    virtual int value() const = 0;
    // Shows `value`, brought within the range.
    virtual void setValue(int value) = 0;
};

// A picture loaded by the image library; it lives as long as the library.
class Image {
public:
    virtual ~Image() = default;
};

class ImageView : public View {
public:
    // Shows `image`, or nothing when there is none.
    virtual void setImage(const Image* image) = 0;
    virtual const Image* image() const = 0;
};

} // namespace tilebeat
