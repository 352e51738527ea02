#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/history_names.h"

/// The keep rule of the history (core/history.h): which versions of one save
/// stay and which go. Pure arithmetic on names and sizes.
namespace HistoryKeep {

/// Every version younger than this is kept (within the caps).
inline constexpr std::chrono::hours KeepAge{24 * 30};
/// At most so many versions of one save are kept, whatever Keep says.
inline constexpr std::size_t MaxVersions = 500;
/// At most so many bytes of versions of one save are kept.
inline constexpr std::uint64_t MaxBytes = std::uint64_t(64) << 20;

struct TKept {
    HistoryNames::TVersionName Name;
    std::uint64_t Size = 0;
};

/// The positions in Versions (newest first, as HistoryNames::Newer sorts
/// them) of those that go: beyond the newest Keep ones, every version 30 days
/// old or older, and, whatever their age, every version beyond the newest
/// MaxVersions or beyond the newest that together hold MaxBytes of those
/// that stay (one that goes for its age counts toward no cap). A version
/// dated after Now is of no known age and is kept only as one of the newest
/// Keep (and within the caps), so that a clock that was once ahead cannot
/// keep it, or stop the rule, for good.
std::vector<std::size_t> ToRemove(const std::vector<TKept>& Versions, int Keep,
                                  HistoryNames::TTime Now);

} // namespace HistoryKeep
