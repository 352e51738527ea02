#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <csignal>

#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "components/path_name.h"
#include "components/qevbkup.h"
#include "temp_dir.h"

namespace ComponentTests {

using TBytes = std::vector<std::uint8_t>;

using ::TTempDir;

inline TBytes Pattern(std::size_t Size, std::uint8_t Seed) {
    TBytes Bytes(Size);
    for (std::size_t i = 0; i < Size; ++i)
        Bytes[i] = static_cast<std::uint8_t>(Seed + i * 7);
    return Bytes;
}

/// A UTF-8 name as the standard library's file functions take it: on Windows
/// the narrow forms would read it in the ANSI code page.
inline std::filesystem::path PathOf(const std::string& Name) {
    return std::filesystem::u8path(Name);
}

inline void WriteFile(const std::string& Name, const TBytes& Bytes) {
    std::ofstream Out(PathOf(Name), std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Name);
}

inline std::optional<TBytes> ReadFile(const std::string& Name) {
    std::ifstream In(PathOf(Name), std::ios::binary);
    if (!In)
        return std::nullopt;
    const std::vector<char> Chars((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
    return TBytes(Chars.begin(), Chars.end());
}

inline std::set<std::string> ListDir(const std::string& Dir) {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(PathOf(Dir)))
        Names.insert(Entry.path().filename().u8string());
    return Names;
}

/// A save of 3000 bytes in a fresh folder, the backup component beside it,
/// and the name rule in UTF-8 whatever the locale.
class BackUpFileTest : public testing::Test {
protected:
    void SetUp() override {
        SetPathCodePage(65001);
        WriteFile(Save, Content);
    }
    void TearDown() override { SetPathCodePage(0); }

    TTempDir Dir;
    std::string Save = Dir / "savedat.tvk";
    std::string Backup = Dir / "savedat.BAK";
    TBytes Content = Pattern(3000, 1);
    TQevBackUpFile Component;
};

#ifndef _WIN32
inline mode_t ModeOf(const std::string& Name) {
    struct stat St {};
    return ::stat(Name.c_str(), &St) == 0 ? (St.st_mode & 07777) : 0;
}

/// What a child run by RunInChild handed back: the text its body returned, or
/// nothing when it died or failed.
struct TChildResult {
    bool Skipped = false; // it could not become an ordinary user that reaches Reach
    std::optional<std::string> Text;
};

/// Runs Body in a forked child. With Unprivileged, a root child first becomes
/// "nobody" (uid and gid 65534), so that permission bits stop it as they stop
/// any user; it is skipped when it cannot, or cannot then enter the folder
/// Reach. Limits and signal settings made in Body stay in the child.
inline TChildResult RunInChild(const std::function<std::string()>& Body, bool Unprivileged = false,
                               const std::string& Reach = std::string()) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return {};
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        ::close(Pipe[0]);
        if (Unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(77);
        if (!Reach.empty() && ::access(Reach.c_str(), X_OK) != 0)
            ::_exit(77);
        std::string Text;
        try {
            Text = Body();
        } catch (...) {
            ::_exit(3);
        }
        const char* At = Text.data();
        std::size_t Left = Text.size();
        while (Left > 0) {
            const ssize_t Written = ::write(Pipe[1], At, Left);
            if (Written <= 0)
                ::_exit(4);
            At += Written;
            Left -= static_cast<std::size_t>(Written);
        }
        ::_exit(0);
    }
    ::close(Pipe[1]);
    std::string Text;
    char Block[4096];
    ssize_t Got;
    while ((Got = ::read(Pipe[0], Block, sizeof Block)) > 0)
        Text.append(Block, static_cast<std::size_t>(Got));
    ::close(Pipe[0]);
    int Status = 0;
    if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid)
        return {};
    TChildResult Result;
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 77)
        Result.Skipped = true;
    else if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0)
        Result.Text = Text;
    return Result;
}

/// Makes the disk full for this process (run it in a child): a file cannot
/// grow past 16384 bytes, and a write that would is cut short instead of
/// killing the process.
inline void FillTheDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit Limit{};
    ::getrlimit(RLIMIT_FSIZE, &Limit);
    Limit.rlim_cur = 16384;
    ::setrlimit(RLIMIT_FSIZE, &Limit);
}

/// Lets every user enter and write Dir (the folders above it must allow entry).
inline void OpenToEveryone(const TTempDir& Dir) {
    ::chmod(Dir.Path().c_str(), 0777);
}

#endif

} // namespace ComponentTests
