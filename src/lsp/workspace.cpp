/*
 * Keeps the open documents and a cache of the disk files beside them, and joins both into the set
 * of files that make up a program. set derives path, lines and outline from the text; program
 * refreshes the cached files it needs, and lines_of then looks in both maps without reading the
 * disk. The maps keep their entries in place, so a document's address holds until it is closed.
 */
#include "lsp/workspace.h"

#include <sys/stat.h>

#include <set>

#include "interp/source_files.h"

namespace kelp::lsp {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string uri_to_path(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string rest = uri.substr(scheme.size());
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return {};   // a file on another host
    // The cut comes before the decoding, so an escaped %23 stays in the path as #.
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int hi = 0, lo = 0;
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hex_value(rest[i + 1])) >= 0 &&
            (lo = hex_value(rest[i + 2])) >= 0) {
            // %20 gives 2 * 16 + 0 = 32, a space; a % without two hex digits after it is kept as
            // it is.
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    // A NUL byte, from %00, would cut the path short where refresh hands it to stat as a C string.
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

std::string path_to_uri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // As unsigned char, bytes from 0x80 up keep c >> 4 within 0..15. A % is escaped as %25, so
    // uri_to_path gives the same path back.
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void Workspace::set(const std::string& uri, std::string text, long long version) {
    SourceDocument& d = documents_[uri];
    d.uri = uri;
    d.path = uri_to_path(uri);
    // The text is moved in first; the lines and the outline are then made from the stored copy.
    d.text = std::move(text);
    d.lines = split_source_lines(d.text);
    d.outline = outline_source(d.lines);
    d.version = version;
}

void Workspace::close(const std::string& uri) { documents_.erase(uri); }

const SourceDocument* Workspace::find(const std::string& uri) const {
    auto it = documents_.find(uri);
    return it == documents_.end() ? nullptr : &it->second;
}

std::vector<const SourceDocument*> Workspace::open_documents() const {
    std::vector<const SourceDocument*> out;
    for (const auto& [uri, d] : documents_) out.push_back(&d);
    return out;
}

// Compares paths, not URIs, since an editor may escape characters that path_to_uri leaves plain.
bool Workspace::is_open_path(const std::string& path) const {
    for (const auto& [uri, d] : documents_)
        if (d.path == path) return true;
    return false;
}

void Workspace::refresh(const std::string& path) {
    DiskFile& f = disk_[path];
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        // The entry stays, marked absent, so a file that comes back is read again even with the
        // same time and size.
        f.present = false;
        return;
    }
    if (f.present && f.mtime == st.st_mtime && f.size == static_cast<long long>(st.st_size)) return;
    f.uri = path_to_uri(path);
    f.present = read_source_file(path, &f.lines);
    f.outline = f.present ? outline_source(f.lines) : SourceOutline{};
    // These values are from before the read, so a write in between can still show as a change next
    // time.
    f.mtime = st.st_mtime;
    f.size = static_cast<long long>(st.st_size);
}

SourceSet Workspace::program(const SourceDocument& document, bool except_first) {
    SourceSet set;
    if (!except_first) set.add(&document.uri, &document.outline);
    for (const auto& [uri, d] : documents_)
        if (&d != &document) set.add(&d.uri, &d.outline);
    // The files beside the open documents, each once.
    std::set<std::string> seen;
    for (const auto& [uri, d] : documents_) {
        if (d.path.empty()) continue;
        for (const std::string& path : sources_beside(d.path)) {
            // Two open documents may have the same files beside them, so seen lets each path
            // through once. An open file's disk copy is passed over, also when except_first leaves
            // that document out.
            if (!seen.insert(path).second || is_open_path(path)) continue;
            refresh(path);
            const DiskFile& f = disk_[path];
            if (f.present) set.add(&f.uri, &f.outline);
        }
    }
    return set;
}

// The editor's text wins over the disk; a disk file is found only after a program call has read
// it.
const std::vector<std::string>* Workspace::lines_of(const std::string& uri) const {
    if (const SourceDocument* d = find(uri)) return &d->lines;
    for (const auto& [path, f] : disk_)
        if (f.present && f.uri == uri) return &f.lines;
    return nullptr;
}

}  // namespace kelp::lsp
