#include "components/tcomponent.h"

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
    if (FOwner != nullptr)
        FOwner->FComponents.emplace_back(this);
}

TComponent::~TComponent() {
    // Owned components go first, the last created first.
    while (!FComponents.empty())
        FComponents.pop_back();
}
