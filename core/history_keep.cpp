#include "core/history_keep.h"

namespace HistoryKeep {

std::vector<std::size_t> ToRemove(const std::vector<TKept>& Versions, int Keep,
                                  HistoryNames::TTime Now) {
    std::vector<std::size_t> Gone;
    // The caps count what stays: a version that goes for its age (one dated
    // ahead, beyond Keep) takes no place from a younger one behind it. Once
    // one that would stay is beyond a cap, so is every older one.
    std::size_t Count = 0;
    std::uint64_t Bytes = 0;
    bool Full = false;
    for (std::size_t i = 0; i < Versions.size(); ++i) {
        const auto Age = Now - Versions[i].Name.Time;
        const bool Young = Age >= Age.zero() && Age < KeepAge;
        const bool Newest = i < static_cast<std::size_t>(Keep < 0 ? 0 : Keep);
        const bool Stays = Newest || Young;
        if (Stays && (Count >= MaxVersions || Versions[i].Size > MaxBytes - Bytes))
            Full = true;
        if (Full || !Stays) {
            Gone.push_back(i);
            continue;
        }
        ++Count;
        Bytes += Versions[i].Size;
    }
    return Gone;
}

} // namespace HistoryKeep
