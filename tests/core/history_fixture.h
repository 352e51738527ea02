#pragma once

// What the tests of the history share: small contents, a clock the test
// sets, a history of the test's own folder installed as the current one, and
// a write of a save as the editors make it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "components/qevbkup.h"
#include "components/qevfileio.h"
#include "core/history.h"
#include "core/record_editor.h"
#include "data_folder.h"
#include "temp_dir.h"

namespace HistoryFixture {

using namespace std::chrono_literals;
using TTime = std::chrono::system_clock::time_point;
using TBytes = std::vector<std::uint8_t>;

inline TBytes ReadFile(const std::string& Path) {
    std::ifstream In(std::filesystem::u8path(Path), std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& Path, const TBytes& Bytes) {
    std::ofstream(std::filesystem::u8path(Path), std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()),
               static_cast<std::streamsize>(Bytes.size()));
}

/// A save of a few bytes is enough: the history copies any file as it is.
inline TBytes Content(int Number) {
    const std::string Text = "version " + std::to_string(Number);
    return {Text.begin(), Text.end()};
}

/// Noon in UTC, far from the edges of a local day in any time zone but the
/// farthest ones; the day tests set the zone themselves.
inline const TTime Start = std::chrono::system_clock::from_time_t(1767268800); // 2026-01-01 12:00

/// A save in a folder of its own, Content(0) in it, and the history in
/// Root beside it, at the clock Now.
class THistoryTest : public testing::Test {
protected:
    void SetUp() override {
        Previous = THistory::Install(&History);
        WriteFile(Save, Content(0));
    }
    void TearDown() override {
        THistory::Install(Previous);
        SetEnvironment(THistory::KeepVariable, nullptr);
    }

    /// Writes Bytes to the save as the editors do (an image, BackUpAndSave),
    /// at the clock's time.
    TWriteResult Write(const TBytes& Bytes) {
        TQevFileDump Image;
        for (std::size_t i = 0; i < Bytes.size(); ++i)
            Image.WriteByte(Bytes[i], static_cast<std::int32_t>(i));
        TQevBackUpFile BackUp;
        return BackUpAndSave(Image, BackUp, Save);
    }

    /// The versions' contents, newest first.
    std::vector<TBytes> Contents() const {
        std::vector<TBytes> Result;
        for (const THistory::TVersion& Version : History.Versions(Save))
            Result.push_back(ReadFile(Version.Path));
        return Result;
    }

    TTempDir Dir;
    TTime Now = Start;
    const std::string Root = Dir / "history";
    THistory History{Root, [this] { return Now; }};
    THistory* Previous = nullptr;
    const std::string Save = Dir / "savedat.tvk";
};

} // namespace HistoryFixture
