// Global variables until the global variables structure holds them.
#include "interp/globals.h"

#include <map>

#include "object/value.h"

namespace kelp {

namespace {
struct Global {
    bool is_int = false;
    int32_t n = 0;
    std::string text;
};
std::map<std::string, Global>& table() {
    static std::map<std::string, Global> t;
    return t;
}
std::string lower(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}
}  // namespace

void set_global_text(const char* name, const char* text) { table()[lower(name)] = Global{false, 0, text ? text : ""}; }
void set_global_int(const char* name, int32_t n) { table()[lower(name)] = Global{true, n, {}}; }

std::string global_text(const char* name) {
    auto it = table().find(lower(name));
    if (it == table().end()) return {};
    if (it->second.is_int) return it->second.n ? std::to_string(it->second.n) : std::string();
    return it->second.text;
}

const Value* global_value(const char* name) {
    static Value v;
    auto it = table().find(lower(name));
    if (it == table().end()) return nullptr;
    if (it->second.is_int) return itok(&v, it->second.n);
    if (it->second.text.empty()) return nullptr;
    return stoklong_plain(it->second.text.c_str(), &v) ? &v : nullptr;
}

void clear_globals() { table().clear(); }

}  // namespace kelp
