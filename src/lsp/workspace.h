// The documents the editor has open and the source files beside them on disk: the files of the
// programs being edited. Open documents are kept as the editor last sent them; a file beside one
// is read from disk and read again when it changes there.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "interp/source_outline.h"

namespace kelp::lsp {

// "file:///home/a%20b/x.k" → "/home/a b/x.k"; "" for a URI that names no local file.
std::string uri_to_path(const std::string& uri);
// The other way round.
std::string path_to_uri(const std::string& path);

struct SourceDocument {
    std::string uri;
    std::string path;                 // "" when the URI names no local file
    std::string text;                 // as the editor sent it
    std::vector<std::string> lines;   // the text's lines
    SourceOutline outline;
    long long version = 0;
};

class Workspace {
public:
    // Opens a document, or replaces its text and version.
    void set(const std::string& uri, std::string text, long long version);
    void close(const std::string& uri);
    const SourceDocument* find(const std::string& uri) const;
    std::vector<const SourceDocument*> open_documents() const;

    // The files of the program of a document: the document first, then the other open documents,
    // then the source files on disk beside any open document that are not open themselves. Each
    // file's path in the set is its URI. `except_first` leaves the document itself out.
    SourceSet program(const SourceDocument& document, bool except_first = false);
    // The lines of a file of the program, open or on disk, by its URI (null when unknown).
    const std::vector<std::string>* lines_of(const std::string& uri) const;

private:
    struct DiskFile {
        std::string uri;
        std::vector<std::string> lines;
        SourceOutline outline;
        std::time_t mtime = 0;
        long long size = -1;
        bool present = false;
    };
    // Reads a file beside an open document again when it changed on disk.
    void refresh(const std::string& path);
    bool is_open_path(const std::string& path) const;

    std::map<std::string, SourceDocument> documents_;   // by URI
    std::map<std::string, DiskFile> disk_;               // by path
};

}  // namespace kelp::lsp
