#include "interp/builtin_modules.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "interp/module_sources.h"
#include "interp/name_table.h"
#include "interp/line_ref.h"
#include "interp/method_lookup.h"
#include "interp/source_files.h"
#include "interp/source_layout.h"
#include "object/structure.h"
#include "object/text.h"

namespace kelp {

namespace {

// Every method of every module has a slot: the handler of slot N is run_slot<N>, so that a
// plain handler (which is given only the arguments) knows which method it runs.
constexpr int kModuleSlots = 256;

struct Slot {
    std::string_view source;          // the method's entry in the module's source
    Value text{};                     // its text in memory, made at its first call
    uint16_t argc = 0;                // its parameters
};
std::array<Slot, kModuleSlots> g_slots;
int g_used = 0;

// The lines of an entry as a source file's reader keeps them (comments dropped, tabs expanded,
// trailing empty lines dropped).
std::vector<std::string> entry_lines(std::string_view source) {
    std::vector<std::string> raw = split_source_lines(source);
    size_t at = 0;
    SourceEntries entries([&](std::string* line) {
        if (at >= raw.size()) return false;
        *line = raw[at++];
        return true;
    });
    std::vector<std::string> lines;
    entries.next(&lines);
    return lines;
}

Image* text_of_lines(const std::vector<std::string>& lines) {
    if (lines.empty()) return nullptr;
    Image* first = create_object(0, T_TEXT, lines[0].c_str(), nullptr, "Module Text");
    Image* prev = first;
    for (size_t k = 1; prev && k < lines.size(); ++k)
        prev = create_object(0, T_TEXT, lines[k].c_str(), prev, "Module Text");
    return prev ? first : nullptr;
}

// The memory handles of the module texts' first lines (a handle is never given again, so one
// that went stays unmatched).
std::unordered_set<uint32_t> g_module_texts;

// The text is made when the method first runs, so that a program that never calls a module
// leaves its files as they were. It stays in memory (a flush keeps memory-only objects); should
// it have gone all the same, it is made again.
Value* run_slot_method(Slot& slot, Value* const* args) {
    if (!line_image(&slot.text)) {
        Image* text = text_of_lines(entry_lines(slot.source));
        if (!text) return nullptr;
        copy_value(&slot.text, &text->head);
        g_module_texts.insert(text->head.datum());
    }
    MethodTarget t;
    t.kind = MethodKind::Interpreted;
    copy_value(&t.text, &slot.text);
    Value* result = builtin_result();
    call_target(t, args, slot.argc, result);
    return result;
}

template <int N>
Value* run_slot(Value* const* args) {
    return run_slot_method(g_slots[N], args);
}

template <int... N>
constexpr std::array<BuiltinFn, sizeof...(N)> slot_handlers(std::integer_sequence<int, N...>) {
    return {&run_slot<N>...};
}
constexpr std::array<BuiltinFn, kModuleSlots> kSlotHandlers = slot_handlers(std::make_integer_sequence<int, kModuleSlots>{});

// The parameters a method header names: the words after its name, up to a "|" (a "*" before
// a name passes it by reference and is no parameter of its own).
uint16_t parameter_count(const std::string& header) {
    uint16_t n = 0;
    bool in_word = false;
    for (size_t k = header_word_end(header.c_str()); k < header.size() && header[k] != '|'; ++k) {
        char c = header[k];
        bool part = c != ' ' && c != ',' && c != ';' && c != '(' && c != ')' && c != '*';
        if (part && !in_word) ++n;
        in_word = part;
    }
    return n;
}

// Whether a line of a module's source starts an entry (a method or a declaration).
bool header_line(std::string_view line) { return !line.empty() && line[0] != ' ' && line[0] != '\t' && line[0] != '|' && line[0] != '\r'; }

// The table of one module: its methods in slots, its declarations entered as built-in classes.
// Only the entries' first lines are read now; a method's other lines when it first runs. The
// names of the entries live as long as the process (a module is entered again only after its
// marker went with the name tables).
std::vector<BuiltinEntry> module_table(const ModuleSource& m) {
    static std::vector<std::unique_ptr<std::string>> names;
    std::vector<BuiltinEntry> table;
    std::string_view text(reinterpret_cast<const char*>(m.bytes), m.size);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        size_t begin = at;
        at = end + 1;
        if (!header_line(line)) continue;
        // The entry runs to the next line that starts one.
        size_t next = at;
        while (next < text.size()) {
            size_t e = text.find('\n', next);
            if (e == std::string_view::npos) e = text.size();
            if (header_line(text.substr(next, e - next))) break;
            next = e + 1;
        }
        std::string header = source_line(std::string(line));
        EntryNames n = parse_entry_header(header);
        if (n.declaration()) {
            declare_builtin_class(header.c_str());
        } else if (g_used >= kModuleSlots) {
            report_error(10320, error_message(10320), "(the built-in modules have more methods than slots)");
            break;
        } else {
            Slot& slot = g_slots[static_cast<size_t>(g_used)];
            slot.source = text.substr(begin, std::min(next, text.size()) - begin);
            slot.text.clear();
            slot.argc = parameter_count(header);
            names.push_back(std::make_unique<std::string>(n.cls));
            const char* cls = names.back()->c_str();
            names.push_back(std::make_unique<std::string>(n.method));
            table.push_back({cls, names.back()->c_str(), kSlotHandlers[static_cast<size_t>(g_used)], slot.argc});
            ++g_used;
        }
        at = next;
    }
    table.push_back({nullptr, nullptr, nullptr, 0});
    return table;
}

}  // namespace

void enter_builtin_modules() {
    // With no module entered (the first start-up, or the name tables went), every slot is free.
    bool any = false;
    for (const ModuleSource* m = kModuleSources; m->name; ++m) any = any || name_lookup(kModuleMarkerTable, "module", m->name);
    if (!any) g_used = 0;
    for (const ModuleSource* m = kModuleSources; m->name; ++m) {
        // A module whose marker is known is in the tables already (its texts with it).
        std::vector<BuiltinEntry> none{{nullptr, nullptr, nullptr, 0}};
        if (!enter_module(m->name, none.data())) continue;
        std::vector<BuiltinEntry> table = module_table(*m);
        enter_builtin_table(table.data());
    }
}

bool is_module_line(const Image* line) {
    if (g_module_texts.empty() || !line) return false;
    const Image* first = line->first_line ? line->first_line : line;
    return first->head.memlink() && g_module_texts.count(first->head.datum()) > 0;
}

int builtin_module_methods() { return g_used; }

}  // namespace kelp
