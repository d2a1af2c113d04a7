// kelp --lsp: a language server for Kelp source files on standard input and output (the
// protocol's messages, framed by Content-Length headers). It ends at the "exit" notification or
// at the end of its input; the result is the exit status: 0 when "shutdown" was asked first, else 1.
#pragma once

#include <istream>
#include <ostream>

namespace kelp::lsp {

int run_language_server(std::istream& in, std::ostream& out);

}  // namespace kelp::lsp
