#pragma once

#include "platform/core/FatalError.h"
#include "platform/ui/View.h"

#include <string>

namespace tilebeat {

class ViewControllerBase;

// A controller's reference to a view of its layout, found by name when the layout loads.
// An outlet whose view is missing (or of another kind) stays empty; using it is a fatal error.
class OutletBase {
public:
    OutletBase(const OutletBase&) = delete;
    OutletBase& operator=(const OutletBase&) = delete;

    const std::string& name() const { return m_name; }
    // Called by the layout loader with the view of the outlet's name, or none.
    virtual void connect(View* view) = 0;

protected:
    OutletBase(ViewControllerBase& owner, std::string name);
    ~OutletBase() = default;

private:
    std::string m_name;
};

template<typename Kind> class Outlet final : public OutletBase {
public:
    Outlet(ViewControllerBase& owner, std::string name)
        : OutletBase(owner, std::move(name))
    {
    }

    void connect(View* view) override { m_view = dynamic_cast<Kind*>(view); }

    bool isConnected() const { return m_view != nullptr; }
    // The view, which must be connected.
    Kind& operator*() const { return required(); }
    Kind* operator->() const { return &required(); }

private:
    Kind& required() const
    {
        if (!m_view)
            fatalError("outlet '" + name() + "' is not connected");
        return *m_view;
    }

    Kind* m_view = nullptr;
};

} // namespace tilebeat
