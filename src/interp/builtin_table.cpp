// The built-in table.
#include "interp/builtin_table.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "interp/builtin_modules.h"
#include "interp/events.h"
#include "interp/method_lookup.h"
#include "interp/name_table.h"
#include "interp/stack.h"
#include "interp/statements.h"
#include "interp/text_eval.h"
#include "interp/tracing.h"
#include "object/structure.h"
#include "object/value_access.h"
#include "interp/class_files.h"
#include "lib/conversions.h"
#include "lib/datetime.h"
#include "lib/ini.h"
#include "interp/system_builtins.h"
#include "object/array.h"
#include "object/global_variables.h"
#include "lib/number_lib.h"
#include "interp/object_builtins.h"
#include "lib/string_lib.h"
#include "lib/text_builtins.h"
#include "lib/word_builtins.h"
#include "lib/db_builtins.h"
#include "lib/file_builtins.h"
#include "lib/file_map_builtins.h"
#include "lib/print_devices.h"
#include "persist/flush.h"
#include "persist/pack.h"
#include "persist/rules.h"

namespace kelp {

const BuiltinEntry* const kBuiltinTables[] = {
    kKeywordBuiltins,      // the control keywords and New
    kRunBuiltins,          // Kelp:Do
    kSystemBuiltins,       // Kelp:Exit, Info, Status, StatusClear
    kStackBuiltins,        // Kelp:StackTop, StackLevel, StackVars, WinTop
    kEventBuiltins,        // Event:Add, Del, Do
    kTraceBuiltins,        // Trace:On, Off, Add, Del, Do, End
    kGlobalBuiltins,       // Kelp:Global, Mem:Ptr
    kObjectBuiltins,       // Kelp:Dup, Del, Lock, Unlock, Write, Move
    kFlushBuiltins,        // Kelp:Flush
    kIniBuiltins,          // Kelp:Ini
    kConversionBuiltins,   // Kelp:Print, Say, Show, Sound; Num:Str; To:Ascii, Char, Num, Str
    kDateTimeBuiltins,     // Date:*, Time:*, To:Date, To:Time
    kStringBuiltins,       // Str:*, To:Caps, Lcs, Ucs
    kNumberBuiltins,       // Num:*, To:Int
    kWordBuiltins,         // Word:* and Class:At, AtPut, In
    kTextBuiltins,         // Text:*
    kArrayBuiltins,        // Arr:*
    kFileBuiltins,         // File:*
    kFileMapBuiltins,      // File:Map
    kPrintBuiltins,        // Str:Print, Char:Print
    kDbBuiltins,           // Db:*
    kClassFileBuiltins,    // Kelp:File, Class:Read, Write, Method:*
    kRuleBuiltins,         // Rule:*, Key:*, Struct:Find, Next, Prev
    kPackBuiltins,         // Kelp:Pack, Rebuild
    nullptr,
};

const char* const kBuiltinClasses[] = {
    "class:rule obj att prob val ptr str fnd klen type",
    "class:win title parent:winpos parent:wininp text type level magic flrco attr msg",
    "class:winpos row col len wid rowoff coloff currow curcol curline mouserow mousecol",
    "class:wininp inprow inpcol inpwid inplen inpaft inpafter inpbefore inpfield inpflags prefix copy save restore "
    "before after idle",
    nullptr,
};

namespace {

// The tables of the layers above, in the order they were added.
std::vector<const BuiltinEntry*>& added_tables() {
    static std::vector<const BuiltinEntry*> tables;
    return tables;
}

}  // namespace

void add_builtin_table(const BuiltinEntry* table) {
    std::vector<const BuiltinEntry*>& t = added_tables();
    if (table && std::find(t.begin(), t.end(), table) == t.end()) t.push_back(table);
}

void enter_builtin_table(const BuiltinEntry* table) {
    if (!table) return;
    for (const BuiltinEntry* e = table; e->method; ++e) {
        NameValue v;
        v.fn = e->fn;
        name_enter(kBuiltinTable, e->cls ? e->cls : "", e->method, v, e->argc);
    }
}

bool enter_module(const char* name, const BuiltinEntry* table) {
    if (name_lookup(kModuleMarkerTable, "module", name)) return false;
    name_enter(kModuleMarkerTable, "module", name, NameValue{});
    enter_builtin_table(table);
    return true;
}

void declare_builtin_class(const char* declaration) {
    if (!declaration) return;
    char cls[80], name[80];
    if (!header_names(declaration, cls, sizeof cls, name, sizeof name) || std::strcmp(cls, "class") != 0) return;
    Image* text = create_object(0, T_TEXT, declaration, nullptr, "Class Decl");
    if (!text) return;
    NameValue v;
    copy_value(&v.v, &text->head);
    name_enter(kClassTable, "class", name, v);
}

void enter_name_tables() {
    // The built-in modules first: the first entry of a name wins in name table 0.
    enter_builtin_modules();
    for (const char* const* d = kBuiltinClasses; *d; ++d) declare_builtin_class(*d);
    for (const BuiltinEntry* const* t = kBuiltinTables; *t; ++t) enter_builtin_table(*t);
    for (const BuiltinEntry* t : added_tables()) enter_builtin_table(t);
}

}  // namespace kelp
