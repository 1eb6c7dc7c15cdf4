/*
 * Turns each call into a line of text in `calls`, so that one comparison checks both what was
 * asked and in which order.
 */
#pragma once

#include "platform/ui/WebView.h"
#include "tests/fakes/FakeViews.h"

#include <string>
#include <vector>

namespace tilebeat {

// A web view that records what is asked of it, in order, and loads nothing.
struct FakeWebView final : FakeView<WebView>, ScrollView {
    // The fake is its own scroll view, so scrolling calls land in the same list as the web view's
    // and their relative order is kept.
    ScrollView& scrollView() override { return *this; }
    void enableUserInteraction() override { calls.push_back("user interaction"); }
    void setNavigationDelegate(WebNavigationDelegate* newDelegate) override
    {
        // Kept so that a test can report navigation events to it by hand.
        delegate = newDelegate;
        calls.push_back(newDelegate ? "delegate" : "no delegate");
    }
    void loadRequest(const WebAddress& address) override { calls.push_back("load " + address.text()); }

    void enableScrolling() override { calls.push_back("scrolling"); }
    void showHorizontalScrollIndicator() override { calls.push_back("horizontal indicator"); }
    void showVerticalScrollIndicator() override { calls.push_back("vertical indicator"); }

    WebNavigationDelegate* delegate = nullptr;
    std::vector<std::string> calls;
};

} // namespace tilebeat
