#pragma once

namespace tilebeat {

// The scrolling of a view whose content can be larger than the view. Main thread only.
// Only switching things on is offered: nothing in tilebeat turns them off again.
class ScrollView {
public:
    virtual ~ScrollView() = default;

    virtual void enableScrolling() = 0;
    virtual void showHorizontalScrollIndicator() = 0;
    virtual void showVerticalScrollIndicator() = 0;
};

} // namespace tilebeat
