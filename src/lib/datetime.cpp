// Dates and times.
#include "lib/datetime.h"

#include <algorithm>
#include <cstdio>

#include "object/elements.h"
#include "object/value_access.h"
#include "host/system_services.h"
#include "host/system.h"

namespace kelp {

namespace {

// ---- Values -----------------------------------------------------------------------------

int32_t whole_part(double d) {
    // The test is written to fail for NaN too, so NaN and anything outside the 32-bit range give 0
    // and never reach the cast, where they would be undefined. The cast drops the fraction toward
    // zero: -3.7 gives -3.
    if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
    return static_cast<int32_t>(d);
}

// Day 0 stands for no date, so it becomes null here just as date_of refuses it on the way in.
Value* date_value(int32_t day, const char* tag) {
    if (day == 0) return nullptr;
    return make_memory_value(&day, 4, T_DATE, tag);
}

// Midnight comes back as null rather than as a time of 0. time_of reads null as midnight again, so
// the value survives being passed from one time built-in to another.
Value* time_value(int64_t seconds, const char* tag) {
    const int32_t t = static_cast<int32_t>(seconds);
    if (t == 0) return nullptr;
    return make_memory_value(&t, 4, T_TIME, tag);
}

// A date from any Value: a date, or a number taken as the day number itself, or a text read
// against the format (the default when none is given). False for null and unreadable texts.
bool date_of(const Value* v, const char* format, int32_t* day) {
    const Value* r = resolve(v);
    if (!r) return false;
    switch (r->type()) {
    case T_DATE:
    // The output is written even when the answer is false, so callers must go by the return value
    // and not by the day.
    case T_INT: *day = r->as_int(); return *day != 0;
    case T_FLOAT: *day = whole_part(r->as_float()); return *day != 0;
    default: break;
    }
    const std::string text = text_copy(r);
    if (text.empty()) return false;
    // A text that reads as day 0 is refused like an unreadable one, which keeps 0 out of all the
    // date arithmetic.
    return read_date(text.c_str(), format ? format : date_time_settings().date_format.c_str(), day) && *day != 0;
}

// A time from any Value, like date_of; null is midnight.
bool time_of(const Value* v, const char* format, int32_t* seconds) {
    *seconds = 0;
    const Value* r = resolve(v);
    // The output was set to 0 beforehand, so null and empty texts succeed as midnight. date_of
    // refuses both, which is why Time:Str of null gives a text and Date:Str of null gives null.
    if (!r) return true;
    switch (r->type()) {
    case T_TIME:
    case T_INT: *seconds = r->as_int(); return true;
    case T_FLOAT: *seconds = whole_part(r->as_float()); return true;
    default: break;
    }
    const std::string text = text_copy(r);
    if (text.empty()) return true;
    return read_time(text.c_str(), format ? format : date_time_settings().time_format.c_str(), seconds);
}

// The format argument of a built-in, or none for the default.
struct FormatArg {
    // Kept apart from the text so that an empty format that was passed differs from no format at
    // all; only the latter falls back to the default.
    bool given = false;
    std::string text;
    // The pointer belongs to this object's string, so the FormatArg must stay alive while the
    // format is in use. Callers hold it in a local for that reason.
    const char* get() const { return given ? text.c_str() : nullptr; }
};

FormatArg format_arg(const Value* v) {
    FormatArg f;
    if (const char* t = text_of(v)) {
        f.given = true;
        f.text = t;
    }
    return f;
}

// The text of a structure's member; false when it has none or its value is null.
bool member_text(const Value* object, const char* name, std::string* out) {
    const char* t = element_text(object, name);
    if (!t) return false;
    *out = t;
    return true;
}

// A missing or null member leaves the present name as it is, so a structure may replace just a few
// names. Longer names are cut to kMaxReplacedName characters.
void set_name(std::string& name, const Value* object, const char* member) {
    std::string text;
    if (member_text(object, member, &text)) name = text.substr(0, kMaxReplacedName);
}

// Serves both Date:Add and Date:Sub; the sign is applied to each amount. The amounts follow the
// date as days, months, years, and are held in 64 bits so that negating the lowest 32-bit number
// cannot overflow.
Value* date_add_signed(Value* const* args, int sign) {
    int32_t day;
    if (!date_of(args[0], nullptr, &day)) return nullptr;
    const int64_t days = int_of(args[1]);
    const int64_t months = int_of(args[2]);
    const int64_t years = int_of(args[3]);
    return date_value(add_to_date(day, sign * days, sign * months, sign * years), "ktodate");
}

// Serves Time:Add and Time:Sub. The amount is either one text with colons or separate numbers, and
// both end as a count of seconds added to the base. With a base of 3600, "1:30" gives 3600 + 5400
// = 9000. The sum is not wrapped at 24 hours, and subtracting may make it negative.
Value* time_add_signed(Value* const* args, int sign) {
    int32_t base;
    if (!time_of(args[0], nullptr, &base)) return nullptr;
    int64_t hours = 0, minutes = 0, seconds = 0;
    const std::string amount = text_copy(args[1]);
    if (amount.find(':') != std::string::npos) {
        // "h:mm" or "h:mm:ss"; without the seconds, the fourth argument gives them.
        bool digits;
        const size_t first = amount.find(':');
        const size_t second = amount.find(':', first + 1);
        hours = number_at(amount, 0, first, &digits);
        // The length runs up to the second colon, or to the end of the text when there is none. In
        // "1:30:15" the colons are at 1 and 4, so two characters are read from position 2.
        minutes = number_at(amount, first + 1, second == std::string::npos ? std::string::npos : second - first - 1,
                            &digits);
        seconds = second != std::string::npos ? number_at(amount, second + 1, std::string::npos, &digits)
                                              : int_of(args[3]);
    } else {
        // Without a colon the order is minutes, hours, seconds, so a lone number counts as
        // minutes. In the colon form the hours argument is not looked at.
        minutes = int_of(args[1]);
        hours = int_of(args[2]);
        seconds = int_of(args[3]);
    }
    return time_value(base + sign * (hours * 3600 + minutes * 60 + seconds), "ktotime");
}

}  // namespace

// ---- built-ins -------------------------------------------------------------------------------

Value* date_get(Value* const*) {
    const host::LocalTime now = host::local_time_now();
    return date_value(day_number(now.year, now.month, now.day), "kdateget");
}

Value* time_get(Value* const*) {
    const host::LocalTime now = host::local_time_now();
    return time_value(now.hour * 3600 + now.minute * 60 + now.second, "ktimeget");
}

Value* time_ticks(Value* const*) {
    return result_int(static_cast<int32_t>(host::system().time_of_day_cs()));
}

Value* date_set(Value* const* args) {
    int32_t day;
    if (!date_of(args[0], nullptr, &day)) return nullptr;
    const CalendarDate d = calendar_date(day);
    // The clock is read first so that the time of day stays as it is and only the date fields are
    // replaced; time_set does the reverse.
    host::LocalTime t = host::local_time_now();
    // Checked before the year is narrowed to int and handed to the system clock.
    if (d.year < 0 || d.year > 9999) return nullptr;
    t.year = static_cast<int>(d.year);
    t.month = d.month;
    t.day = d.day;
    return host::system().set_local_time(t) ? result_true() : nullptr;
}

Value* time_set(Value* const* args) {
    int32_t seconds;
    if (!time_of(args[0], nullptr, &seconds)) return nullptr;
    // Only a time within one day can be split into clock fields. For example, 45296 gives 12
    // hours, 34 minutes and 56 seconds.
    if (seconds < 0 || seconds >= 24 * 3600) return nullptr;
    host::LocalTime t = host::local_time_now();
    t.hour = seconds / 3600;
    t.minute = (seconds / 60) % 60;
    t.second = seconds % 60;
    return host::system().set_local_time(t) ? result_true() : nullptr;
}

Value* date_str(Value* const* args) {
    int32_t day;
    if (!date_of(args[0], nullptr, &day)) return nullptr;
    // The format here shapes the output only; a text passed as the date is still read with the
    // default format. In to_date and to_time the format governs the reading instead.
    const FormatArg f = format_arg(args[1]);
    const std::string out = format_date(day, f.given ? f.text.c_str() : date_time_settings().date_format.c_str());
    return stok(out.c_str());
}

Value* time_str(Value* const* args) {
    int32_t seconds;
    if (!time_of(args[0], nullptr, &seconds)) return nullptr;
    const FormatArg f = format_arg(args[1]);
    const std::string out = format_time(seconds, f.given ? f.text.c_str() : date_time_settings().time_format.c_str());
    return stok(out.c_str());
}

Value* to_date(Value* const* args) {
    const FormatArg f = format_arg(args[1]);
    int32_t day;
    if (!date_of(args[0], f.get(), &day)) return nullptr;
    return date_value(day, "ktodate");
}

Value* to_time(Value* const* args) {
    const FormatArg f = format_arg(args[1]);
    int32_t seconds;
    if (!time_of(args[0], f.get(), &seconds)) return nullptr;
    return time_value(seconds, "ktotime");
}

Value* date_add(Value* const* args) { return date_add_signed(args, 1); }
Value* date_sub(Value* const* args) { return date_add_signed(args, -1); }
Value* time_add(Value* const* args) { return time_add_signed(args, 1); }
Value* time_sub(Value* const* args) { return time_add_signed(args, -1); }

// A structure that is not there (null, or not a structure) changes nothing.
Value* date_set_fmt(Value* const* args) {
    const Value* fmt = args[0];
    DateTimeSettings& s = date_time_settings();
    std::string text;
    // These settings are shared by all the date built-ins, so a new format also changes how texts
    // without a format of their own are read.
    if (member_text(fmt, "format", &text)) s.date_format = text.substr(0, kMaxDefaultFormat);
    char name[8];
    // Members are numbered from 0: "M0" fills months[0] and "M11" the last one. The longest name
    // needs four bytes with its end mark.
    for (int i = 0; i < 12; ++i) {
        std::snprintf(name, sizeof name, "M%d", i);
        set_name(s.months[i], fmt, name);
    }
    for (int i = 0; i < 7; ++i) {
        std::snprintf(name, sizeof name, "D%d", i);
        set_name(s.weekdays[i], fmt, name);
    }
    return result_true();
}

Value* time_set_fmt(Value* const* args) {
    const Value* fmt = args[0];
    DateTimeSettings& s = date_time_settings();
    std::string text;
    if (member_text(fmt, "format", &text)) s.time_format = text.substr(0, kMaxDefaultFormat);
    set_name(s.am_pm[0], fmt, "A0");
    set_name(s.am_pm[1], fmt, "A1");
    return result_true();
}

// The number in each row is how many arguments the function reads from args, so it must grow with
// the highest index used. The row of nulls marks the end.
const BuiltinEntry kDateTimeBuiltins[] = {
    {"date", "add", date_add, 4},
    {"date", "get", date_get, 0},
    {"date", "set", date_set, 1},
    {"date", "setfmt", date_set_fmt, 1},
    {"date", "str", date_str, 2},
    {"date", "sub", date_sub, 4},
    {"time", "add", time_add, 4},
    {"time", "get", time_get, 0},
    {"time", "set", time_set, 1},
    {"time", "setfmt", time_set_fmt, 1},
    {"time", "str", time_str, 2},
    {"time", "sub", time_sub, 4},
    {"time", "ticks", time_ticks, 0},
    {"to", "date", to_date, 2},
    {"to", "time", to_time, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
