/*
 * Checks the Windows form of the single-instance guard, which is taken by name and not through a
 * folder. Each test makes up a name of its own and compares the states that several holders of it
 * get: objects in one process, threads released together, or a child process that reports its
 * state as a digit. The last test occupies a name with another kind of object to provoke a
 * failure.
 */
#include "app/single_instance.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

/// A mutex name of this test's own, so that neither a running Mired nor
/// another test sees it.
std::string FreshName() {
    static int Count = 0;
    // The process id keeps parallel runs apart and the counter the tests of one run: process 4321
    // gets names ending in 4321-1, then 4321-2.
    return "Local\\mired-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++Count);
}

/// Another process that holds the guard Name; ended by its destructor, as a
/// killed program ends, without letting the guard go itself.
class THolder {
public:
    // The state is read while constructing, so once a THolder exists its process has made its
    // attempt.
    explicit THolder(const std::string& Name) : FProcess({MIRED_GUARD_HOLDER, Name}, true) {
        State = static_cast<TAppMutex::TState>(FProcess.ReadByte() - '0');
    }

    TAppMutex::TState State = TAppMutex::Unavailable;

private:
    TChildProcess FProcess;
};

TEST(NamedMutexGuard, ProgramsGuardIsInTheSessionsNamespace) {
    // Only the name is asked: holding the program's guard here would keep a
    // Mired started meanwhile from running.
    const TAppMutex Probe = TAppMutex::AcquireNamed(FreshName());
    EXPECT_EQ(Probe.State(), TAppMutex::Created);
    EXPECT_TRUE(Probe.ErrMsg().empty());
}

TEST(NamedMutexGuard, SecondCopyFindsTheGuardUntilTheFirstLetsGo) {
    const std::string Name = FreshName();
    {
        const TAppMutex First = TAppMutex::AcquireNamed(Name);
        ASSERT_EQ(First.State(), TAppMutex::Created);
        EXPECT_EQ(First.FileName(), Name);
        // This temporary goes at the end of the statement, while First still holds the name.
        EXPECT_EQ(TAppMutex::AcquireNamed(Name).State(), TAppMutex::Exists);
    }
    EXPECT_EQ(TAppMutex::AcquireNamed(Name).State(), TAppMutex::Created);
}

TEST(NamedMutexGuard, AnotherProcessHoldsItUntilItIsKilled) {
    const std::string Name = FreshName();
    {
        THolder Holder(Name);
        ASSERT_EQ(Holder.State, TAppMutex::Created);
        EXPECT_EQ(TAppMutex::AcquireNamed(Name).State(), TAppMutex::Exists);
    }
    // Created needs the dead child's handle to be gone, since a named mutex lasts until its last
    // handle is closed.
    EXPECT_EQ(TAppMutex::AcquireNamed(Name).State(), TAppMutex::Created);
}

TEST(NamedMutexGuard, AnotherProcessFindsOurs) {
    const std::string Name = FreshName();
    const TAppMutex Ours = TAppMutex::AcquireNamed(Name);
    ASSERT_EQ(Ours.State(), TAppMutex::Created);
    THolder Holder(Name);
    EXPECT_EQ(Holder.State, TAppMutex::Exists);
}

TEST(NamedMutexGuard, CopiesStartedAtTheSameInstantGetOneGuard) {
    const std::string Name = FreshName();
    std::vector<std::thread> Threads;
    // Preset to Unavailable, so a slot that no thread filled counts as neither Created nor Exists.
    std::vector<TAppMutex::TState> States(8, TAppMutex::Unavailable);
    std::atomic<bool> Go{false};
    // Keeps each guard until the counting is done; a guard dropped early would let a later thread
    // be Created too. Each thread writes its own slot, so no lock is needed.
    std::vector<std::unique_ptr<TAppMutex>> Held(States.size());
    for (std::size_t I = 0; I < States.size(); ++I) {
        Threads.emplace_back([&, I] {
            while (!Go.load()) {
            }
            Held[I] = std::make_unique<TAppMutex>(TAppMutex::AcquireNamed(Name));
            States[I] = Held[I]->State();
        });
    }
    Go.store(true);
    for (std::thread& Thread : Threads)
        Thread.join();
    int Created = 0, Exists = 0;
    for (const TAppMutex::TState State : States) {
        Created += State == TAppMutex::Created;
        Exists += State == TAppMutex::Exists;
    }
    EXPECT_EQ(Created, 1);
    EXPECT_EQ(Exists, static_cast<int>(States.size()) - 1);
}

TEST(NamedMutexGuard, NameOfAnotherKindOfObjectIsUnavailableWithTheReason) {
    const std::string Name = FreshName();
    // Events and mutexes share one set of names, so this event blocks the mutex. The name is plain
    // ASCII, so widening it character by character is enough.
    const HANDLE Event =
        CreateEventW(nullptr, TRUE, FALSE, std::wstring(Name.begin(), Name.end()).c_str());
    ASSERT_NE(Event, nullptr);
    const TAppMutex Guard = TAppMutex::AcquireNamed(Name);
    CloseHandle(Event);
    EXPECT_EQ(Guard.State(), TAppMutex::Unavailable);
    // rfind from position 0 tests for a prefix; the system's reason after the bracket is left
    // open.
    EXPECT_EQ(Guard.ErrMsg().rfind("ミューテックス " + Name + " を作れません（", 0), 0u)
        << Guard.ErrMsg();
}

} // namespace
