// Date in a fixed zone one hour east of UTC with a daylight-saving hour in summer 2026.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/builtin_support.h"

namespace vexel::testing {
namespace {

constexpr double kHour = 3600000.0;
// 2026-03-29 01:00 UTC to 2026-10-25 01:00 UTC.
constexpr double kSummerFrom = 1774746000000.0;
constexpr double kSummerUntil = 1792890000000.0;

// Fixes the zone, the daylight-saving span and the clock through the host, so results don't depend
// on the machine. A test builds d with make and then uses call; setters change that same d, so the
// order of calls within a test matters.
class DateTest : public ::testing::Test {
protected:
    DateTest() {
        r.host.zoneMs = kHour;
        // Added on top of zoneMs between the two limits, which makes local time UTC+2 in summer
        // and UTC+1 otherwise.
        r.host.dstMs = kHour;
        r.host.dstFrom = kSummerFrom;
        r.host.dstUntil = kSummerUntil;
        // The time that new Date() without arguments must report.
        r.host.wallClock = 1234567890123.0;
    }
    // d = new Date(args…) in a movie of `version`, kept in the global object.
    void make(const std::string& args, int count, int version = 7) {
        // The name goes on the stack before the arguments, so that after newObject the new date
        // lies above it, as setVariable needs.
        std::string text = "push \"d\"\n";
        // Without arguments the line is left out, since a push needs at least one value.
        if (!args.empty()) text += "push " + args + "\n";
        // count must equal the number of values in args; it tells newObject how many to take.
        text += "push " + std::to_string(count) + ", \"Date\"\nnewObject\nsetVariable\n";
        ASSERT_TRUE(r.run(text, version)) << r.lastError;
        AtomRef name(r.engine.names().intern("d"));
        r.engine.global()->putMember(name.get(), r.global("d"));
    }
    std::string call(const char* method, std::vector<Arg> args = {}, int version = 7) {
        return r.describe(r.call(version, G("d"), method, args));
    }
    BuiltinRunner r;
};

TEST_F(DateTest, FieldsInLocalAndUniversalTime) {
    // Month 11 is December, as months count from 0. Local 05:54:08 is 04:54:08 UTC in winter.
    make("8, 54, 5, 19, 11, 2026", 6);  // arguments are pushed last first
    EXPECT_EQ(call("toString"), "s:Sat Dec 19 05:54:08 GMT+0100 2026");
    EXPECT_EQ(call("getHours"), "n:5");
    EXPECT_EQ(call("getUTCHours"), "n:4");
    EXPECT_EQ(call("getDay"), "n:6");
    // Years since 1900: 2026 - 1900.
    EXPECT_EQ(call("getYear"), "n:126");
    EXPECT_EQ(call("getTimezoneOffset"), "n:-60");
    EXPECT_EQ(call("getTime"), "n:1797656048000");
    EXPECT_EQ(call("valueOf"), "n:1797656048000");
    EXPECT_EQ(call("setUTCHours", {N(23), N(59)}), "n:1797724748000");
    // 23:59 UTC on the 19th is 00:59 local on the 20th.
    EXPECT_EQ(call("getDate"), "n:20");
    EXPECT_EQ(call("getMinutes"), "n:59");
}

TEST_F(DateTest, DaylightSavingMovesTheLocalFields) {
    make("0, 0, 12, 1, 6, 2026", 6);  // 1 July 2026 12:00 local
    EXPECT_EQ(call("getUTCHours"), "n:10");
    EXPECT_EQ(call("getTimezoneOffset"), "n:-120");
    EXPECT_EQ(call("toString"), "s:Wed Jul 1 12:00:00 GMT+0200 2026");
    // One millisecond before the change, local time is 01:59:59.999. At the change 01:00 UTC
    // becomes 03:00 local, so hour 2 never appears on that day.
    EXPECT_EQ(r.describe(r.call(7, G("d"), "setTime", {N(kSummerFrom - 1)})), "n:1774745999999");
    EXPECT_EQ(call("getHours"), "n:1");
    call("setTime", {N(kSummerFrom)});
    EXPECT_EQ(call("getHours"), "n:3");
}

TEST_F(DateTest, ConstructorArgumentRules) {
    make("", 0);
    EXPECT_EQ(call("getTime"), "n:1234567890123");
    // A single argument is a time in milliseconds, not a year.
    make("5000", 1);
    EXPECT_EQ(call("getTime"), "n:5000");
    // Years up to 99 count from 1900, while 100 is taken as it stands.
    make("0, 99", 2);
    EXPECT_EQ(call("getFullYear"), "n:1999");
    make("0, 100", 2);
    EXPECT_EQ(call("getFullYear"), "n:100");
    make("1, 13, 2026", 3);  // month 13 carries into the next year
    EXPECT_EQ(call("toString"), "s:Mon Feb 1 00:00:00 GMT+0100 2027");
    make("undefined, 5, 2026", 3);  // reading stops at an undefined argument
    EXPECT_EQ(call("getMonth"), "n:5");
    EXPECT_EQ(call("getDate"), "n:1");
    // UTC applies no zone: the same fields given to the constructor would mean a time one hour
    // earlier. It needs at least a year and a month.
    EXPECT_EQ(r.describe(r.call(7, G("Date"), "UTC", {N(2000), N(0)})), "n:946684800000");
    EXPECT_EQ(r.describe(r.call(7, G("Date"), "UTC", {N(2000)})), "u");
}

TEST_F(DateTest, InvalidAndOutOfRangeDates) {
    make("\"x\", 2026", 2);
    EXPECT_EQ(call("toString"), "s:Invalid Date");
    EXPECT_EQ(call("getMonth"), "n:NaN");
    EXPECT_EQ(call("getUTCDay"), "n:NaN");
    EXPECT_EQ(call("setHours", {N(1)}), "n:NaN");
    // A full date makes an invalid one valid again, with the time of day at midnight: 2 February
    // 2001, 00:00 local.
    EXPECT_EQ(call("setFullYear", {N(2001), N(1), N(2)}), "n:981068400000");
    make("0, 100000000", 2);
    EXPECT_EQ(call("getTime"), "n:NaN");
    make("0, -100000000", 2);
    EXPECT_EQ(call("getTime"), "n:NaN");
    make("Infinity", 1);
    EXPECT_EQ(call("getTime"), "n:NaN");
    // The limit is 100,000,000 days from 1970. The limit itself is valid and one millisecond more
    // gives NaN.
    make("8.64e15", 1);
    EXPECT_EQ(call("getUTCFullYear"), "n:275760");
    EXPECT_EQ(call("setTime", {N(8.64e15 + 1)}), "n:NaN");
}

TEST_F(DateTest, SetMonthKeepsTheDayInTheMonthFromVersion7) {
    make("31, 0, 2026", 3);
    // 31 January moved to February is held at the 28th. In version 6 the day stays 31 and runs
    // over by three days, to 3 March.
    EXPECT_EQ(call("setMonth", {N(1)}, 7), "n:1772233200000");
    EXPECT_EQ(call("getDate"), "n:28");
    make("31, 0, 2026", 3, 6);
    call("setMonth", {N(1)}, 6);
    EXPECT_EQ(call("getMonth", {}, 6), "n:2");
    EXPECT_EQ(call("getDate", {}, 6), "n:3");
    EXPECT_EQ(call("setYear", {N(5)}), "n:-2045955600000");
    EXPECT_EQ(call("getFullYear"), "n:1905");
    // The fraction is cut off, so the time grows by exactly 1.
    EXPECT_EQ(call("setMilliseconds", {N(1.9)}), "n:-2045955599999");
}

// Neither receiver holds a time, and the answer is undefined rather than the NaN of an invalid
// date.
TEST_F(DateTest, MethodsOnOtherObjectsDoNothing) {
    EXPECT_EQ(r.describe(r.call(7, G("Date.prototype"), "getTime", {})), "u");
    EXPECT_EQ(r.describe(r.call(7, N(5), "getTime", {})), "u");
}

}  // namespace
}  // namespace vexel::testing
