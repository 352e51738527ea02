/*
 * Two tests of ownership among components, read from the order in which numbers land in a shared
 * log. Each TCounted writes its number in its own destructor body, which runs before the base
 * destructor reaches what it owns, so an owner's number comes before those of its children.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "components/tcomponent.h"

namespace {

// Notes its number in Log when it is destroyed.
class TCounted : public TComponent {
public:
    TCounted(TComponent* Owner, std::vector<int>& Log, int Number)
        : TComponent(Owner), FLog(Log), FNumber(Number) {}
    ~TCounted() override { FLog.push_back(FNumber); }

private:
    std::vector<int>& FLog;
    int FNumber;
};

TEST(Component, OwnerDestroysWhatItOwnsLastCreatedFirst) {
    std::vector<int> Log;
    {
        TCounted Owner(nullptr, Log, 0);
        new TCounted(&Owner, Log, 1);
        new TCounted(&Owner, Log, 2);
        EXPECT_EQ((new TQevFileDump(&Owner))->Owner(), &Owner);
        new TQevBackUpFile(&Owner);
    }
    // Owner logs 0 first, then its children go in reverse order of creation: 2, then 1.
    EXPECT_EQ(Log, (std::vector<int>{0, 2, 1}));
}

TEST(Component, OneDestroyedBeforeItsOwnerIsNotDestroyedAgain) {
    std::vector<int> Log;
    auto Owner = std::make_unique<TCounted>(nullptr, Log, 0);
    new TCounted(Owner.get(), Log, 1);
    auto* Second = new TCounted(Owner.get(), Log, 2);
    new TCounted(Owner.get(), Log, 3);
    // Deleting 2 by hand must take it off the owner's list, or the reset below would delete it
    // twice.
    delete Second;
    {
        // A member of a form, say, that goes before the form's own list does.
        TCounted Member(Owner.get(), Log, 4);
    }
    Owner.reset();
    EXPECT_EQ(Log, (std::vector<int>{2, 4, 0, 3, 1}));
}

} // namespace
