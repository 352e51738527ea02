#include "components/tcomponent.h"

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr)
        FOwner->FComponents.emplace_back(this);
}

TComponent::~TComponent() {
    // Owned components go first, the last created first. Each leaves the list
    // before it is destroyed, so it has no owner to take itself away from.
    while (!FComponents.empty()) {
        TComponent* Last = FComponents.back().release();
        FComponents.pop_back();
        Last->FOwner = nullptr;
        delete Last;
    }
    // Destroyed before its owner (a member, or deleted on purpose): the owner
    // must not destroy it a second time.
    if (FOwner != nullptr) {
        std::vector<std::unique_ptr<TComponent>>& Siblings = FOwner->FComponents;
        for (auto It = Siblings.begin(); It != Siblings.end(); ++It) {
            if (It->get() == this) {
                (void)It->release();
                Siblings.erase(It);
                break;
            }
        }
    }
}
