/*
 * Answers JSON-RPC messages one body at a time. receive checks the nesting, parses, checks the
 * envelope and hands the message to request or notification by whether it has an id; both append
 * finished JSON texts to one list, which goes back to the caller in order. The parameter helpers
 * throw BadParams, which receive turns into an error reply for a request and drops for a
 * notification. Work on documents is done only between initialize and shutdown, and the encoding
 * chosen at initialize governs the positions of later requests and edits.
 */
#include "lsp/protocol.h"

#include <algorithm>
#include <stdexcept>

namespace kelp::lsp {

namespace {

// A request's parameters that do not fit what the method needs.
struct BadParams : std::runtime_error {
    using std::runtime_error::runtime_error;
};

json response(const json& id, json result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}; }

json error_response(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json notification_message(const char* method, json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// A member of an object, of the type wanted; BadParams when it is missing or of another type.
const json& member(const json& object, const char* name, json::value_t type) {
    if (!object.is_object()) throw BadParams(std::string("the parameters holding ") + name + " are not an object");
    auto it = object.find(name);
    // The parser stores a non-negative whole number as unsigned and a negative one as signed, so a
    // wanted integer has to accept both types; a fraction such as 1.5 fits neither.
    bool fits = it != object.end() && (it->type() == type || (type == json::value_t::number_integer &&
                                                               it->type() == json::value_t::number_unsigned));
    if (!fits) throw BadParams(std::string(name) + " is missing or not of its type");
    return *it;
}

const std::string& string_member(const json& object, const char* name) {
    // The reference points into the message's own JSON, so it holds only as long as the params do.
    return member(object, name, json::value_t::string).get_ref<const std::string&>();
}

long long integer_member(const json& object, const char* name) {
    const json& v = member(object, name, json::value_t::number_integer);
    // Only unsigned values need the bound: 2^53 fits a long long, while a much larger one could
    // overflow the conversion below. Negative numbers pass through, and offset_of takes them as 0.
    if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(1LL << 53))
        throw BadParams(std::string(name) + " is out of range");
    return v.get<long long>();
}

TextPosition position_of(const json& params) {
    const json& p = member(params, "position", json::value_t::object);
    return {integer_member(p, "line"), integer_member(p, "character")};
}

// Walks down from the capabilities to positionEncodings. A step that is missing or of another type
// means no, rather than BadParams, so an editor that says nothing about encodings gets UTF-16.
bool wants_utf8(const json& params) {
    auto general = params.find("capabilities");
    if (general == params.end() || !general->is_object()) return false;
    auto g = general->find("general");
    if (g == general->end() || !g->is_object()) return false;
    auto encodings = g->find("positionEncodings");
    if (encodings == g->end() || !encodings->is_array()) return false;
    for (const json& e : *encodings)
        if (e.is_string() && e.get_ref<const std::string&>() == "utf-8") return true;
    return false;
}

// The offset in `text` of an editor position (lines ended by LF, CR or CR LF).
size_t offset_of(const std::string& text, TextPosition at, Encoding encoding) {
    size_t start = 0;
    // A negative line runs no step and so means the first line; a line past the last gives the end
    // of the text.
    for (long long line = 0; line < at.line; ++line) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) return text.size();
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    size_t end = text.find_first_of("\r\n", start);
    std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    // The character is held to 0..2^30 so that it fits an int. byte_at_units stops at the line's
    // length, so a character too far right gives the offset just before the line end.
    return start + byte_at_units(line, static_cast<int>(std::min<long long>(std::max(at.character, 0LL), 1 << 30)),
                                 encoding);
}

// How deeply a JSON text nests its arrays and objects (strings passed over). The JSON library
// copies and frees values recursively: a message nested more deeply than any request needs is
// refused before it is parsed.
size_t nesting_depth(std::string_view text) {
    // The text may be no JSON at all, so closers are not matched with their openers, and one too
    // many does not take depth below 0. [{"a":"[["}] gives 2, as the brackets in the string do not
    // count.
    size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

constexpr size_t kMaxNesting = 64;

}  // namespace

// Indent -1 puts the whole text on one line. With the library's strict handler dump would throw on
// a string that is not valid UTF-8.
std::string wire_text(const json& message) { return message.dump(-1, ' ', false, json::error_handler_t::replace); }

std::vector<std::string> Conversation::bad_frame(const std::string& problem) {
    return {wire_text(error_response(nullptr, kParseError, "unreadable message: " + problem))};
}

std::vector<std::string> Conversation::receive(std::string_view body) {
    Out out;
    // This has to come before the parse; the scan itself does not recurse. The id is not known
    // yet, so the error carries null.
    if (nesting_depth(body) > kMaxNesting) {
        out.push_back(wire_text(error_response(nullptr, kInvalidRequest,
                                               "the message nests more than " + std::to_string(kMaxNesting) + " levels")));
        return out;
    }
    // The last argument turns exceptions off: text that is not JSON comes back as a discarded
    // value.
    json message = json::parse(body.begin(), body.end(), nullptr, false);
    if (message.is_discarded()) {
        out.push_back(wire_text(error_response(nullptr, kParseError, "the message is not JSON")));
        return out;
    }
    if (!message.is_object()) {
        out.push_back(wire_text(error_response(nullptr, kInvalidRequest, "the message is not a JSON-RPC object")));
        return out;
    }
    auto id_it = message.find("id");
    bool has_id = id_it != message.end();
    json id = has_id ? *id_it : json(nullptr);
    // An id that is null, a fraction or an object is not usable, and the message is refused below
    // with id null. A message without an id is a notification.
    bool good_id = !has_id || id.is_string() || id.is_number_integer();
    auto version = message.find("jsonrpc");
    auto method = message.find("method");
    if (method == message.end() && has_id && (message.contains("result") || message.contains("error")))
        return out;   // a response: the server asks nothing, so there is nothing to match it with
    // A notification that fails this check is answered too, with id null.
    if (!good_id || version == message.end() || *version != "2.0" || method == message.end() || !method->is_string()) {
        out.push_back(wire_text(error_response(good_id ? id : json(nullptr), kInvalidRequest,
                                               "not a JSON-RPC 2.0 request or notification")));
        return out;
    }
    // Parameters left out, or given as null (as some editors send "exit"), are none.
    json params = message.value("params", json::object());
    if (params.is_null()) params = json::object();
    if (!params.is_object() && !params.is_array()) {
        if (has_id) out.push_back(wire_text(error_response(id, kInvalidRequest, "params must be an object or an array")));
        return out;
    }
    const std::string& name = method->get_ref<const std::string&>();
    // BadParams is itself a std::exception, so its handler must stand first, or bad parameters
    // would be told as an internal error. A notification has no id to answer, so its failure ends
    // here without a reply and the conversation goes on.
    try {
        if (has_id) request(id, name, params, &out);
        else notification(name, params, &out);
    } catch (const BadParams& e) {
        if (has_id) out.push_back(wire_text(error_response(id, kInvalidParams, e.what())));
    } catch (const std::exception& e) {
        if (has_id) out.push_back(wire_text(error_response(id, kInternalError, e.what())));
    }
    return out;
}

// The reference is to the workspace's own entry and ends when that document is closed. A document
// that is not open counts as bad parameters, so callers need no null check.
const SourceDocument& Conversation::document_of(const json& params) const {
    const json& text_document = member(params, "textDocument", json::value_t::object);
    const std::string& uri = string_member(text_document, "uri");
    const SourceDocument* d = workspace_.find(uri);
    if (!d) throw BadParams("the document " + uri + " is not open");
    return *d;
}

void Conversation::request(const json& id, const std::string& method, const json& params, Out* out) {
    auto reply = [&](json result) { out->push_back(wire_text(response(id, std::move(result)))); };
    if (method == "initialize") {
        if (initialized_) {
            out->push_back(wire_text(error_response(id, kInvalidRequest, "initialize was already asked")));
            return;
        }
        initialized_ = true;
        // The choice is kept for the whole conversation and told to the editor in positionEncoding
        // below. Both sides must count alike, or positions on lines with characters beyond ASCII
        // go wrong.
        encoding_ = params.is_object() && wants_utf8(params) ? Encoding::Utf8 : Encoding::Utf16;
        json capabilities = {
            {"positionEncoding", encoding_ == Encoding::Utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
            {"documentSymbolProvider", true},
            {"definitionProvider", true},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {":"}}}},
        };
        reply({{"capabilities", capabilities}, {"serverInfo", {{"name", "kelp"}, {"version", KELP_VERSION}}}});
        return;
    }
    // This check stands after initialize, the one request allowed before it. As shutdown has to
    // get past it, shutdown_ implies initialized_.
    if (!initialized_) {
        out->push_back(wire_text(error_response(id, kServerNotInitialized, "the server is not initialized yet")));
        return;
    }
    if (shutdown_) {
        out->push_back(wire_text(error_response(id, kInvalidRequest, "the server was shut down")));
        return;
    }
    if (method == "shutdown") {
        // Only the flag changes here; the conversation goes on until the exit notification, and
        // its exit status is now 0.
        shutdown_ = true;
        reply(nullptr);
    } else if (method == "textDocument/documentSymbol") {
        // The result is worked out before reply writes anything, so a BadParams thrown here leaves
        // only the error reply in out.
        reply(document_symbols(document_of(params), encoding_));
    } else if (method == "textDocument/definition") {
        reply(definition_at(workspace_, document_of(params), position_of(params), encoding_));
    } else if (method == "textDocument/hover") {
        reply(hover_at(workspace_, document_of(params), position_of(params), encoding_));
    } else if (method == "textDocument/completion") {
        reply(completion_at(workspace_, document_of(params), position_of(params), encoding_));
    } else {
        out->push_back(wire_text(error_response(id, kMethodNotFound, "no method " + method)));
    }
}

