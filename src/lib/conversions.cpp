// Number pictures, reading numbers, characters and codes, and the small output built-ins.
#include "lib/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "object/image.h"
#include "object/value_access.h"
#include "host/system.h"
#include "base/ui_port.h"

namespace kelp {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of a kept digit or (lower-case) letter; -1 for signs and separators.
int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

// Configured separators to "." and "," (in = true) or back; both at once, so that a swapped
// pair does not turn into one character.
std::string map_separators(std::string s, bool to_internal) {
    const NumberChars& nc = number_chars();
    const char from_dp = to_internal ? nc.decimal : '.';
    const char from_ts = to_internal ? nc.thousands : ',';
    const char to_dp = to_internal ? '.' : nc.decimal;
    const char to_ts = to_internal ? ',' : nc.thousands;
    for (char& c : s) {
        if (c == from_dp) c = to_dp;
        else if (c == from_ts) c = to_ts;
    }
    return s;
}

// The character of one digit; a digit of 36 or more (the value does not fit the picture) and
// anything that is not a number is a star.
char digit_char(double q) {
    if (!(q < 36.0)) return '*';
    int d = static_cast<int>(q);
    return static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
}

// The placeholders of the picture are replaced in place; returns the picture from after its last
// suppressed leading position.
std::string apply_picture(const std::string& value_text, std::string pic, int base) {
    double x = read_decimal(value_text.c_str());
    const bool negative = x < 0;
    if (negative) x = -x;
    const char* decimals = std::strchr(value_text.c_str(), '.');
    if (decimals) ++decimals;

    const size_t point = pic.find('.');
    int n = static_cast<int>(std::count_if(pic.begin(), point == std::string::npos ? pic.end() : pic.begin() + point,
                                           [](char c) { return c == '0' || c == '#'; }));
    bool significant = false;    // a digit other than a suppressed zero has been written
    bool suppressed = false;     // a leading "#" has been dropped
    long last_marker = -1;
    for (size_t i = 0; i < pic.size(); ++i) {
        const char c = pic[i];
        if (c == '0' || c == '#') {
            --n;
            double q = 0.0;
            if (n >= 1) {
                const double weight = std::pow(static_cast<double>(base), n);
                q = std::floor(x / weight);
                if (q < 0) q = 0;   // rounding of the remainder never makes a negative digit
                x -= q * weight;
            } else if (n == 0) {
                q = std::floor(x);
                if (q < 0) q = 0;
                x -= q;
            } else if (base == 10 && decimals && is_digit(*decimals)) {
                q = *decimals++ - '0';
            }
            const bool leading = n >= 1 && !significant;
            if (leading && c == '#' && q == 0) {
                last_marker = static_cast<long>(i);
                suppressed = true;
                continue;
            }
            pic[i] = digit_char(q);
            if (leading) significant = true;   // a "0" placeholder or a non-zero digit
            continue;
        }
        if (c == '-' && !negative) pic[i] = ' ';
        else if (c == '+' && negative) pic[i] = '-';
        else if ((c == '(' || c == ')') && !negative) pic[i] = ' ';
        if (n >= 1 && !significant && suppressed) last_marker = static_cast<long>(i);
    }
    return pic.substr(static_cast<size_t>(last_marker + 1));
}

}  // namespace

std::string number_picture_text(const char* value_text, const char* picture, int base, int width) {
    std::string text = value_text ? value_text : "";
    std::string pic = picture ? picture : "";
    if (pic.size() > static_cast<size_t>(kMaxPicture)) pic.resize(kMaxPicture);
    if (base < 1 || base > 36) base = 10;
    if (width > kMaxPictureWidth) width = kMaxPictureWidth;

    // Without a picture the text keeps its own (configured) separators.
    std::string out = pic.empty() ? text : apply_picture(map_separators(text, true), pic, base);
    if (width > 0) {
        const size_t w = static_cast<size_t>(width);
        if (out.size() < w) out.insert(0, w - out.size(), ' ');
        else if (out.size() > w) out.erase(0, out.size() - w);
    }
    return pic.empty() ? out : map_separators(out, false);
}

