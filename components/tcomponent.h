#pragma once

#include <memory>
#include <vector>

/// Base of the non-visual components. A component given an owner is owned by
/// it and destroyed with it; without an owner, whoever created it owns it. A
/// component destroyed before its owner leaves the owner's list, so the owner
/// never destroys it again.
class TComponent {
public:
    explicit TComponent(TComponent* AOwner);
    virtual ~TComponent();

    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }

private:
    TComponent* FOwner;
    std::vector<std::unique_ptr<TComponent>> FComponents;
};
