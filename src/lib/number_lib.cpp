// The Num built-ins.
#include "lib/number_lib.h"

#include <cmath>
#include <string>

#include "base/errors.h"
#include "lib/random.h"
#include "object/value_access.h"

namespace kelp {

namespace {

// A floating result, or the floating-point error named after the function and null when the
// result is not a finite number.
Value* checked_result(const char* function, double r, const char* infinite_kind) {
    if (std::isnan(r) || std::isinf(r)) {
        std::string message = std::string(function) + ": " + (std::isnan(r) ? "DOMAIN" : infinite_kind) + " error";
        report_error(kFloatingPointError, message.c_str());
        return nullptr;
    }
    return result_float(r);
}

// Num:Min and Num:Max give one of their arguments itself, resolved, not converted. The caller
// copies the result out before the arguments go, so an immediate argument is given where it
// lies: a memory Value made for it (a block through the string cache on every call, released
// only by a flush) would be copied out and dropped at once.
Value* pick(bool first, const Value* a, const Value* b) { return resolve(first ? a : b); }

}  // namespace

Value* num_int(Value* const* args) { return result_int(int_of(args[0])); }

Value* num_abs(Value* const* args) { return result_float(std::fabs(float_of(args[0]))); }

// On equality the second argument is the result.
Value* num_min(Value* const* args) { return pick(float_of(args[0]) < float_of(args[1]), args[0], args[1]); }
Value* num_max(Value* const* args) { return pick(float_of(args[0]) > float_of(args[1]), args[0], args[1]); }

Value* num_btw(Value* const* args) {
    Value* at_least_low = pick(float_of(args[0]) > float_of(args[1]), args[0], args[1]);
    return pick(float_of(at_least_low) < float_of(args[2]), at_least_low, args[2]);
}

int32_t random_between(int32_t low, int32_t high) {
    if (high < low) std::swap(low, high);
    if (low == high) return low;
    const int64_t range = static_cast<int64_t>(high) - low + 1;
    const int64_t r = static_cast<int16_t>(random_next());
    return static_cast<int32_t>(low + r % range);
}

Value* num_rand(Value* const* args) { return result_int(random_between(int_of(args[0]), int_of(args[1]))); }

Value* num_pow(Value* const* args) {
    const double base = float_of(args[0]);
    const double exponent = float_of(args[1]);
    // Zero to a negative power has no value: a domain error, not an overflow.
    if (base == 0.0 && exponent < 0.0) return checked_result("pow", NAN, "OVERFLOW");
    return checked_result("pow", std::pow(base, exponent), "OVERFLOW");
}

Value* num_sqrt(Value* const* args) { return checked_result("sqrt", std::sqrt(float_of(args[0])), "OVERFLOW"); }

Value* num_log(Value* const* args) {
    const double x = float_of(args[0]);
    return checked_result("log", std::log(x), x == 0.0 ? "SING" : "OVERFLOW");
}

Value* num_exp(Value* const* args) { return checked_result("exp", std::exp(float_of(args[0])), "OVERFLOW"); }

const BuiltinEntry kNumberBuiltins[] = {
    {"num", "abs", num_abs, 1},
    {"num", "btw", num_btw, 3},
    {"num", "exp", num_exp, 1},
    {"num", "int", num_int, 1},
    {"num", "log", num_log, 1},
    {"num", "max", num_max, 2},
    {"num", "min", num_min, 2},
    {"num", "pow", num_pow, 2},
    {"num", "rand", num_rand, 2},
    {"num", "sqrt", num_sqrt, 1},
    {"to", "int", num_int, 1},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
