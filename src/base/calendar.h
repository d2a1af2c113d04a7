// Dates and times as numbers: day numbers of the proleptic Gregorian calendar, formats of
// pattern letters, reading texts against formats, date arithmetic and the default formats.
//
// A date is a day number counting 1 January of the year 0 as day 1; a time is a number of
// seconds since midnight, not wrapped at 24 hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp {

constexpr int32_t kDayOf1Jan1990 = 726834;
// Longest default format, and longest replacement month, weekday or am/pm name.
constexpr size_t kMaxDefaultFormat = 29;
constexpr size_t kMaxReplacedName = 3;
// Longest text read against a format; longest format written; longest formatted text.
constexpr size_t kMaxDateText = 59;
constexpr size_t kMaxFormat = 79;
constexpr size_t kMaxFormattedText = 254;

// The number written at text[start, start + length): spaces, an optional sign and digits.
// `digits` tells whether it had any.
int64_t number_at(const std::string& text, size_t start, size_t length, bool* digits);

bool is_leap_year(int64_t year);
int month_length(int64_t year, int month);
// Day number of a calendar date (month 1..12; month 0 counts the day from the start of the
// year). Out-of-range results wrap to 32 bits.
int32_t day_number(int64_t year, int month, int day);
struct CalendarDate {
    int64_t year = 0;
    int month = 1;
    int day = 1;
};
CalendarDate calendar_date(int32_t day);
// 1 Monday .. 7 Sunday.
int weekday_of(int32_t day);

// Date:Add: days, then months (carried into the year, the day held to the month's length),
// then years (29 February becomes 1 March in a year without it).
int32_t add_to_date(int32_t day, int64_t days, int64_t months, int64_t years);

// Formatting with pattern letters. Date: d day, m month, n weekday number, y year, s month name,
// w weekday name (S and W in capitals). Time: H hour 0-23, h hour 1-12, m minutes, s seconds,
// a am/pm (A in capitals). A run of one letter (up to five, led by an optional "_" for space
// filling) is one numeric field; names are written once per letter; other characters are copied.
std::string format_date(int32_t day, const char* format);
std::string format_time(int32_t seconds, const char* format);
// Reading a text against a format, position by position. False when the text does not give a
// valid date or time.
bool read_date(const char* text, const char* format, int32_t* day);
bool read_time(const char* text, const char* format, int32_t* seconds);

struct DateTimeSettings {
    std::string date_format = "mm/dd/yyyy";
    std::string time_format = "HH:MM";
    std::string months[12] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};
    std::string weekdays[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    std::string am_pm[2] = {"am", "pm"};
};
DateTimeSettings& date_time_settings();
void reset_date_time_settings();

// Text of a day number / a time in the current default format (valid until the next call).
const char* date_default_text(int32_t day);
const char* time_default_text(int32_t time);

}  // namespace kelp
