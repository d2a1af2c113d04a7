#include "interp/run_diagnostics.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "base/errors.h"
#include "host/diagnostics.h"
#include "interp/class_directory.h"
#include "interp/class_files.h"
#include "interp/line_ref.h"
#include "interp/method_index.h"
#include "interp/source_layout.h"
#include "object/frames.h"
#include "object/text.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "store/record_file_format.h"

namespace kelp {

namespace {

constexpr size_t kHeadBytes = 4096;    // what is read of a file to tell what it is
constexpr size_t kCallersShown = 10;   // callers named in an error's place; the rest are counted

void say(const std::string& text) { host::report("kelp: " + text); }

// The first bytes of a file (at most n).
std::string file_head(const DosName& name, size_t n) {
    OpenFile* f = file_open(name, "rb");
    if (!f) return {};
    uint32_t got = 0;
    const uint8_t* p = file_read_block(f, static_cast<uint32_t>(n), &got);
    std::string head = p ? std::string(reinterpret_cast<const char*>(p), got) : std::string();
    file_close(f);
    return head;
}

bool is_class_file_head(const std::string& head) {
    if (head.size() < kHeaderSize) return false;
    FileHeader h;
    std::memcpy(h.b, head.data(), kHeaderSize);
    return h.magic_ok();
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (a != tail[i]) return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// ---- where a line of a method is in its source ------------------------------------------------

// The lines of a source file that each stored line of its entries came from.
struct SourceMap {
    std::string host;
    int64_t modified_ns = 0;
    struct Entry {
        EntryNames names;
        std::vector<int> numbers;
    };
    std::vector<Entry> entries;
};

// The map of a source file, read again only when the file changed (an error repeated in a loop
// asks for the same file every time).
const SourceMap* source_map(const DosName& source) {
    static SourceMap map;
    FileStatus st = file_status(source);
    if (!st.exists) return nullptr;
    if (map.host == source.host && map.modified_ns == st.modified_ns) return &map;
    map = SourceMap{};
    OpenFile* f = file_open(source, "r");
    if (!f) return nullptr;
    std::vector<std::string> raw;
    std::string line;
    while (file_read_line(f, &line)) raw.push_back(line);
    file_close(f);
    if (!raw.empty() && raw[0].compare(0, 3, "\xEF\xBB\xBF") == 0) raw[0].erase(0, 3);
    size_t next = 0;
    SourceEntries entries([&](std::string* out) {
        if (next >= raw.size()) return false;
        *out = std::move(raw[next++]);
        return true;
    });
    std::vector<std::string> entry;
    std::vector<int> numbers;
    while (entries.next(&entry, &numbers)) map.entries.push_back({parse_entry_header(entry[0]), numbers});
    map.host = source.host;
    map.modified_ns = st.modified_ns;
    return &map;
}

// The source file of a class file: the one read into it in this run, else the source beside it
// ("PROG.KLP" has "PROG.K"), when it is no newer than the class file (else its lines may have
// moved since it was compiled).
bool source_of(uint16_t file, DosName* source) {
    Extent* x = extent_by_number(file);
    if (!x) return false;
    if (ClassDirEntry* e = class_directory_entry_for(x->name)) {
        *source = e->source;
    } else {
        if (!ends_with(x->host, ".klp")) return false;
        std::string host = x->host.substr(0, x->host.size() - 2);
        *source = DosName{dos_form_of(host), host};
    }
    FileStatus s = file_status(*source), c = file_status(DosName{x->name, x->host});
    return s.exists && (!c.exists || s.modified_ns <= c.modified_ns);
}

struct Place {
    uint16_t file = 0;
    std::string header;   // the method's header line
    int number = 0;       // the line within the method (the header is line 0)
};

std::string method_name(const std::string& header) { return std::string(header_first_word(header)); }

// "prog.k:12", or the class file and the line within the method when the source is not at hand.
std::string place_text(const Place& p, const char* what) {
    std::string method = method_name(p.header);
    DosName source;
    if (p.file >= 2 && source_of(p.file, &source)) {
        if (const SourceMap* map = source_map(source)) {
            EntryNames names = parse_entry_header(p.header);
            const SourceMap::Entry* found = nullptr;
            // The last definition is the one the class file keeps.
            for (const SourceMap::Entry& e : map->entries)
                if (e.names.cls == names.cls && e.names.method == names.method) found = &e;
            if (found && p.number >= 0 && static_cast<size_t>(p.number) < found->numbers.size())
                return shown_path(source) + ":" + std::to_string(found->numbers[static_cast<size_t>(p.number)]) + ": " +
                       what + " " + method;
        }
    }
    std::string where = what + std::string(" ") + method + ", line " + std::to_string(p.number) + " of the method";
    if (Extent* x = p.file >= 2 ? extent_by_number(p.file) : nullptr)
        return shown_path(DosName{x->name, x->host}) + ": " + where;
    return where;
}

bool frame_place(Image* frame, Place* p) {
    const Value* v = frame_line(frame);
    if (!v || v->type() != T_TEXT || v->datum() == 0) return false;
    Image* line = line_image(v);
    if (!line) return false;
    Image* first = text_first_line(line);
    p->file = v->memlink() ? 0 : v->file();
    p->header = first ? text_line_of(first) : "";
    p->number = line->head.elem();
    return true;
}

}  // namespace

std::string shown_path(const DosName& name) {
    if (name.host.empty()) return name.dos;
    char buf[PATH_MAX];
    std::string cwd = getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
    if (!cwd.empty() && cwd != "/" && name.host.size() > cwd.size() + 1 && name.host.compare(0, cwd.size(), cwd) == 0 &&
        name.host[cwd.size()] == '/')
        return name.host.substr(cwd.size() + 1);
    return name.host;
}

bool program_files_usable(const ProgramNames& names, const std::string& word) {
    if (names.source_named) {
        FileStatus s = file_status(names.source);
        if (s.exists) {
            if (s.length == 0) {
                say(word + ": the file is empty: it holds no class and no start method");
                return false;
            }
            std::string head = file_head(names.source, kHeadBytes);
            if (is_class_file_head(head)) {
                say(word + ": this is a class file, not source: give it a name that ends in .klp");
                return false;
            }
            if (head.find('\0') != std::string::npos) {
                say(word + ": not Kelp source: the file holds binary data");
                return false;
            }
        }
    }
    FileStatus c = file_status(names.class_file);
    // A class file the source will fill anew (never filled yet) is not looked at.
    if (!c.exists || (names.source_named && c.length <= kEmptyClassFileLength)) return true;
    if (is_class_file_head(file_head(names.class_file, kHeaderSize))) return true;
    std::string shown = shown_path(names.class_file);
    if (names.source_named)
        say(shown + ": not a class file (it lacks a class file's header), so " + word +
            " cannot be compiled into it; move it away and Kelp makes it anew");
    else if (c.length == 0)
        say(word + ": the file is empty: a class file is made by running its source (a .k file)");
    else if (ends_with(word, ".klp"))
        say(word + ": not a class file (it lacks a class file's header)");
    else
        say(word + ": neither Kelp source (a .k file) nor a class file (a .klp file)");
    return false;
}

void report_missing_start(const std::string& word, const std::string& cls) {
    std::vector<std::string> classes, starts;
    method_index_walk(nullptr, [&](const MethodIndexEntry& m) {
        if (m.cls == "class") classes.push_back(m.method);
        else if (m.method == "start") starts.push_back(m.cls + ":start");
        return true;
    });
    std::string text = word + ": the class \"" + fold_case(cls) +
                       "\" has no start method, so nothing ran (a program's class is named after its file)";
    text += "\nkelp: " + word + (classes.empty() ? " holds no classes" : " holds the classes: " + joined(classes));
    text += starts.empty() ? "; no start methods" : "; the start methods: " + joined(starts);
    say(text);
}

void note_byte_order_mark(const DosName& source) {
    static std::set<std::string> noted;
    if (!noted.insert(source.host).second) return;
    say(shown_path(source) + ": skipped the UTF-8 byte-order mark at the start of the file");
}

std::string error_place_text() {
    const ErrorState& e = error_state();
    if (e.header.empty()) return {};
    Place at{e.line_file, e.header, e.line_number};
    std::string text = "\n" + place_text(at, "in");
    // The running frame is the erring method's, unless the error came from a call that made no
    // frame of its own: then the running frame is already its caller's.
    Image* f = current_frame();
    Place own;
    if (f && frame_place(f, &own) && own.file == at.file && own.number == at.number && own.header == at.header)
        f = frame_caller(f);
    size_t shown = 0, more = 0;
    for (int guard = 0; f && guard < 65536; f = frame_caller(f), ++guard) {
        Place p;
        if (!frame_place(f, &p)) continue;
        if (shown < kCallersShown) {
            text += "\n" + place_text(p, "called from");
            ++shown;
        } else {
            ++more;
        }
    }
    if (more > 0) text += "\n... and " + host::counted(more) + " more callers";
    return text;
}

}  // namespace kelp
