// The language server's side of the conversation: each message the editor sends (the body of a
// frame) in, the messages to send back (responses and notifications, as JSON text) out.
//
// Requests before "initialize" get error -32002, requests after "shutdown" -32600; a body that is
// no JSON gets -32700, a message that is no JSON-RPC 2.0 request or notification (or that nests
// its arrays and objects more than 64 deep) -32600, an
// unknown request -32601, a request whose parameters do not fit -32602 (each with id null where
// the message had no usable id). Unknown notifications are passed over, and so are responses (the
// server sends no requests of its own). "exit" ends the conversation: exit status 0 after a
// "shutdown", 1 without one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lsp/features.h"
#include "lsp/workspace.h"

namespace kelp::lsp {

// JSON-RPC and protocol error codes.
enum ErrorCode {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
};

class Conversation {
public:
    std::vector<std::string> receive(std::string_view body);
    // A frame that could not be read: an error response with id null.
    std::vector<std::string> bad_frame(const std::string& problem);

    bool ended() const { return exit_; }
    int exit_status() const { return shutdown_ ? 0 : 1; }

private:
    using Out = std::vector<std::string>;
    void request(const json& id, const std::string& method, const json& params, Out* out);
    void notification(const std::string& method, const json& params, Out* out);
    // The diagnostics of every open document (a change in one may change those of another).
    void publish_all(Out* out);
    const SourceDocument& document_of(const json& params) const;

    Workspace workspace_;
    Encoding encoding_ = Encoding::Utf16;
    bool initialized_ = false;
    bool shutdown_ = false;
    bool exit_ = false;
};

// A message as the JSON text sent on the wire (bytes that are no UTF-8 replaced).
std::string wire_text(const json& message);

}  // namespace kelp::lsp
