/*
 * Checks that systemFunction resolves a named export of a system DLL to a callable pointer, and
 * yields null when the function or the library is absent.
 */
#include "base/system_function_win32.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using GetMetricsFn = int(WINAPI*)(int);

TEST(SystemFunctionTest, FindsAFunctionOfASystemDllAndNullForWhatIsMissing) {
    const auto getMetrics = systemFunction<GetMetricsFn>(L"user32.dll", "GetSystemMetrics");
    ASSERT_NE(getMetrics, nullptr);
    // Comparing with a direct call shows that the pointer reaches the real function.
    EXPECT_EQ(getMetrics(SM_CMONITORS), GetSystemMetrics(SM_CMONITORS));
    EXPECT_EQ(systemFunction<GetMetricsFn>(L"user32.dll", "NoSuchFunction"), nullptr);
    EXPECT_EQ(systemFunction<GetMetricsFn>(L"no_such_library.dll", "GetSystemMetrics"), nullptr);
}

}  // namespace
}  // namespace quorvel
