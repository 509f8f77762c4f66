/*
 * Tests the program's clock, which is a pair of values: a moment in seconds and the tick count at
 * which it was taken. ParseServerTime fills the pair from a server's text or falls back to the
 * computer's clock, ClockNow adds the ticks elapsed since then, and the Format functions turn
 * seconds into local time text. Most tests pass seconds and ticks in directly and so do not depend
 * on the real time. The last but one works on the process-wide AppContext and has to put its time
 * base back.
 */
#include <windows.h>

#include <ctime>

#include <gtest/gtest.h>

#include "core/AppContext.h"

namespace {

// Turns a readable local time into seconds, so the expected dates hold in whatever time zone the
// tests run. A failed parse is reported but does not stop the caller, which then goes on with the
// fallback time.
std::int64_t LocalSeconds(const char* serverTime) {
    TimeBase b;
    EXPECT_TRUE(ParseServerTime(b, serverTime)) << serverTime;
    return b.baseSeconds;
}

struct ParseCase {
    const char* name;
    const char* text;
    const char* shownAs;  // FormatTime of the parsed moment
};

const ParseCase kParseCases[] = {
    {"well_formed", "2012-03-31 10:20:30", "2012-03-31 10:20:30"},
    {"leap_day", "2012-02-29 23:59:59", "2012-02-29 23:59:59"},
    {"month_13_carries_into_next_year", "2012-13-01 00:00:00", "2013-01-01 00:00:00"},
    {"day_past_month_end_carries", "2011-02-30 08:00:00", "2011-03-02 08:00:00"},
    {"only_first_19_characters_count", "2012-03-31 10:20:30.123 junk", "2012-03-31 10:20:30"},
    {"separators_not_examined", "2012/03/31T10.20.30", "2012-03-31 10:20:30"},
    {"missing_time_reads_as_midnight", "2012-03-31", "2012-03-31 00:00:00"},
};

class ParseServerTimeTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseServerTimeTest, SetsTheBaseToThatLocalTime) {
    const ParseCase& c = GetParam();
    TimeBase b;
    ASSERT_TRUE(ParseServerTime(b, c.text));
    EXPECT_EQ(FormatTime(b.baseSeconds), c.shownAs);
    // Asking for the time at the base tick itself means no elapsed time, so the result has to
    // equal the parsed moment.
    EXPECT_EQ(FormatTime(ClockNow(b, b.baseTick)), c.shownAs);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseServerTimeTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& i) { return i.param.name; });

class UnusableServerTimeTest : public testing::TestWithParam<const char*> {};

TEST_P(UnusableServerTimeTest, FallsBackToTheComputersClock) {
    TimeBase b;
    // An arbitrary old value, far from the present, shows that a failed parse overwrites the base
    // instead of leaving it alone.
    b.baseSeconds = 12345;
    EXPECT_FALSE(ParseServerTime(b, GetParam()));
    std::int64_t system = (std::int64_t)time(nullptr);
    // The two clock readings happen at slightly different moments, hence a tolerance of a minute.
    EXPECT_NEAR((double)b.baseSeconds, (double)system, 60.0);
}

// Empty text, text without digits, and a moment that lies before 1970 in UTC wherever local time
// is not behind UTC.
INSTANTIATE_TEST_SUITE_P(Table, UnusableServerTimeTest,
                         testing::Values("", "abcd-ef-gh ij:kl:mn", "1969-12-31 23:00:00"));

// Ticks are 32-bit milliseconds and wrap to zero. In the third row 0xFFFFFC18 is 1000 short of the
// wrap, so 3000 minus it, taken unsigned, is 4000 ms and the result 1000 + 4 = 1004. In the last,
// 0x90000000 is 2415919104 ms; as a signed number it would be negative and turn the clock back.
TEST(ClockNow, ElapsedTicksAreAnUnsignedDifference) {
    struct Case {
        std::uint32_t baseTick, tickNow;
        std::int64_t expected;
    } cases[] = {
        {5000, 5999, 1000},              // remainder dropped
        {5000, 6000, 1001},
        {0xFFFFFC18u, 3000, 1004},       // across the counter's wrap
        {0, 0x90000000u, 1000 + 2415919},  // beyond 2^31 ms still counts forward
    };
    for (const Case& c : cases) {
        TimeBase b{1000, c.baseTick};
        EXPECT_EQ(ClockNow(b, c.tickNow), c.expected) << c.baseTick << " " << c.tickNow;
    }
}

struct MonthsCase {
    const char* now;
    int months;
    const char* expected;
};

// The month moves first and the day is then cut to that month's length: March 31 less one month
// gives February 29 in 2012 but February 28 in 2011. Going back 15 months from March 2012 crosses
// two year ends and lands in December 2010.
const MonthsCase kMonthsCases[] = {
    {"2012-03-31 10:00:00", -1, "2012-02-29"},
    {"2012-01-15 10:00:00", -1, "2011-12-15"},
    {"2012-03-31 10:00:00", 0, "2012-03-31"},
    {"2012-03-31 00:00:00", 0, "2012-03-31"},
    {"2011-03-31 23:59:59", -1, "2011-02-28"},
    {"2012-01-31 10:00:00", 1, "2012-02-29"},
    {"2011-12-31 10:00:00", 2, "2012-02-29"},
    {"2012-05-31 10:00:00", -1, "2012-04-30"},
    {"2012-03-15 10:00:00", -15, "2010-12-15"},
    {"2012-03-15 10:00:00", 12, "2013-03-15"},
    {"2012-12-15 10:00:00", 1, "2013-01-15"},
};

TEST(FormatDateMonthsFrom, ClampsTheDayToTheTargetMonth) {
    for (const MonthsCase& c : kMonthsCases) {
        EXPECT_EQ(FormatDateMonthsFrom(LocalSeconds(c.now), c.months), c.expected)
            << c.now << " " << c.months;
    }
}

TEST(ProgramClock, FollowsTheServerTimeItWasResetTo) {
    AppContext& ctx = AppContext::GetInstance();
    // The instance is shared by the whole process, so its base is kept here and set again on the
    // last line for the tests that follow.
    TimeBase saved = ctx.GetTimeBase();
    ASSERT_TRUE(ctx.ResetClock("2012-03-31 10:00:00"));
    EXPECT_EQ(FormatDateMonthsFromNow(0), "2012-03-31");
    EXPECT_EQ(FormatDateMonthsFromNow(-1), "2012-02-29");
    // The first 14 characters end after the hour; minutes and seconds are left out because the
    // clock keeps running after the reset.
    EXPECT_EQ(FormatNow().substr(0, 14), "2012-03-31 10:");
    // A refused text still changes the clock: the base moves from 2012 to the computer's present
    // time.
    EXPECT_FALSE(ctx.ResetClock(""));
    EXPECT_NEAR((double)ctx.GetTimeBase().baseSeconds, (double)time(nullptr), 60.0);
    ctx.SetTimeBase(saved);
}

TEST(FormatTime, UsesTheProgramsFormats) {
    std::int64_t s = LocalSeconds("2012-03-05 07:08:09");
    EXPECT_EQ(FormatTime(s), "2012-03-05 07:08:09");
    EXPECT_EQ(FormatDate(s), "2012-03-05");
}

}  // namespace
