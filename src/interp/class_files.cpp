#include "interp/class_files.h"

#include <cstdio>
#include <set>

#include "interp/class_directory.h"
#include "base/errors.h"
#include "interp/method_index.h"
#include "interp/method_lookup.h"
#include "interp/operators.h"
#include "interp/run_diagnostics.h"
#include "interp/method_text.h"
#include "persist/flush.h"
#include "base/run_state.h"
#include "interp/source_layout.h"
#include "interp/stack.h"
#include "object/array.h"
#include "object/caches.h"
#include "object/elements.h"
#include "base/memory.h"
#include "lib/string_lib.h"
#include "object/text.h"
#include "object/writing.h"
#include "store/program_files.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "base/ui_port.h"
#include "host/signals.h"

namespace kelp {

namespace {

// Above zero while a MessageWindow lives; at zero show_word stays silent, so a Method:Add outside
// a read or write shows no word.
int g_windows_open = 0;

// The message window of a read or a write, removed again however the work ends.
class MessageWindow {
public:
    explicit MessageWindow(const std::string& text) {
        ++g_windows_open;
        ui().open_message(text.c_str());
    }
    ~MessageWindow() {
        --g_windows_open;
        ui().close_message();
    }
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;
};

// The first word of an entry's header, while a read or a write shows its message window.
void show_word(std::string_view header) {
    if (g_windows_open == 0) return;
    std::string word(header_first_word(header));
    ui().write_message(0, word.c_str());
}

// The value an argument stands for (variables and element references followed).
Value argument(const Value* v) {
    Value out{};
    deref_value(v, &out);
    return out;
}

// The text of a name argument, at most 80 characters, folded to lower case.

Value* current_file_name_result() {
    Extent* x = current_file();
    return x ? result_text(x->name.c_str()) : nullptr;
}

Value* value_result(const Value& v) {
    if (is_null(&v)) return nullptr;
    Value* r = builtin_result();
    *r = v;
    return r;
}

// Frees the storage of a text that an entry no longer names, unless something keeps it: the
// record cache's keep test, or a running method (a program stopped in the debugger while its
// source is read again) executing one of its lines.
void free_replaced_text(const Value& old) {
    if (old.type() != T_TEXT || old.datum() == 0) return;
    Value line0 = old;
    // The index value may carry another element number; the cache lookup, the executing test and
    // the deletion below go by element 0, the first line.
    line0.set_elem(0);
    if (Value* cached = find_record(&line0); cached && keep_entry(cached)) return;
    if (text_executing(&line0)) return;
    if (Image* first = text_object_of(&line0)) delete_text(first);
}

// The current file's number, or 0 when none is current.
uint16_t current_number() {
    Extent* x = current_file();
    return x ? x->number : 0;
}

// The first line of the text a Value names, written to its file when it is new or changed.
Image* written_first_line(const Value* text) {
    if (!text || text->type() != T_TEXT || is_null(text)) return nullptr;
    Image* line = text_object_of(text);
    Image* first = line ? text_first_line(line) : nullptr;
    if (!first) return nullptr;
    write_text(first);
    return first;
}

// Method:Add and Method:Del: the text's whole content is the entry.
Value* edit_method(Value* const* args, StoreMode mode) {
    Value given = argument(args[0]);
    Image* first = written_first_line(&given);
    if (!first || first->head.memlink() || first->head.file() == 0) return nullptr;
    Value text;
    copy_value(&text, &first->head);
    text.set_elem(0);
    std::string header = text_line_of(first);
    if (Extent* x = extent_by_number(text.file()))
        if (ClassDirEntry* e = class_directory_entry_for(x->name)) e->changed = 1;
    CurrentFile scope(text.file());
    store_method_text(text, header, mode);
    // A stored method is in the file from now on, whatever stops the process.
    commit_record_file(text.file());
    return result_true();
}

// Writes one stored entry to a source file: its lines, then an empty line.
void write_entry(OpenFile* f, const Value& text) {
    std::vector<std::string> lines;
    if (!stored_text_lines(text, &lines) || lines.empty()) return;
    show_word(lines[0]);
    for (const std::string& line : lines) file_write_line(f, line.c_str());
    file_write_line(f, "");
}

// Writes the source of a directory entry from its class file: the declaration of the class
// named like the file, its `start`, then every other entry in index order. False when the file
// cannot be opened (error 121).
bool write_source(ClassDirEntry* e) {
    CurrentFile scope(e->file);
    // Opened for appending; class_write has already called file_backup for this path.
    OpenFile* f = file_open(e->source, "a+");
    if (!f) {
        raise_error(121, e->source.dos.c_str());
        return false;
    }
    std::string own = fold_name(e->base);
    // Recognises the two entries the first two walks write, so that the last walk does not write
    // them again. For base "PROG" these are class prog and prog start.
    auto first_of = [](const MethodIndexEntry& m, const std::string& own_class) {
        return (m.cls == "class" && m.method == own_class) || (m.cls == own_class && m.method == "start");
    };
    std::string cls = "class";
    method_index_walk(&cls, [&](const MethodIndexEntry& m) {
        // Values that are not text, such as the word store_method_text enters for an undeclared
        // class, have no lines to write and are passed over here and below.
        if (m.method == own && m.is_text()) write_entry(f, m.value);
        return true;
    });
    method_index_walk(&own, [&](const MethodIndexEntry& m) {
        if (m.method == "start" && m.is_text()) write_entry(f, m.value);
        return true;
    });
    method_index_walk(nullptr, [&](const MethodIndexEntry& m) {
        if (m.is_text() && !first_of(m, own)) write_entry(f, m.value);
        return true;
    });
    file_close(f);
    // Cleared only after the walks; when the open fails the mark stays, and a later Class:Write
    // tries this source again.
    e->changed = 0;
    return true;
}

// Arr:Sort through the array built-ins' own table.
void sort_array(Image* array) {
    for (const BuiltinEntry* b = kArrayBuiltins; b->method; ++b) {
        if (name_equal(b->cls ? b->cls : "", "arr") && name_equal(b->method, "sort")) {
            Value a;
            copy_value(&a, &array->head);
            // The remaining argument slots are null, as for a call with a single argument.
            Value* args[kMaxBuiltinArgs] = {&a};
            b->fn(args);
            return;
        }
    }
}

// Falls back to the unchanged text when either step yields no value.
std::string caps_text(const std::string& s) {
    Value* v = stok(s.c_str());
    Value* c = v ? caps_value(v) : nullptr;
    return c ? text_copy(c) : s;
}

}  // namespace


bool store_method_text(const Value& text, const std::string& header, StoreMode mode) {
    // A blank first line names no method; it counts as success and leaves the index alone.
    if (header.find_first_not_of(' ') == std::string::npos) return true;
    EntryNames names = parse_entry_header(header);
    show_word(header);
    uint16_t file = current_number();
    Value cls = key_word(names.cls), method = key_word(names.method);
    Value old{};
    bool present = method_index_find(names.cls, names.method, &old);
    if (mode == StoreMode::Delete) {
        if (!present || !method_index_remove(cls, method, old)) {
            raise_error(101, header.c_str());
            return false;
        }
    } else if (!present) {
        method_index_insert(cls, method, text);
    } else if (same_text(&old, &text)) {
        // The entry holds this text already.
    } else if (mode == StoreMode::Read || old.type() != T_TEXT) {
        // Reached when reading, and also for Method:Add when the old value is not a text and so
        // has no storage to take the new content.
        if (!method_index_remove(cls, method, old)) {
            raise_error(102, header.c_str());
            return false;
        }
        method_index_insert(cls, method, text);
        // The old storage is freed only once the index names the new text, so no entry points at a
        // deleted one.
        free_replaced_text(old);
    } else {
        // Method:Add keeps the stored text the index names and gives it the new content.
        Image* from = text_object_of(&text);
        Value old0 = old;
        old0.set_elem(0);
        Image* to = text_object_of(&old0);
        if (from && to) move_text(text_first_line(from), text_first_line(to));
    }
    if (file) mark_method(file, names.method.c_str());
    clear_method_locations(file);
    // A method stored for a class without a declaration gets a class entry too: storing prog run
    // with no class prog enters class prog with the word kelp as its value. Method:Arr lists
    // classes from these entries, so the class shows up there.
    if (!names.declaration() && !method_index_find("class", names.cls, nullptr)) {
        Value kelp_word = key_word("kelp");
        method_index_insert(key_word("class"), cls, kelp_word);
    }
    return true;
}

bool read_source_file(const DosName& source) {
    add_class_directory_entry(source, current_file_number());
    OpenFile* f = source.valid() ? file_open(source, "r") : nullptr;
    if (!f) {
        raise_error(103, source.dos.c_str());
        return false;
    }
    // The whole file is taken first: storing writes record files through the one transfer
    // buffer, which would make the line reader load the file again after every entry.
    std::vector<std::string> raw;
    std::string line;
    while (file_read_line(f, &line)) raw.push_back(line);
    file_close(f);
    // A byte-order mark (an editor's mark of UTF-8) is no part of the first header.
    if (!raw.empty() && raw[0].compare(0, 3, "\xEF\xBB\xBF") == 0) {
        raw[0].erase(0, 3);
        note_byte_order_mark(source);
    }

    char message[300];
    std::snprintf(message, sizeof message, "Reading \"%s\"", source.dos.c_str());
    MessageWindow window(message);
    size_t next = 0;
    SourceEntries entries([&](std::string* out) {
        if (next >= raw.size()) return false;
        *out = std::move(raw[next++]);
        return true;
    });
    std::vector<std::string> entry;
    while (entries.next(&entry)) {
        // A run that a signal ends stops reading between entries.
        if (host::exit_signal()) return false;
        if (entry.size() > kMethodLinesMax) {
            raise_error(334, std::to_string(kMethodLinesMax).c_str(), "lines in method",
                        std::string(header_first_word(entry[0])).c_str());
            continue;
        }
        Value text = write_method_text(entry);
        if (!is_null(&text)) store_method_text(text, entry[0], StoreMode::Read);
        memory_check(0);
    }
    flush('r');
    return true;
}

// The source is compiled into a new file beside the class file (which starts as a copy of the
// class file, when there is one, so that the data stored in it stays), and the new file takes
// the class file's name only when the whole source was read into it: no half-made class file
// ever stands newer than its source. A compile that fails (a write that fails, a damaged or
// busy class file, the run ended meanwhile) leaves the class file as it was, or none, and the
// class file is not used in this run.
bool compile_source(const DosName& source) {
    Extent* x = current_file();
    if (!x) return false;
    uint32_t failures = run().storage_failed;
    release_kept_locks(true);
    Replacement r;
    bool ok = begin_replacement(x, &r, ReplaceStart::Copy);
    if (ok) {
        ok = read_source_file(source) && run().storage_failed == failures && !run().exit_requested() &&
             !host::exit_signal();
        if (ok) ok = commit_replacement(&r);
        else abandon_replacement(&r);
    }
    if (!ok) refuse_record_file(x);
    return ok;
}

// The text of a name argument, at most 80 characters, folded to lower case.
std::string given_name(const Value* v) { return fold_case(text_copy(v).substr(0, kClassFileNameMax)); }

ProgramNames program_names(const std::string& name, bool whole) {
    ProgramNames n;
    n.has_dot = name.find('.') != std::string::npos;
    n.source_named = name.size() >= 2 && name[name.size() - 2] == '.' && (name.back() == 'k' || name.back() == 'K');
    auto resolve = [whole](const std::string& given, const char* ext) {
        return whole ? resolve_whole_name(given, ext) : resolve_file_name(given.c_str(), ext);
    };
    if (n.source_named) n.class_file = resolve(name + (name.back() == 'K' ? "LP" : "lp"), nullptr);
    else n.class_file = resolve(name, "klp");
    n.source = resolve(name, "k");
    return n;
}

bool open_program(const std::string& name, int level) {
    if (name.empty()) return false;
    return open_program(program_names(name, false), level);
}

bool open_program(const ProgramNames& names, int level) {
    const DosName& class_file = names.class_file;
    const DosName& source = names.source;
    if (!class_file.valid()) return false;
    if (names.source_named) {
        FileStatus st = file_status(class_file);
        if (st.exists && st.length <= kEmptyClassFileLength) file_delete(class_file);
    }
    FileStatus class_status = file_status(class_file);
    FileStatus source_status = file_status(source);
    if (!names.has_dot && !class_status.exists && !source_status.exists) return false;
    if (add_class_file(level, false, class_file) && source.valid() && !name_equal(class_file.dos.c_str(), source.dos.c_str())) {
        close_program_files_named(source.dos);
        if (source_status.exists &&
            (!class_status.exists || class_status.modified_ns < source_status.modified_ns))
            compile_source(source);
        else
            add_class_directory_entry(source, current_file_number());
    }
    return current_file_number() >= 2;
}

bool load_program_from_command_line(const std::string& word, int level) {
    ProgramNames names = program_names(word, true);
    if (!file_status(names.class_file).exists && !file_status(names.source).exists) {
        raise_error(103, names.source.valid() ? names.source.dos.c_str() : word.c_str());
        return false;
    }
    if (!program_files_usable(names, word)) return false;
    return open_program(names, level);
}

Value* kelp_file(Value* const* args) {
    int level = args[1] ? int_of(args[1]) : 0;
    // A missing, zero or negative level means the current stack level.
    if (level < 1) level = run().stack_level;
    Value name = argument(args[0]);
    if (is_null(&name)) return current_file_name_result();
    // An object stored in a record file selects that file instead of naming a program; nothing is
    // opened, and a number that is no longer open leaves the current file as it was.
    if (name.is_object_type() && !name.memlink() && name.file() != 0) {
        if (extent_by_number(name.file())) {
            run().job().class_file = name.file();
            select_current_file();
        }
        return current_file_name_result();
    }
    open_program(given_name(&name), level);
    return current_file_name_result();
}

Value* class_read(Value* const* args) {
    std::string given = given_name(args[0]);
    DosName source = resolve_file_name(given.c_str(), "k");
    if (!source.valid()) {
        raise_error(103, given.c_str());
        return nullptr;
    }
    // read_source_file has already raised the error, so a null result is enough.
    return read_source_file(source) ? result_true() : nullptr;
}

Value* class_write(Value* const*) {
    ClassDirEntry* first = class_directory();
    while (first && !first->changed) first = first->next;
    if (!first) return nullptr;
    MessageWindow window("WRITE CLASS");
    for (ClassDirEntry* e = first; e; e = e->next)
        if (e->changed) file_backup(e->source);
    for (ClassDirEntry* e = first; e; e = e->next)
        if (e->changed && !write_source(e)) break;
    return result_true();
}

Value* method_add(Value* const* args) { return edit_method(args, StoreMode::Add); }

Value* method_del(Value* const* args) { return edit_method(args, StoreMode::Delete); }

Value* method_arr(Value* const* args) {
    std::string written = args[0] ? text_copy(args[0]) : std::string();
    std::string cls = fold_name(written);
    bool classes = cls.empty() || cls == "class";
    if (classes) cls = "class";
    Image* array = new_array();
    if (!array) return nullptr;
    // Class names fill the array from element 1; method names start at 2, leaving element 1 for
    // the title.
    int32_t index = classes ? 1 : 2;
    std::set<uint16_t> visited;
    for (ClassDirEntry* e = class_directory(); e; e = e->next) {
        // Several sources may have been read into one class file. Two entries with file 3 walk its
        // index once, so names are not listed twice; numbers no longer open are skipped.
        if (!visited.insert(e->file).second || !extent_by_number(e->file)) continue;
        CurrentFile scope(e->file);
        method_index_walk(&cls, [&](const MethodIndexEntry& m) {
            Element* slot = array_element(array, index++);
            if (!slot) return false;
            if (Value* w = stok(caps_text(m.method).c_str())) copy_value(&slot->value, w);
            return true;
        });
    }
    sort_array(array);
    // The title is set after the sort, so its text takes no part in the ordering.
    if (!classes)
        if (Element* title = array_element(array, 1))
            if (Value* t = stok(caps_text("Class " + written).c_str())) copy_value(&title->value, t);
    Value* r = builtin_result();
    copy_value(r, &array->head);
    return r;
}

Value* method_find(Value* const* args) {
    std::string cls, method;
    Value first = argument(args[0]), second = argument(args[1]);
    // Without a second argument the first must be an object whose classat and wordat elements
    // supply the names.
    if (is_null(&second)) {
        if (!is_object(&first)) return nullptr;
        // Each element text is copied at once: the next one may reuse its buffer.
        if (const char* c = element_text(&first, "classat")) cls = c;
        if (const char* m = element_text(&first, "wordat")) method = m;
    } else {
        cls = text_copy(&first);
        method = text_copy(&second);
    }
    cls = fold_name(cls);
    method = fold_name(method);
    if (cls.empty()) cls = "kelp";
    MethodTarget target = find_method(cls.c_str(), method.c_str());
    // Other kinds of method have no stored text to return, so they give null just like a name that
    // is not found.
    if (target.kind != MethodKind::Interpreted || target.text.type() != T_TEXT) return nullptr;
    return value_result(target.text);
}

const BuiltinEntry kClassFileBuiltins[] = {
    {"kelp", "file", kelp_file, 2},
    {"class", "read", class_read, 1},
    {"class", "write", class_write, 0},
    {"method", "add", method_add, 1},
    {"method", "arr", method_arr, 1},
    {"method", "del", method_del, 1},
    {"method", "find", method_find, 2},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
