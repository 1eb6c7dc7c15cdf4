#pragma once

#include "platform/ui/Outlet.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tilebeat {

class NavigationController;

// The controller of one screen. The platform makes the screen's views from its layout, connects the
// controller's outlets by name and its actions by the names the layout's controls give, and then
// reports the screen's life: loaded once, then each appearance and disappearance, and trait changes.
// Subclasses override the reports they need; each override runs the base's first. Main thread only.
class ViewControllerBase {
public:
    // Runs with the control that sent it.
    using Action = std::function<void(View& sender)>;

    ViewControllerBase() = default;
    virtual ~ViewControllerBase() = default;
    ViewControllerBase(const ViewControllerBase&) = delete;
    ViewControllerBase& operator=(const ViewControllerBase&) = delete;

    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool /*animated*/) { }
    virtual void viewDidAppear(bool /*animated*/) { }
    virtual void viewWillDisappear(bool /*animated*/) { }
    // `previous` is none on the first report.
    virtual void traitCollectionDidChange(const std::optional<TraitCollection>& /*previous*/) { }
    // The desktop reports no memory pressure, so the Qt platform never sends this.
    virtual void didReceiveMemoryWarning() { }

    // The navigation controller whose stack holds this screen, if any.
    NavigationController* navigationController() const { return m_navigationController; }
    const TraitCollection& traitCollection() const { return m_traitCollection; }
    // Shows the screen that the segue `identifier` leads to; a fatal error when there is no such segue.
    void performSegueWithIdentifier(std::string_view identifier);

    // Called by the platform.
    void connectOutlets(const std::function<View*(std::string_view name)>& viewNamed);
    // The action `name` as the layout spells it ("stopButtonPressed:"), or none.
    const Action* actionNamed(std::string_view name) const;
    void setNavigationController(NavigationController* navigationController)
    {
        m_navigationController = navigationController;
    }
    // Records the traits and, when they differ from the last ones (or are the first), reports the change.
    void setTraitCollection(const TraitCollection& traits);

protected:
    // Makes `action` answer the layout's action name `name`.
    void addAction(std::string name, Action action);

private:
    friend class OutletBase;

    std::vector<OutletBase*> m_outlets;
    std::map<std::string, Action, std::less<>> m_actions;
    NavigationController* m_navigationController = nullptr;
    TraitCollection m_traitCollection;
    bool m_hasTraitCollection = false;
};

// The control that sent an action, as the kind the action expects; a fatal error when it is another kind.
template<typename Kind> Kind& senderAs(View& sender)
{
    auto* kind = dynamic_cast<Kind*>(&sender);
    if (!kind)
        fatalError("an action was sent by a control of the wrong kind");
    return *kind;
}

} // namespace tilebeat
