/*
 * Checks how a Variant of any tested type is turned into an integer, a truth value or text. Each
 * test runs a table of inputs through one coercion function and compares the returned status, then
 * the output. Failures are told apart: a number out of range is an overflow, while input that is
 * no number is a type mismatch.
 */
#include "control/automation_variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Shared by the integer and truth-value tables; value counts only when status is DISPATCH_OK.
struct IntCase {
    Variant input;
    std::int32_t status;
    std::int32_t value;
};

TEST(CoerceToInt32, FollowsAutomationRules) {
    // Text must be a number as a whole: spaces around it, a sign and an exponent are fine, but
    // trailing letters, hexadecimal and "nan" are refused, although strtod would accept the last
    // two. 2147483648 is one above the largest value and overflows.
    const IntCase cases[] = {
        {Variant(), DISPATCH_OK, 0},
        {Variant(std::int32_t(-7)), DISPATCH_OK, -7},
        {Variant(true), DISPATCH_OK, 1},
        {Variant(false), DISPATCH_OK, 0},
        {Variant(2.5), DISPATCH_OK, 2},  // half to even
        {Variant(3.5), DISPATCH_OK, 4},
        {Variant(-1.6), DISPATCH_OK, -2},
        {Variant("12"), DISPATCH_OK, 12},
        {Variant("  -3 "), DISPATCH_OK, -3},
        {Variant("+4"), DISPATCH_OK, 4},
        {Variant("1e3"), DISPATCH_OK, 1000},
        {Variant("2147483647"), DISPATCH_OK, 2147483647},
        {Variant("-2147483648"), DISPATCH_OK, std::numeric_limits<std::int32_t>::min()},
        {Variant("2147483648"), DISPATCH_E_OVERFLOW, 0},
        {Variant(1e20), DISPATCH_E_OVERFLOW, 0},
        {Variant("1e999"), DISPATCH_E_OVERFLOW, 0},
        {Variant(std::nan("")), DISPATCH_E_TYPE_MISMATCH, 0},
        {Variant(""), DISPATCH_E_TYPE_MISMATCH, 0},
        {Variant("abc"), DISPATCH_E_TYPE_MISMATCH, 0},
        {Variant("12abc"), DISPATCH_E_TYPE_MISMATCH, 0},
        {Variant("0x10"), DISPATCH_E_TYPE_MISMATCH, 0},
        {Variant("nan"), DISPATCH_E_TYPE_MISMATCH, 0},
    };
    for (const IntCase& item : cases) {
        std::int32_t out = 0;
        EXPECT_EQ(CoerceToInt32(item.input, out), item.status) << testing::PrintToString(int(item.input.type()));
        if (item.status == DISPATCH_OK) {
            EXPECT_EQ(out, item.value);
        }
    }
}

TEST(CoerceToBool, GivesZeroOrOne) {
    // 0.25 must give 1, so the test against zero comes before any rounding, which would make it 0.
    const IntCase cases[] = {
        {Variant(), DISPATCH_OK, 0},        {Variant(true), DISPATCH_OK, 1},
        {Variant(std::int32_t(-5)), DISPATCH_OK, 1}, {Variant(std::int32_t(0)), DISPATCH_OK, 0},
        {Variant(0.25), DISPATCH_OK, 1},    {Variant("TRUE"), DISPATCH_OK, 1},
        {Variant(" false "), DISPATCH_OK, 0}, {Variant("0"), DISPATCH_OK, 0},
        {Variant("2"), DISPATCH_OK, 1},     {Variant("yes"), DISPATCH_E_TYPE_MISMATCH, 0},
        {Variant(""), DISPATCH_E_TYPE_MISMATCH, 0},
    };
    for (const IntCase& item : cases) {
        // -1 is no valid answer, so a call that reports success without writing the output fails.
        std::int32_t out = -1;
        EXPECT_EQ(CoerceToBool(item.input, out), item.status);
        if (item.status == DISPATCH_OK) {
            EXPECT_EQ(out, item.value);
        }
    }
}

TEST(CoerceToString, WritesNumbersInDecimal) {
    const std::pair<Variant, std::string> cases[] = {
        {Variant(), ""},
        {Variant(std::int32_t(-12)), "-12"},
        {Variant(true), "1"},
        {Variant(false), "0"},
        {Variant(2.5), "2.5"},
        {Variant(0.1), "0.1"},
        {Variant("text"), "text"},
    };
    for (const auto& [input, expected] : cases) {
        // A filled text shows that an empty Variant clears the output instead of leaving it alone.
        std::string out = "unchanged";
        EXPECT_EQ(CoerceToString(input, out), DISPATCH_OK);
        EXPECT_EQ(out, expected);
    }
}

}  // namespace
