// What the language server answers about a document: its diagnostics (those of kelp --check, with
// the program's other files known), its symbols (classes and their methods), where the method a
// call runs is defined, what a built-in does, and the built-ins a class offers after "Class:".
// Each answer is the JSON of the protocol's result.
#pragma once

#include <nlohmann/json.hpp>

#include "lsp/positions.h"
#include "lsp/workspace.h"

namespace kelp::lsp {

using json = nlohmann::json;

struct TextPosition {
    long long line = 0;
    long long character = 0;
};

// Diagnostic[]
json diagnostics_of(Workspace& workspace, const SourceDocument& document, Encoding encoding);
// DocumentSymbol[]: each class with its methods as children; methods of the root class on their own.
json document_symbols(const SourceDocument& document, Encoding encoding);
// Location[] (the method a call runs, the class a parent: names, every method a poly: call may
// run), or null.
json definition_at(Workspace& workspace, const SourceDocument& document, TextPosition at, Encoding encoding);
// Hover or null: a built-in's name, argument count and note; a method's header and where it is.
json hover_at(Workspace& workspace, const SourceDocument& document, TextPosition at, Encoding encoding);
// CompletionList: after "Class:", the built-ins of the class and the methods the files give it.
json completion_at(Workspace& workspace, const SourceDocument& document, TextPosition at, Encoding encoding);

}  // namespace kelp::lsp
