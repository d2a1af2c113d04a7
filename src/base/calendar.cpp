// Dates and times as numbers: the calendar, formats of pattern letters, reading texts against
// formats, and the default formats.
#include "base/calendar.h"

#include <algorithm>
#include <cstdio>

#include "base/value.h"

namespace kelp {

namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Counted for a common year; days_before_month() adds the leap day from March on.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// 400 * 365 days and 97 leap days.
constexpr int64_t kDaysPer400Years = 146097;

int64_t floor_div(int64_t a, int64_t b) {
    // C++ division rounds toward zero, but years and days before year 0 need rounding down: -1 /
    // 400 is 0, while the result here is -1.
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t year_length(int64_t year) { return is_leap_year(year) ? 366 : 365; }

// Days of all years from 0 to year - 1 (negative for years before 0).
int64_t days_before_year(int64_t y) {
    // The added 3, 99 and 399 make each quotient count the multiples below y, year 0 among them.
    // For y = 1 that is 365 + 1 - 1 + 1 = 366, since year 0 is a leap year.
    return 365 * y + floor_div(y + 3, 4) - floor_div(y + 99, 100) + floor_div(y + 399, 400);
}

int64_t days_before_month(int64_t year, int month) {
    // Month 0 adds nothing, which lets read_date() pass a day counted from the start of the year.
    if (month < 1 || month > 12) return 0;
    return kDaysBeforeMonth[month - 1] + ((month > 2 && is_leap_year(year)) ? 1 : 0);
}


std::string upper_letters(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// ---- formats ----------------------------------------------------------------------------

struct Field {
    // None marks a letter that has no meaning in the format and is copied as it stands.
    enum Kind { None, Number, Name } kind = None;
    int64_t number = 0;
    std::string name;
};

// The length of the run of `letter` (either case) at format[at], at most `most` characters.
size_t run_length(const char* format, size_t at, size_t most) {
    // Case is ignored, so "Mm" is one run of two. The caller makes sure that format[at] is not the
    // terminating zero.
    const char letter = ascii_lower(format[at]);
    size_t n = 0;
    while (n < most && format[at + n] && ascii_lower(format[at + n]) == letter) ++n;
    return n;
}

// The run length chooses the form. The year 2005 gives "5" for one letter, "05" for two, "005" for
// three and "2005" for four or five. With spaces the number is padded with blanks and is not cut,
// so "_y" gives "2005" too.
void append_number(std::string& out, int64_t v, size_t run, bool spaces) {
    char buf[32];
    const long long x = static_cast<long long>(v);
    if (spaces) {
        // Counted with its "_": 2 gives width 2, 3 width 3, 4 and 5 width 4.
        const int width = run >= 4 ? 4 : static_cast<int>(run);
        std::snprintf(buf, sizeof buf, "%*lld", width, x);
    } else if (run == 1) {
        std::snprintf(buf, sizeof buf, "%lld", x % 100);
    } else if (run == 2) {
        std::snprintf(buf, sizeof buf, "%02lld", x % 100);
    } else if (run == 3) {
        std::snprintf(buf, sizeof buf, "%03lld", x % 1000);
    } else {
        std::snprintf(buf, sizeof buf, "%04lld", x);
    }
    out += buf;
}

// Expands a format from left to right, asking field_of what each letter stands for. A number takes
// its whole run of letters, a name takes a single letter, and anything else is copied. A "_"
// belongs to a number that follows it; before a name or other text it is copied itself.
template <class FieldOf>
std::string format_fields(const char* format, FieldOf field_of) {
    std::string out;
    std::string fmt = format ? format : "";
    if (fmt.size() > kMaxFormat) fmt.resize(kMaxFormat);
    const char* f = fmt.c_str();
    size_t i = 0;
    while (f[i] && out.size() < kMaxFormattedText) {
        const bool spaces = f[i] == '_';
        const size_t at = spaces ? i + 1 : i;
        Field field = f[at] ? field_of(f[at]) : Field{};
        if (field.kind == Field::Number) {
            // A field spans at most five characters with its "_", so a sixth equal letter starts a
            // new field. walk_fields() uses the same limits, and the two must stay alike for a
            // format to divide the same way in writing and reading.
            const size_t run = run_length(f, at, spaces ? 4 : 5);
            append_number(out, field.number, run + (spaces ? 1 : 0), spaces);
            i = at + run;
        } else if (field.kind == Field::Name && !spaces) {
            out += field.name;
            ++i;
        } else {
            out += f[i];
            ++i;
        }
    }
    // The loop tests the length before it appends, so the last piece may have gone past the limit.
    if (out.size() > kMaxFormattedText) out.resize(kMaxFormattedText);
    return out;
}

// Calls read(letter, field_start, field_length) for every pattern field of the format.
template <class Read>
void walk_fields(const char* format, bool (*is_pattern)(char), Read read) {
    const char* f = format ? format : "";
    size_t i = 0;
    while (f[i]) {
        const bool spaces = f[i] == '_';
        const size_t at = spaces ? i + 1 : i;
        if (f[at] && is_pattern(f[at])) {
            const size_t run = run_length(f, at, spaces ? 4 : 5);
            // The field's place in the format is also its place in the text, with the "_" counted.
            // In "dd.mm.yyyy" the month is read from columns 3 and 4, whatever the text has
            // between its fields, so a day written with one digit needs a blank or a zero to keep
            // the rest in place.
            read(f[at], i, run + (spaces ? 1 : 0));
            i = at + run;
        } else {
            ++i;
        }
    }
}


// The name letters s and w are missing here: names are not read, and each such letter counts as
// one column like any other text.
bool is_date_letter(char c) {
    c = ascii_lower(c);
    return c == 'd' || c == 'm' || c == 'y' || c == 'n';
}

bool is_time_letter(char c) {
    c = ascii_lower(c);
    return c == 'h' || c == 'm' || c == 's' || c == 'a';
}

// Whether text at `start` begins with `name`, ignoring case.
bool name_at(const std::string& text, size_t start, const std::string& name) {
    // An empty name must not match, or an am/pm text left empty would be found at every place.
    if (name.empty() || start + name.size() > text.size()) return false;
    for (size_t k = 0; k < name.size(); ++k)
        if (ascii_lower(text[start + k]) != ascii_lower(name[k])) return false;
    return true;
}

}  // namespace

// The number written at text[start, start + length): spaces, an optional sign and digits.
// `digits` tells whether it had any.
int64_t number_at(const std::string& text, size_t start, size_t length, bool* digits) {
    *digits = false;
    // A text shorter than its format ends here, with 0 and no digits; substr() would throw for a
    // start beyond the end.
    if (start >= text.size()) return 0;
    const std::string part = text.substr(start, length);
    size_t k = 0;
    while (k < part.size() && part[k] == ' ') ++k;
    bool negative = false;
    if (k < part.size() && (part[k] == '-' || part[k] == '+')) negative = part[k++] == '-';
    int64_t v = 0;
    while (k < part.size() && part[k] >= '0' && part[k] <= '9') {
        v = v * 10 + (part[k++] - '0');
        *digits = true;
    }
    return negative ? -v : v;
}

// ---- the calendar ---------------------------------------------------------------------------

bool is_leap_year(int64_t year) { return (year % 400 == 0) || (year % 4 == 0 && year % 100 != 0); }

int month_length(int64_t year, int month) {
    if (month < 1 || month > 12) return 0;
    return (month == 2 && is_leap_year(year)) ? 29 : kMonthLengths[month - 1];
}

int32_t day_number(int64_t year, int month, int day) {
    // Day 1 is January 1 of year 0. The day is simply added, without a range check, so with month
    // 0 it counts from the start of the year.
    return static_cast<int32_t>(days_before_year(year) + days_before_month(year, month) + day);
}

CalendarDate calendar_date(int32_t day) {
    // Whole 400-year cycles first (their leap years repeat), then years, then months.
    const int64_t k = static_cast<int64_t>(day) - 1;
    // Rounding down leaves rest between 0 and 146096 for negative days too. Day 0 gives k = -1,
    // cycle -1 and rest 146096, which ends as December 31 of the year -1.
    const int64_t cycles = floor_div(k, kDaysPer400Years);
    int64_t rest = k - cycles * kDaysPer400Years;
    CalendarDate d;
    d.year = cycles * 400;
    while (rest >= year_length(d.year)) rest -= year_length(d.year++);
    d.month = 1;
    while (rest >= month_length(d.year, d.month)) rest -= month_length(d.year, d.month++);
    d.day = static_cast<int>(rest) + 1;
    return d;
}

int weekday_of(int32_t day) {
    // Monday is 1 and Sunday 7. Day 1 gives (1 + 4) % 7 = 5 and so 6, a Saturday.
    int64_t r = (static_cast<int64_t>(day) + 4) % 7;
    if (r < 0) r += 7;
    return static_cast<int>(r) + 1;
}

int32_t add_to_date(int32_t day, int64_t days, int64_t months, int64_t years) {
    // Days are added first, then months, then years, and the order shows in the result: January
    // 31, 2023 plus one month and one year becomes February 28, 2023 and then February 28, 2024.
    int32_t n = static_cast<int32_t>(day + days);
    if (months != 0) {
        const CalendarDate d = calendar_date(n);
        // Months counted from year 0, with January as 0, carry over the year in both directions:
        // January 2024 less one month is 24287, which divides into 2023 and month 12.
        const int64_t total = d.year * 12 + (d.month - 1) + months;
        const int64_t year = floor_div(total, 12);
        const int month = static_cast<int>(total - year * 12) + 1;
        // A day the new month lacks becomes its last day.
        n = day_number(year, month, std::min(d.day, month_length(year, month)));
    }
    if (years != 0) {
        CalendarDate d = calendar_date(n);
        d.year += years;
        // Unlike the month step, February 29 moves on to March 1 in a common year: from February
        // 29, 2024 one year leads to March 1, 2025, but twelve months lead to February 28, 2025.
        if (d.month == 2 && d.day == 29 && !is_leap_year(d.year)) {
            d.month = 3;
            d.day = 1;
        }
        n = day_number(d.year, d.month, d.day);
    }
    return n;
}

// ---- formats ---------------------------------------------------------------------------------

std::string format_date(int32_t day, const char* format) {
    const CalendarDate d = calendar_date(day);
    const int weekday = weekday_of(day);
    const DateTimeSettings& s = date_time_settings();
    // Case matters for the names alone: s and w write the month and the weekday as they are set, S
    // and W in capitals.
    return format_fields(format, [&](char letter) {
        Field f;
        f.kind = Field::Number;
        switch (letter) {
        case 'd': case 'D': f.number = d.day; break;
        case 'm': case 'M': f.number = d.month; break;
        case 'n': case 'N': f.number = weekday; break;
        case 'y': case 'Y': f.number = d.year; break;
        case 's': f.kind = Field::Name; f.name = s.months[d.month - 1]; break;
        case 'S': f.kind = Field::Name; f.name = upper_letters(s.months[d.month - 1]); break;
        case 'w': f.kind = Field::Name; f.name = s.weekdays[weekday - 1]; break;
        case 'W': f.kind = Field::Name; f.name = upper_letters(s.weekdays[weekday - 1]); break;
        default: f.kind = Field::None; break;
        }
        return f;
    });
}

std::string format_time(int32_t seconds, const char* format) {
    // Hours do not wrap at the end of a day: 90000 seconds show as 25 with "HH".
    const int64_t hours = seconds / 3600;
    const int64_t minutes = (seconds / 60) % 60;
    const int64_t secs = seconds % 60;
    const int64_t twelve = (hours % 12 == 0) ? 12 : hours % 12;
    const DateTimeSettings& s = date_time_settings();
    const std::string& am_pm = s.am_pm[hours < 12 ? 0 : 1];
    return format_fields(format, [&](char letter) {
        Field f;
        f.kind = Field::Number;
        switch (letter) {
        case 'H': f.number = hours; break;
        case 'h': f.number = twelve; break;
        case 'm': case 'M': f.number = minutes; break;
        case 's': case 'S': f.number = secs; break;
        case 'a': f.kind = Field::Name; f.name = am_pm; break;
        case 'A': f.kind = Field::Name; f.name = upper_letters(am_pm); break;
        default: f.kind = Field::None; break;
        }
        return f;
    });
}

bool read_date(const char* text, const char* format, int32_t* day) {
    if (!text) return false;
    std::string t = text;
    if (t.size() > kMaxDateText) t.resize(kMaxDateText);
    // A part that the format lacks stays 0, so a format without a year reads as the year 2000
    // below.
    int64_t d = 0, m = 0, y = 0;
    bool any_digits = false;
    walk_fields(format, is_date_letter, [&](char letter, size_t start, size_t length) {
        bool digits;
        const int64_t v = number_at(t, start, length, &digits);
        switch (ascii_lower(letter)) {
        case 'd': d = v; break;
        case 'm': m = v; break;
        case 'y': y = v; break;
        default: return;   // the weekday number is not read
        }
        any_digits = any_digits || digits;
    });
    // A text with no digits where the format has its fields is no date.
    if (!any_digits || d < 0 || m < 0 || m > 12 || y < 0) return false;
    // Years 0 to 40 become 2000 to 2040, and 41 to 99 become 1941 to 1999.
    if (y < 100) y += (y <= 40) ? 2000 : 1900;
    // Month 0 counts the day from the start of the year.
    const int64_t longest = m == 0 ? year_length(y) : month_length(y, static_cast<int>(m));
    // With month 0, day 60 of 2024 passes against 366 and becomes February 29. A false return
    // leaves *day as it was.
    if (d > longest) return false;
    *day = day_number(y, static_cast<int>(m), static_cast<int>(d));
    return true;
}

// Parts without digits count as 0, and unlike read_date() this does not ask for any digit, so an
// empty text reads as midnight.
bool read_time(const char* text, const char* format, int32_t* seconds) {
    if (!text) return false;
    std::string t = text;
    if (t.size() > kMaxDateText) t.resize(kMaxDateText);
    const DateTimeSettings& s = date_time_settings();
    int64_t h = 0, m = 0, sec = 0;
    int half = -1;   // 0 am, 1 pm, -1 not written
    walk_fields(format, is_time_letter, [&](char letter, size_t start, size_t length) {
        bool digits;
        switch (ascii_lower(letter)) {
        case 'h': h = number_at(t, start, length, &digits); break;
        case 'm': m = number_at(t, start, length, &digits); break;
        case 's': sec = number_at(t, start, length, &digits); break;
        case 'a':
            // Each letter is one name field, as it is written.
            for (size_t k = 0; k < length; ++k) {
                // Every column of the run is tried, and a later match replaces an earlier one.
                if (name_at(t, start + k, s.am_pm[1])) half = 1;
                else if (name_at(t, start + k, s.am_pm[0])) half = 0;
            }
            break;
        }
    });
    // A 12-hour time keeps its half of the day.
    if (half == 1 && h >= 1 && h < 12) h += 12;
    else if (half == 0 && h == 12) h = 0;
    // Tested after the half of the day is applied: 3 pm is judged as 15, and 15 written with pm
    // stays 15 and passes.
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59) return false;
    *seconds = static_cast<int32_t>(h * 3600 + m * 60 + sec);
    return true;
}

// ---- settings -------------------------------------------------------------------------------

DateTimeSettings& date_time_settings() {
    static DateTimeSettings settings;
    return settings;
}

void reset_date_time_settings() { date_time_settings() = DateTimeSettings{}; }

const char* date_default_text(int32_t day) {
    // The returned pointer holds until the next call of this function. The time has its own
    // buffer, so one text of each can be in use together.
    static std::string text;
    text = format_date(day, date_time_settings().date_format.c_str());
    return text.empty() ? nullptr : text.c_str();
}

const char* time_default_text(int32_t time) {
    static std::string text;
    text = format_time(time, date_time_settings().time_format.c_str());
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace kelp