bool read_number_text(const char* text, int base, bool swapped, double* out) {
    if (!text) return false;
    if (base < 2 || base > 36) base = 10;
    char dp = number_chars().decimal;
    char ts = number_chars().thousands;
    if (swapped) std::swap(dp, ts);

    std::string kept;
    for (const char* p = text; *p && kept.size() < static_cast<size_t>(kMaxNumberDigits); ++p) {
        const char c = *p;
        if (c == dp) kept += '.';
        else if (c == ts) continue;
        else if (is_digit(c) || c == '-' || c == '+' || c == '.' || c == ',') kept += c;
        else if (base > 10) {
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            if (lower >= 'a' && lower < 'a' + base - 10) kept += lower;
        }
    }
    if (kept.empty()) return false;
    if (base == 10) {
        *out = read_decimal(kept.c_str());
        return true;
    }
    // Digits before the first point weigh base^0, base^1, ... from the right; digits after it
    // base^-1, base^-2, ...; a minus sign before the first digit makes the number negative.
    const size_t point = kept.find('.');
    const size_t whole_end = point == std::string::npos ? kept.size() : point;
    double sum = 0.0;
    double weight = 1.0;
    for (size_t i = whole_end; i-- > 0;) {
        if (int d = digit_value(kept[i]); d >= 0) {
            sum += d * weight;
            weight *= base;
        }
    }
    weight = 1.0 / base;
    for (size_t i = whole_end + 1; i < kept.size(); ++i) {
        if (int d = digit_value(kept[i]); d >= 0) {
            sum += d * weight;
            weight /= base;
        }
    }
    bool negative = false;
    for (char c : kept) {
        if (digit_value(c) >= 0) break;
        if (c == '-') negative = true;
    }
    if (negative) sum = -sum;
    // A fraction is taken to six decimals, as its "%lf" text reads back.
    if (sum != std::floor(sum)) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%lf", sum);
        sum = read_decimal(buf);
    }
    *out = sum;
    return true;
}

Value* to_str(Value* const* args) {
    const char* vt = text_of(args[0]);
    const std::string value = (vt && *vt) ? vt : "0";
    std::string picture = text_copy(args[1]);
    if (picture.size() > static_cast<size_t>(kMaxPicture)) picture.resize(kMaxPicture);
    const int base = int_of(args[2]);
    int32_t width = int_of(args[3]);
    if (width == 0) width = static_cast<int32_t>(picture.size());
    if (width > kMaxPictureWidth) width = kMaxPictureWidth;
    std::string out = number_picture_text(value.c_str(), picture.c_str(), base, static_cast<int>(width));
    return stok(out.c_str());
}

Value* to_num(Value* const* args) {
    int base = 10;
    bool swapped = false;
    const Value* second = resolve(args[1]);
    if (second && (second->type() == T_INT || second->type() == T_FLOAT)) {
        base = int_of(second);
    } else if (second) {
        const char* t = text_of(second);
        swapped = t && t[0] == number_chars().thousands && t[1] == 0;
    }
    std::string text = text_copy(args[0]);
    if (text.empty()) return nullptr;
    double d = 0.0;
    if (!read_number_text(text.c_str(), base, swapped, &d)) return nullptr;
    return result_float(d);
}

Value* to_char(Value* const* args) {
    const char buf[2] = {static_cast<char>(int_of(args[0]) & 0xFF), 0};
    return stok(buf);
}

Value* to_ascii(Value* const* args) {
    const char* t = text_of(args[0]);
    if (!t || !*t) return nullptr;
    return result_int(static_cast<unsigned char>(t[0]));
}

Value* kelp_say(Value* const* args) {
    std::string text = text_copy(args[0]);
    if (!text.empty()) ui().write_text(text.c_str());
    return nullptr;
}

std::string show_text(const Value* label, const Value* value) {
    std::string out;
    if (!is_null(label)) out = text_copy(label) + ":";
    if (is_null(value)) {
        out += "(Null)";
    } else if (const char* t = text_of(value)) {
        while (*t == ' ') ++t;
        out += t;
    } else if (const Image* im = object_of(value); im && im->head.type() == T_STRUCT && im->count > 0) {
        out += "(Structure)";
    }
    return out + " ";
}

Value* kelp_show(Value* const* args) {
    const std::string shown = show_text(args[0], args[1]);
    if (!shown.empty()) ui().write_text(shown.c_str());
    return result_true();
}

Value* kelp_print(Value* const* args) { return memory_value(args[0]); }

Value* kelp_sound(Value* const* args) {
    // The duration counts ticks of the PC timer (18.2 a second), the frequency is in hertz.
    const int32_t frequency = std::clamp<int32_t>(int_of(args[0]), 0, 0xFFFF);
    const int32_t ticks = std::min<int32_t>(int_of(args[1]), 0xFFFF);
    if (ticks > 0) {
        const int centiseconds = static_cast<int>(std::lround(ticks * 100.0 / 18.2065));
        host::system().tone(frequency, centiseconds);
    }
    return result_true();
}

const BuiltinEntry kConversionBuiltins[] = {
    {"kelp", "print", kelp_print, 1},
    {"kelp", "say", kelp_say, 1},
    {"kelp", "show", kelp_show, 2},
    {"kelp", "sound", kelp_sound, 2},
    {"num", "str", to_str, 4},
    {"to", "ascii", to_ascii, 1},
    {"to", "char", to_char, 1},
    {"to", "num", to_num, 2},
    {"to", "str", to_str, 4},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
