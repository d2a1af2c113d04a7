/*
 * Checks the date and time library: day numbers, weekdays, formats, reading, arithmetic, the
 * settings and the clock. A date is a day number, with day 1 on 1 January of the year 0 and 726834
 * on 1 January 1990; a time is a count of seconds from midnight. Expected days come from
 * std::chrono, so the library is not measured against itself. Formats and names are shared
 * settings, which the fixture resets before and after each test. The tests that set the clock
 * install a recording host system and inspect the requests it received.
 */
#include "lib/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "object/words.h"
#include "support/builtin_call.h"
#include "support/runtime.h"
#include "support/objects.h"
#include "host/system_services.h"

namespace kelp {
namespace {

using testing::Arg;
using testing::call;
using testing::Date;
using testing::I;
using testing::kMissing;
using testing::RuntimeTest;
using testing::S;
using testing::text;
using testing::Time;

namespace chr = std::chrono;

// Day number of a date counted independently: days from 1 January 1990 by the standard calendar.
int32_t expected_day(int y, unsigned m, unsigned d) {
    const chr::sys_days day{chr::year{y} / chr::month{m} / chr::day{d}};
    const chr::sys_days base{chr::year{1990} / chr::January / 1};
    // Counting from 1990 ties the chrono calendar to the library's numbering: 1 February 1990 is
    // 31 days after the base, so its number is 726834 + 31 = 726865.
    return kDayOf1Jan1990 + static_cast<int32_t>((day - base).count());
}

class DateTimeTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The reset stands on both sides of a test, after the base is set up and before it is torn
        // down, so a test that changes formats or names cannot affect another one.
        reset_date_time_settings();
    }
    void TearDown() override {
        reset_date_time_settings();
        RuntimeTest::TearDown();
    }
};

TEST_F(DateTimeTest, DayNumbersFollowTheCalendar) {
    EXPECT_EQ(1, day_number(0, 1, 1));
    EXPECT_EQ(726834, day_number(1990, 1, 1));
    // The dates lie around the leap day rules: 1900 has no 29 February, while 2000 and 400 are
    // leap years.
    const struct {
        int y;
        unsigned m, d;
    } dates[] = {{1990, 1, 1}, {1900, 2, 28}, {1900, 3, 1}, {2000, 2, 29}, {2000, 3, 1},
                 {1999, 12, 31}, {1, 1, 1},  {400, 12, 31}, {2040, 12, 31}, {9999, 12, 31}};
    for (const auto& t : dates) {
        const int32_t n = expected_day(t.y, t.m, t.d);
        EXPECT_EQ(n, day_number(t.y, static_cast<int>(t.m), static_cast<int>(t.d))) << t.y << "-" << t.m << "-" << t.d;
        // The way back must give the same date, which also catches two numbers sharing one date.
        const CalendarDate c = calendar_date(n);
        EXPECT_EQ(t.y, c.year);
        EXPECT_EQ(static_cast<int>(t.m), c.month);
        EXPECT_EQ(static_cast<int>(t.d), c.day);
    }
}

TEST_F(DateTimeTest, EveryDayNumberRoundTrips) {
    // Several 400-year cycles around year 0 and 2000, including days before day 1.
    for (int32_t n = -300000; n <= 900000; n += 11) {
        const CalendarDate c = calendar_date(n);
        ASSERT_GE(c.month, 1);
        ASSERT_LE(c.month, 12);
        ASSERT_GE(c.day, 1);
        // The ranges are checked before the round trip, because a wrong date such as 31 April
        // could still convert back to the same number.
        ASSERT_LE(c.day, month_length(c.year, c.month));
        ASSERT_EQ(n, day_number(c.year, c.month, c.day)) << n;
    }
    // The extremes of 32 bits convert without overflow.
    for (int32_t n : {INT32_MIN, INT32_MAX, 0}) {
        const CalendarDate c = calendar_date(n);
        EXPECT_EQ(n, day_number(c.year, c.month, c.day));
    }
}

