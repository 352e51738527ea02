#pragma once

#include <string>

#include <gtest/gtest.h>

/// Names a row of a TEST_P table after its Name member in test listings,
/// instead of its index: INSTANTIATE_TEST_SUITE_P(Suite, Test, Values(...), RowName).
inline constexpr struct {
    template <class TRow>
    std::string operator()(const testing::TestParamInfo<TRow>& Info) const {
        return std::string(Info.param.Name);
    }
} RowName{};
