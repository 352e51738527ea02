#include "core/history_keep.h"

namespace HistoryKeep {

std::vector<std::size_t> ToRemove(const std::vector<TKept>& Versions, int Keep,
                                  HistoryNames::TTime Now) {
    std::vector<std::size_t> Gone;
    std::uint64_t Bytes = 0;
    for (std::size_t i = 0; i < Versions.size(); ++i) {
        Bytes += Versions[i].Size;
        const bool WithinCaps = i < MaxVersions && Bytes <= MaxBytes;
        const auto Age = Now - Versions[i].Name.Time;
        const bool Young = Age >= Age.zero() && Age < KeepAge;
        const bool Newest = i < static_cast<std::size_t>(Keep < 0 ? 0 : Keep);
        if (!WithinCaps || (!Newest && !Young))
            Gone.push_back(i);
    }
    return Gone;
}

} // namespace HistoryKeep
