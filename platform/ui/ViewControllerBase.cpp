/*
 * Ties a screen's controller to its layout: outlets enlist with their owner as they are
 * constructed, so one pass can later give each its view by name, while actions sit in a map under
 * their layout names. Trait changes and segues pass through the same object.
 */
#include "platform/ui/ViewControllerBase.h"

#include "platform/ui/NavigationController.h"

namespace tilebeat {

OutletBase::OutletBase(ViewControllerBase& owner, std::string name)
    : m_name(std::move(name))
{
    // Only the address is kept and nothing takes it out again, so an outlet must live as long as
    // `connectOutlets` may run.
    owner.m_outlets.push_back(this);
}

void ViewControllerBase::performSegueWithIdentifier(std::string_view identifier)
{
    if (!m_navigationController)
        fatalError("no navigation controller to perform the segue '" + std::string(identifier) + "'");
    m_navigationController->performSegue(identifier, *this);
}

void ViewControllerBase::connectOutlets(const std::function<View*(std::string_view name)>& viewNamed)
{
    for (auto* outlet : m_outlets)
        outlet->connect(viewNamed(outlet->name()));
}

const ViewControllerBase::Action* ViewControllerBase::actionNamed(std::string_view name) const
{
    auto found = m_actions.find(name);
    return found == m_actions.end() ? nullptr : &found->second;
}

void ViewControllerBase::setTraitCollection(const TraitCollection& traits)
{
    std::optional<TraitCollection> previous;
    if (m_hasTraitCollection) {
        if (traits == m_traitCollection)
            return;
        previous = m_traitCollection;
    }
    // Stored before the report, so an override that reads `traitCollection()` gets the new traits
    // and finds the old ones in `previous`.
    m_traitCollection = traits;
    m_hasTraitCollection = true;
    traitCollectionDidChange(previous);
}

void ViewControllerBase::addAction(std::string name, Action action)
{
    m_actions.insert_or_assign(std::move(name), std::move(action));
}

} // namespace tilebeat