TEST_F(DateTimeTest, Weekdays) {
    EXPECT_EQ(1, weekday_of(726834));   // Monday
    for (int32_t n = -20; n < 20; ++n) {
        // The ISO encoding counts from Monday as 1 to Sunday as 7, the same numbering weekday_of
        // uses.
        const chr::weekday wd{chr::sys_days{chr::year{1990} / chr::January / 1} + chr::days{n}};
        EXPECT_EQ(static_cast<int>(wd.iso_encoding()), weekday_of(726834 + n)) << n;
    }
    // Around day 1 (1 January of the year 0) and before it the cycle goes on.
    for (int32_t n = -10; n < 10; ++n) {
        // Day 1 is 1 January of the year 0, so day n lies n - 1 days after it. Day 1 is a
        // Saturday: it lies 726833 days before a Monday, which is 2 more than whole weeks.
        const chr::weekday wd{chr::sys_days{chr::year{0} / chr::January / 1} + chr::days{n - 1}};
        EXPECT_EQ(static_cast<int>(wd.iso_encoding()), weekday_of(n)) << n;
    }
}

struct FormatCase {
    const char* format;
    const char* expected;
};

// The number of equal letters sets the places, up to four: "yyy" gives "990", and the five letters
// of "dddddd" give "0001" before the sixth adds "1". An underscore adds one place and fills with
// blanks instead of zeros, so "_dd" gives "  1"; before a name it is an ordinary character.
TEST_F(DateTimeTest, DateFormats) {
    const FormatCase cases[] = {
        {"mm/dd/yyyy", "01/01/1990"},
        {"w, s d yyyy", "Monday, January 1 1990"},
        {"W", "MONDAY"},
        {"S", "JANUARY"},
        {"ss", "JanuaryJanuary"},
        {"y", "90"},
        {"yy", "90"},
        {"yyy", "990"},
        {"yyyyy", "1990"},
        {"dddddd", "00011"},   // five letters make one field, the sixth another
        {"_d", " 1"},
        {"_dd", "  1"},
        {"_yyyy", "1990"},
        {"_ddd|", "   1|"},
        {"n.", "1."},
        {"_s", "_January"},
        {"[m-d]", "[1-1]"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(c.expected, format_date(726834, c.format)) << c.format;
    EXPECT_EQ("Sunday 12/31/2000", format_date(expected_day(2000, 12, 31), "w mm/dd/yyyy"));
}

TEST_F(DateTimeTest, TimeFormats) {
    // 13:05:09 is 46800 + 300 + 9 = 47109 seconds, the number the later tests use directly.
    const int32_t t = 13 * 3600 + 5 * 60 + 9;
    const struct {
        int32_t time;
        const char* format;
        const char* expected;
    } cases[] = {
        {t, "h:MM a", "1:05 pm"},
        {t, "HH:MM:SS", "13:05:09"},
        {t, "hh A", "01 PM"},
        {t, "_h:mm", " 1:05"},
        {0, "h a", "12 am"},
        {12 * 3600, "h a", "12 pm"},
        {11 * 3600 + 59 * 60, "h:mm a", "11:59 am"},
        {25 * 3600 + 30 * 60, "HH:MM", "25:30"},   // not wrapped at 24 hours
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, format_time(c.time, c.format)) << c.format;
}

TEST_F(DateTimeTest, DateAndTimeBuiltinsFormat) {
    EXPECT_EQ("01/01/1990", text(call(date_str, {Date(726834), kMissing})));
    EXPECT_EQ("Monday", text(call(date_str, {Date(726834), S("w")})));
    // A text argument is read with the default format first.
    EXPECT_EQ("January", text(call(date_str, {S("01/15/1990"), S("s")})));
    EXPECT_TRUE(is_null(call(date_str, {S("no date"), kMissing})));
    EXPECT_TRUE(is_null(call(date_str, {kMissing, kMissing})));
    EXPECT_EQ("13:05", text(call(time_str, {Time(47109), kMissing})));
    EXPECT_EQ("00:00", text(call(time_str, {kMissing, kMissing})));   // midnight is the null time
    // The text of a date or time Value is its default format.
    Value d{};
    // A date Value holds the day number as its datum, with length 4. The type tag is what makes
    // text() write it as a date and not as a number.
    d.set_datum(726834);
    d.set_len(4);
    d.set_tf(T_DATE);
    EXPECT_EQ("01/01/1990", text(&d));
}

// 0 can mark a null result because no row of the table reads to day number 0.
struct ReadDateCase {
    const char* text;
    const char* format;   // null: the default
    int32_t expected;     // 0: null
};

TEST_F(DateTimeTest, ReadingDates) {
    // Two-digit years up to 40 belong to the 2000s and those from 41 to the 1900s. With month 0
    // the day counts through the year: 45 is 31 + 14, so 14 February; 367 is beyond even a leap
    // year and gives null.
    const ReadDateCase cases[] = {
        {"02/29/1999", nullptr, 0},
        {"02/29/2000", nullptr, expected_day(2000, 2, 29)},
        {"12/31/40", nullptr, expected_day(2040, 12, 31)},
        {"12/31/41", nullptr, expected_day(1941, 12, 31)},
        {"01/01/1990", nullptr, 726834},
        {"13/01/1990", nullptr, 0},
        {"04/31/1990", nullptr, 0},
        {"-1/10/1990", nullptr, 0},
        {"hello", nullptr, 0},
        {"1990-03-04", "yyyy-mm-dd", expected_day(1990, 3, 4)},
        {" 3/ 4/1990", "_m/_d/yyyy", expected_day(1990, 3, 4)},
        {"19900304", "yyyymmdd", expected_day(1990, 3, 4)},
        {"Mon 03/04/90", "www mm/dd/yy", expected_day(1990, 3, 4)},   // name letters are not read
        {"00/45/1990", nullptr, expected_day(1990, 2, 14)},             // month 0: day of the year
        {"00/367/2000", "mm/ddd/yyyy", 0},
    };
    for (const ReadDateCase& c : cases) {
        Value* r = call(to_date, {S(c.text), c.format ? S(c.format) : kMissing});
        if (c.expected == 0) {
            EXPECT_TRUE(is_null(r)) << c.text;
        } else {
            ASSERT_NE(nullptr, r) << c.text;
            EXPECT_EQ(T_DATE, r->type()) << c.text;
            EXPECT_EQ(c.expected, r->as_int()) << c.text;
        }
    }
}

// The fraction of a day number is dropped: 726834.75 is the day 726834.
TEST_F(DateTimeTest, NumbersAreTakenAsDayNumbers) {
    Value* r = call(to_date, {testing::F(726834.75), kMissing});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_DATE, r->type());
    EXPECT_EQ(726834, r->as_int());
    r = call(to_date, {I(726835), kMissing});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(726835, r->as_int());
    EXPECT_TRUE(is_null(call(to_date, {kMissing, kMissing})));
}

TEST_F(DateTimeTest, ReadingTimes) {
    const struct {
        const char* text;
        const char* format;
        // 0 is midnight and so a possible result; -1 is free to mark null.
        int32_t expected;   // -1: null
    } cases[] = {
        {"24:00", nullptr, -1},
        {"12:60", nullptr, -1},
        {"13:05", nullptr, 47100},
        {"13:05:09", "HH:MM:SS", 47109},
        {" 7:15", "_h:mm", 7 * 3600 + 15 * 60},
        {"1:05 pm", "h:MM a", 13 * 3600 + 5 * 60},   // the half of the day is read back
        {"12:30 am", "hh:MM a", 30 * 60},
        {"12:30 PM", "hh:MM a", 12 * 3600 + 30 * 60},
        {"09:15 am", "hh:MM a", 9 * 3600 + 15 * 60},
        {"-1:00", nullptr, -1},
    };
    for (const auto& c : cases) {
        Value* r = call(to_time, {S(c.text), c.format ? S(c.format) : kMissing});
        if (c.expected < 0) {
            EXPECT_TRUE(is_null(r)) << c.text;
        } else {
            ASSERT_NE(nullptr, r) << c.text;
            EXPECT_EQ(T_TIME, r->type()) << c.text;
            EXPECT_EQ(c.expected, r->as_int()) << c.text;
        }
    }
}

// Months and years treat a missing day differently: 31 January + 1 month stops at the last of
// February, while 29 February + 1 year goes on to 1 March. The amounts apply as days, months,
// years: 1 January 1990 + 30 days is 31 January, + 1 month is 28 February, + 2 years is 28
// February 1992. Years before months would give 29 February 1992.
TEST_F(DateTimeTest, DateArithmetic) {
    const struct {
        const char* what;
        BuiltinFn fn;
        int32_t date;
        Arg days, months, years;
        int32_t expected;
    } cases[] = {
        {"31 January + 1 month", date_add, expected_day(1990, 1, 31), kMissing, I(1), kMissing,
         expected_day(1990, 2, 28)},
        {"31 January 2000 + 1 month", date_add, expected_day(2000, 1, 31), kMissing, I(1), kMissing,
         expected_day(2000, 2, 29)},
        {"15 March - 5 months", date_add, expected_day(1990, 3, 15), kMissing, I(-5), kMissing,
         expected_day(1989, 10, 15)},
        {"Sub 5 months", date_sub, expected_day(1990, 3, 15), kMissing, I(5), kMissing, expected_day(1989, 10, 15)},
        {"13 months", date_add, 726834, kMissing, I(13), kMissing, expected_day(1991, 2, 1)},
        {"-13 months", date_add, 726834, kMissing, I(-13), kMissing, expected_day(1988, 12, 1)},
        {"-12 months", date_add, 726834, kMissing, I(-12), kMissing, expected_day(1989, 1, 1)},
        {"29 February + 1 year", date_add, expected_day(2000, 2, 29), kMissing, kMissing, I(1),
         expected_day(2001, 3, 1)},
        {"29 February + 4 years", date_add, expected_day(2000, 2, 29), kMissing, kMissing, I(4),
         expected_day(2004, 2, 29)},
        {"28 February + 1 year", date_add, expected_day(2000, 2, 28), kMissing, kMissing, I(1),
         expected_day(2001, 2, 28)},
        {"1 March - 1 year", date_sub, expected_day(2000, 3, 1), kMissing, kMissing, I(1), expected_day(1999, 3, 1)},
        {"days", date_add, 726834, I(31), kMissing, kMissing, expected_day(1990, 2, 1)},
        {"days, months, years", date_add, 726834, I(30), I(1), I(2), expected_day(1992, 2, 28)},
        {"Sub days", date_sub, 726834, I(1), kMissing, kMissing, expected_day(1989, 12, 31)},
    };
    for (const auto& c : cases) {
        Value* r = call(c.fn, {Date(c.date), c.days, c.months, c.years});
        ASSERT_NE(nullptr, r) << c.what;
        EXPECT_EQ(T_DATE, r->type()) << c.what;
        EXPECT_EQ(c.expected, r->as_int()) << c.what << ": " << format_date(r->as_int(), "yyyy-mm-dd");
    }
    // A text date is read with the default format; an unreadable one gives null.
    Value* r = call(date_add, {S("01/31/1990"), kMissing, I(1), kMissing});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(expected_day(1990, 2, 28), r->as_int());
    EXPECT_TRUE(is_null(call(date_add, {S("junk"), I(1), kMissing, kMissing})));
    // Huge counts wrap instead of overflowing.
    call(date_add, {Date(726834), I(INT32_MAX), I(INT32_MIN), I(INT32_MAX)});
    call(date_sub, {Date(726834), I(INT32_MIN), I(INT32_MIN), I(INT32_MIN)});
}

// The amount is minutes when it is a number and hours:minutes when it is a text; then come hours
// and seconds. So 30, 1, 15 adds 1800 + 3600 + 15 = 5415. A text with its own seconds makes the
// fourth argument void: "1:00:30" with 99 adds 3630. Sums are not wrapped at midnight in either
// direction.
TEST_F(DateTimeTest, TimeArithmetic) {
    const int32_t h23 = 23 * 3600;
    const struct {
        const char* what;
        BuiltinFn fn;
        Arg time, amount, third, fourth;
        int32_t expected;
    } cases[] = {
        {"23:00 + 2:30", time_add, Time(h23), S("2:30"), kMissing, kMissing, 25 * 3600 + 30 * 60},
        {"minutes, hours, seconds", time_add, Time(h23), I(30), I(1), I(15), h23 + 5415},
        {"h:mm:ss", time_add, Time(h23), S("1:00:30"), kMissing, I(99), h23 + 3630},
        {"h:mm and seconds", time_add, Time(h23), S("1:00"), kMissing, I(30), h23 + 3630},
        {"from a text time", time_add, S("10:00"), I(15), kMissing, kMissing, 10 * 3600 + 900},
        {"from a time as amount", time_add, Time(3600), Time(5400), kMissing, kMissing, 3600 + 5400},
        {"Sub below midnight", time_sub, Time(3600), S("2:00"), kMissing, kMissing, -3600},
        {"Sub minutes", time_sub, Time(3600), I(30), kMissing, kMissing, 1800},
    };
    for (const auto& c : cases) {
        Value* r = call(c.fn, {c.time, c.amount, c.third, c.fourth});
        ASSERT_NE(nullptr, r) << c.what;
        EXPECT_EQ(T_TIME, r->type()) << c.what;
        EXPECT_EQ(c.expected, r->as_int()) << c.what;
    }
    // 1800 seconds less 30 minutes is 0, and midnight is the null time.
    EXPECT_TRUE(is_null(call(time_sub, {Time(1800), I(30), kMissing, kMissing})));
    EXPECT_TRUE(is_null(call(time_add, {S("99:99"), I(1), kMissing, kMissing})));
}

TEST_F(DateTimeTest, SetFormatsAndNames) {
    // The names are numbered from 0: m0 is January and d0 is Monday.
    const Value dates = testing::structure_with({{"format", "dd.mm.yy hh"},
                                                 {"m0", "Janvier"},
                                                 {"d0", "Lundi"},
                                                 {"m1", nullptr}});   // a null member leaves the name
    EXPECT_EQ(true_value(), call(date_set_fmt, {testing::V(&dates)}));
    // "hh" means nothing in a date format and comes out as it stands.
    EXPECT_EQ("01.01.90 hh", format_date(726834, date_time_settings().date_format.c_str()));
    // A name given here is cut to three characters, so "Lundi" shows as "Lun"; the built-in names,
    // as the next checks show, stay whole.
    EXPECT_EQ("Lun Jan", text(call(date_str, {Date(726834), S("w s")})));
    EXPECT_EQ("February", format_date(expected_day(1990, 2, 1), "s"));
    EXPECT_EQ("Tuesday", format_date(726835, "w"));
    // The default format now reads dates too.
    EXPECT_EQ(expected_day(1990, 3, 4), call(to_date, {S("04.03.90"), kMissing})->as_int());

    const Value times = testing::structure_with({{"format", "HH.MM a"}, {"a0", "vorm"}, {"a1", "nachm"}});
    EXPECT_EQ(true_value(), call(time_set_fmt, {testing::V(&times)}));
    // a0 names the first half of the day and a1 the second, so 13:05 takes "nachm", cut to "nac".
    EXPECT_EQ("13.05 nac", text(call(time_str, {Time(47100), kMissing})));
    EXPECT_EQ("09.05 VOR", format_time(9 * 3600 + 300, "HH.MM A"));

    // Null and non-structures change nothing; a format is cut to 29 characters.
    EXPECT_EQ(true_value(), call(date_set_fmt, {kMissing}));
    EXPECT_EQ(true_value(), call(time_set_fmt, {S("format")}));
    EXPECT_EQ("HH.MM a", date_time_settings().time_format);
    const Value long_format = testing::structure_with({{"format", "yyyy-mm-dd yyyy-mm-dd yyyy-mm-dd"}});
    call(date_set_fmt, {testing::V(&long_format)});
    // Two full dates with their blanks take 22 characters, which leaves 7 for "yyyy-mm".
    EXPECT_EQ("yyyy-mm-dd yyyy-mm-dd yyyy-mm", date_time_settings().date_format);
}

TEST_F(DateTimeTest, TheClockIsRead) {
    // Today by the system clock, within a day either way for the time zone.
    const int32_t unix_day = static_cast<int32_t>(std::time(nullptr) / 86400);
    // std::time counts from 1 January 1970, so its whole days are added to the number of that day.
    const int32_t today = day_number(1970, 1, 1) + unix_day;
    Value* r = call(date_get, {});
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(T_DATE, r->type());
    EXPECT_NEAR(today, r->as_int(), 1);

    r = call(time_get, {});
    // At midnight the result is null, which counts as 0 here.
    const int32_t now = r ? r->as_int() : 0;
    EXPECT_GE(now, 0);
    EXPECT_LT(now, 86400);
    const int32_t ticks = int_of(call(time_ticks, {}));
    EXPECT_GE(ticks, 0);
    // 8640000 is the number of hundredths of a second in a day: 86400 * 100.
    EXPECT_LT(ticks, 8640000);
}

// Keeps each request to set the clock and answers with allow, so a test can play both a host that
// agrees and one that refuses.
class ClockRecorder : public host::System {
public:
    bool set_local_time(const host::LocalTime& t) override {
        requests.push_back(t);
        return allow;
    }
    bool allow = true;
    std::vector<host::LocalTime> requests;
};

TEST_F(DateTimeTest, SettingTheClockReportsWhetherItWorked) {
    // The headless host never changes the clock: both report failure.
    EXPECT_TRUE(is_null(call(date_set, {Date(726834)})));
    EXPECT_TRUE(is_null(call(time_set, {Time(47109)})));

    auto owned = std::make_unique<ClockRecorder>();
    // Taken before the move hands the recorder to the host, and usable until set_system replaces
    // it at the end.
    ClockRecorder* rec = owned.get();
    host::set_system(std::move(owned));
    EXPECT_EQ(true_value(), call(date_set, {Date(726834)}));
    ASSERT_EQ(1u, rec->requests.size());
    EXPECT_EQ(1990, rec->requests[0].year);
    EXPECT_EQ(1, rec->requests[0].month);
    EXPECT_EQ(1, rec->requests[0].day);

    EXPECT_EQ(true_value(), call(time_set, {S("13:05")}));
    ASSERT_EQ(2u, rec->requests.size());
    EXPECT_EQ(13, rec->requests[1].hour);
    EXPECT_EQ(5, rec->requests[1].minute);
    EXPECT_EQ(0, rec->requests[1].second);

    // Nothing that is no clock time reaches the system.
    EXPECT_TRUE(is_null(call(time_set, {Time(25 * 3600)})));
    EXPECT_TRUE(is_null(call(time_set, {S("25:00")})));
    EXPECT_TRUE(is_null(call(date_set, {S("02/30/1990")})));
    // Still the two requests from before: the three bad values were turned down without asking the
    // host.
    EXPECT_EQ(2u, rec->requests.size());

    // The value is good now, so the null can only come from the host's refusal.
    rec->allow = false;
    EXPECT_TRUE(is_null(call(date_set, {Date(726834)})));
    host::set_system(nullptr);
}

TEST_F(DateTimeTest, TheSystemClockRefusesDatesThatDoNotExist) {
    // Rejected before the system is asked, so the clock is never touched here.
    host::LocalTime t{1990, 2, 30, 12, 0, 0};
    EXPECT_FALSE(host::set_system_clock(t));
    t = {1990, 13, 1, 12, 0, 0};
    EXPECT_FALSE(host::set_system_clock(t));
    t = {1990, 1, 1, 24, 0, 0};
    EXPECT_FALSE(host::set_system_clock(t));
    // This date exists but is refused as well: it is the day before the Unix epoch.
    t = {1969, 12, 31, 0, 0, 0};
    EXPECT_FALSE(host::set_system_clock(t));
}

}  // namespace
}  // namespace kelp
