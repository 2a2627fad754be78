#pragma once
// Rows of a case table name their test: INSTANTIATE_TEST_SUITE_P(..., caseName<Row>).

#include <string>

#include <gtest/gtest.h>

namespace ite::test {

template <typename Row> std::string caseName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

} // namespace ite::test
