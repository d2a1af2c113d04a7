// The interpreter's global variables, kept in the global variables structure.
#include "interp/globals.h"

#include "base/errors.h"
#include "object/elements.h"
#include "object/global_variables.h"

namespace kelp {

void set_global_text(const char* name, const char* text) { set_element_text(global_structure(), name, text); }

void set_global_int(const char* name, int32_t n) { set_element_int(global_structure(), name, n); }

std::string global_text(const char* name) {
    const char* t = element_text(global_structure(), name);
    // A null from element_text becomes an empty string here, because building a std::string from a
    // null pointer is undefined.
    return t ? t : "";
}

const Value* global_value(const char* name) { return element_value(global_structure(), name); }

void set_error_globals(bool clear) {
    const ErrorState& e = error_state();
    // Clearing does not touch errdos, so its earlier value stays in place while the other four are
    // reset.
    if (clear) {
        set_global_int("errnum", 0);
        set_global_text("errline", nullptr);
        set_global_text("errtop", nullptr);
        set_global_text("errmsg", nullptr);
        return;
    }
    set_global_int("errnum", e.code);
    set_global_int("errdos", e.os_errno);
    // c_str() is never null, so an empty field of the error arrives as empty text, whereas
    // clearing passes a null pointer.
    set_global_text("errline", e.line.c_str());
    set_global_text("errtop", e.position.c_str());
    set_global_text("errmsg", e.message.c_str());
}

}  // namespace kelp