void Conversation::notification(const std::string& method, const json& params, Out* out) {
    if (method == "exit") {
        // exit is heeded in every state, so it stands before the check that drops other
        // notifications.
        exit_ = true;
        return;
    }
    if (!initialized_ || shutdown_) return;   // notifications then are dropped
    if (method == "textDocument/didOpen") {
        const json& d = member(params, "textDocument", json::value_t::object);
        // The three members are read before set runs, so a message lacking one leaves the
        // workspace as it was.
        workspace_.set(string_member(d, "uri"), string_member(d, "text"), integer_member(d, "version"));
        publish_all(out);
    } else if (method == "textDocument/didChange") {
        const SourceDocument& d = document_of(params);
        // The edits are made on a copy, stored only once all changes and the version have been
        // read; a bad one among them leaves the document unchanged.
        std::string text = d.text;
        const json& changes = member(params, "contentChanges", json::value_t::array);
        // Changes apply in order, each to the text the ones before it left, so the offsets are
        // worked out anew for each.
        for (const json& change : changes) {
            const std::string& replacement = string_member(change, "text");
            auto range = change.find("range");
            if (range == change.end()) {
                text = replacement;
                continue;
            }
            // A change of a range (the server asks for whole texts, but takes these too).
            const json& start = member(*range, "start", json::value_t::object);
            const json& end = member(*range, "end", json::value_t::object);
            size_t a = offset_of(text, {integer_member(start, "line"), integer_member(start, "character")}, encoding_);
            size_t b = offset_of(text, {integer_member(end, "line"), integer_member(end, "character")}, encoding_);
            if (b < a) std::swap(a, b);
            text.replace(a, b - a, replacement);
        }
        long long version = integer_member(member(params, "textDocument", json::value_t::object), "version");
        workspace_.set(d.uri, std::move(text), version);
        publish_all(out);
    } else if (method == "textDocument/didClose") {
        const SourceDocument& d = document_of(params);
        // The URI is copied because close destroys the document that d refers to.
        std::string uri = d.uri;
        workspace_.close(uri);
        // publish_all covers open documents only, so the closed one needs its own empty list for
        // the editor to take its marks away.
        out->push_back(wire_text(notification_message("textDocument/publishDiagnostics",
                                                      {{"uri", uri}, {"diagnostics", json::array()}})));
        publish_all(out);
    } else if (method == "textDocument/didSave") {
        // Called for its check alone: a save of a document that is not open throws here and
        // publishes nothing.
        document_of(params);
        publish_all(out);   // the files beside may have changed too
    }
}

void Conversation::publish_all(Out* out) {
    // A document gets its message even when its list is empty, since the editor keeps the old
    // diagnostics until new ones replace them.
    for (const SourceDocument* d : workspace_.open_documents())
        out->push_back(wire_text(notification_message(
            "textDocument/publishDiagnostics",
            {{"uri", d->uri}, {"version", d->version}, {"diagnostics", diagnostics_of(workspace_, *d, encoding_)}})));
}

}  // namespace kelp::lsp
