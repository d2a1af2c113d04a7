// The language server's conversation in process: positions between the editor's units and the
// checker's columns, URIs, and the replies to messages (the real binary's exchange is in
// tests/lsp/lsp_exchange_test.py).
#include "lsp/protocol.h"

#include <gtest/gtest.h>

namespace kelp::lsp {
namespace {

TEST(LspPositions, UnitsBytesAndColumns) {
    // A tab (8 columns), an accent (2 bytes, 1 UTF-16 unit), an emoji (4 bytes, 2 units), a byte
    // that is no UTF-8 (1 unit).
    std::string raw = "\tx\xc3\xa9\xf0\x9f\x98\x80\xffy";
    EXPECT_EQ(units_before(raw, raw.size(), Encoding::Utf16), 7);
    EXPECT_EQ(units_before(raw, raw.size(), Encoding::Utf8), 10);
    EXPECT_EQ(byte_at_units(raw, 3, Encoding::Utf16), 4u);   // after the accent
    EXPECT_EQ(byte_at_units(raw, 4, Encoding::Utf16), 8u);   // inside the pair: after it
    EXPECT_EQ(byte_at_units(raw, 99, Encoding::Utf16), raw.size());
    EXPECT_EQ(column_of_byte(raw, 1), 8);
    EXPECT_EQ(byte_of_column(raw, 5), 0u);   // inside the tab
    EXPECT_EQ(byte_of_column(raw, 8), 1u);
    EXPECT_EQ(byte_of_column(raw, 99), raw.size());
}

TEST(LspPositions, Uris) {
    EXPECT_EQ(uri_to_path("file:///home/a%20b/x%3A.k"), "/home/a b/x:.k");
    EXPECT_EQ(uri_to_path("file://localhost/tmp/x.k"), "/tmp/x.k");
    EXPECT_EQ(uri_to_path("file://server/share/x.k"), "");
    EXPECT_EQ(uri_to_path("untitled:Untitled-1"), "");
    EXPECT_EQ(uri_to_path("file:///x%00y"), "");
    EXPECT_EQ(uri_to_path("file:///bad%zz"), "/bad%zz");
    EXPECT_EQ(path_to_uri("/home/a b/x:é.k"), "file:///home/a%20b/x%3A%C3%A9.k");
    EXPECT_EQ(uri_to_path(path_to_uri("/a b/%c.k")), "/a b/%c.k");
}

class LspConversation : public ::testing::Test {
protected:
    // The replies to one message, parsed.
    std::vector<json> send(const json& message) {
        std::vector<json> out;
        for (const std::string& reply : conversation_.receive(message.dump())) out.push_back(json::parse(reply));
        return out;
    }
    json ask(const char* method, json params) {
        std::vector<json> replies = send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}});
        for (const json& r : replies)
            if (r.contains("id") && r["id"] == id_) return r;
        return nullptr;
    }
    std::vector<json> tell(const char* method, json params) {
        return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    void open(const std::string& uri, const std::string& text) {
        tell("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "kelp"}, {"version", 1}, {"text", text}}}});
    }
    json at(const std::string& uri, int line, int character) {
        return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
    }
    Conversation conversation_;
    int id_ = 0;
};

TEST_F(LspConversation, DiagnosticsFollowTheOpenDocuments) {
    ask("initialize", json::object());
    // b.k's parent is declared in a.k, which is opened later: b's diagnostic goes then.
    tell("textDocument/didOpen",
         {{"textDocument", {{"uri", "untitled:b"}, {"languageId", "kelp"}, {"version", 3}, {"text", "class:b parent:a\r\n"}}}});
    std::vector<json> published = tell(
        "textDocument/didOpen",
        {{"textDocument", {{"uri", "untitled:a"}, {"languageId", "kelp"}, {"version", 1}, {"text", "class:a\n"}}}});
    ASSERT_EQ(published.size(), 2u);
    for (const json& p : published) {
        EXPECT_EQ(p["method"], "textDocument/publishDiagnostics");
        EXPECT_EQ(p["params"]["diagnostics"], json::array()) << p.dump();
    }
    // A change of a range (the server asks for whole texts, but takes these too).
    published = tell("textDocument/didChange",
                     {{"textDocument", {{"uri", "untitled:a"}, {"version", 2}}},
                      {"contentChanges", {{{"range", {{"start", {{"line", 0}, {"character", 6}}},
                                                      {"end", {{"line", 0}, {"character", 7}}}}},
                                           {"text", "z"}}}}});
    ASSERT_EQ(published.size(), 2u);
    json b = published[0]["params"]["uri"] == "untitled:b" ? published[0] : published[1];
    ASSERT_EQ(b["params"]["diagnostics"].size(), 1u) << b.dump();
    EXPECT_EQ(b["params"]["diagnostics"][0]["code"], 708);
    EXPECT_EQ(b["params"]["diagnostics"][0]["range"]["start"]["character"], 8);
    // Closing a document clears its diagnostics.
    published = tell("textDocument/didClose", {{"textDocument", {{"uri", "untitled:b"}}}});
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(published[0]["params"]["uri"], "untitled:b");
    EXPECT_EQ(published[0]["params"]["diagnostics"], json::array());
}

TEST_F(LspConversation, HoverDefinitionAndCompletionAtTheirTokens) {
    ask("initialize", json::object());
    const std::string uri = "untitled:p";
    open(uri, "p:start\n  x = {Str:Len(y)} + poly:go(z) | Str:In\n  If x\np:go\nq:go\n  Str:\n");
    // Inside a brace group; a keyword; a comment is no code.
    json hover = ask("textDocument/hover", at(uri, 1, 9))["result"];
    EXPECT_NE(hover["contents"]["value"].get<std::string>().find("Str:Len"), std::string::npos) << hover.dump();
    hover = ask("textDocument/hover", at(uri, 2, 3))["result"];
    EXPECT_NE(hover["contents"]["value"].get<std::string>().find("keyword"), std::string::npos) << hover.dump();
    EXPECT_TRUE(ask("textDocument/hover", at(uri, 1, 37))["result"].is_null());
    // A poly: call may run every method of that name.
    json places = ask("textDocument/definition", at(uri, 1, 25))["result"];
    ASSERT_EQ(places.size(), 2u) << places.dump();
    EXPECT_EQ(places[0]["range"]["start"]["line"], 3);
    EXPECT_EQ(places[1]["range"]["start"]["line"], 4);
    // Completion right after "Str:", not after a space or in a comment.
    json items = ask("textDocument/completion", at(uri, 5, 6))["result"]["items"];
    EXPECT_GT(items.size(), 10u);
    EXPECT_TRUE(ask("textDocument/completion", at(uri, 1, 38))["result"]["items"].empty());
    EXPECT_TRUE(ask("textDocument/completion", at(uri, 2, 4))["result"]["items"].empty());
    // Symbols: the root class has none here; p and q with their methods.
    json symbols = ask("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0]["name"], "p");
    EXPECT_EQ(symbols[0]["children"].size(), 2u);
}

TEST_F(LspConversation, ErrorsForWhatCannotBeAnswered) {
    auto code_of = [](const json& reply) { return reply.contains("error") ? reply["error"]["code"].get<int>() : 0; };
    EXPECT_EQ(code_of(ask("shutdown", nullptr)), kServerNotInitialized);
    ask("initialize", json::object());
    EXPECT_EQ(code_of(ask("textDocument/hover", {{"textDocument", {{"uri", 1}}}})), kInvalidParams);
    EXPECT_EQ(code_of(ask("textDocument/hover", json::array())), kInvalidParams);
    open("untitled:x", "x:start\n");
    json huge = at("untitled:x", 0, 0);
    huge["position"]["line"] = 18446744073709551615ull;
    EXPECT_EQ(code_of(ask("textDocument/hover", huge)), kInvalidParams);
    EXPECT_EQ(code_of(ask("textDocument/completion", at("untitled:x", 0, -5))), 0);
    auto replies = conversation_.receive("{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"shutdown\"}");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(code_of(json::parse(replies[0])), kInvalidRequest);
    // Nesting deeper than any request needs is refused before it is parsed (the JSON library
    // copies and frees values recursively); brackets in strings do not count.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    replies = conversation_.receive(deep);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(code_of(json::parse(replies[0])), kInvalidRequest);
    EXPECT_EQ(code_of(ask("textDocument/hover", {{"textDocument", {{"uri", std::string(1000, '[') + "\\\"{"}}}})),
              kInvalidParams);
    // A response from the editor is passed over.
    EXPECT_TRUE(conversation_.receive("{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":null}").empty());
    // Text from a file on disk in the program's code page still goes out as JSON.
    EXPECT_EQ(wire_text({{"a", "N\xe9"}}), "{\"a\":\"N\xef\xbf\xbd\"}");
    EXPECT_EQ(conversation_.bad_frame("x").size(), 1u);
    EXPECT_FALSE(conversation_.ended());
    tell("exit", nullptr);
    EXPECT_TRUE(conversation_.ended());
    EXPECT_EQ(conversation_.exit_status(), 1);
}

}  // namespace
}  // namespace kelp::lsp
