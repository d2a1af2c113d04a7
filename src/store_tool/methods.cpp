// kelp-store methods: the classes and methods of a class file, or one method's source.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "interp/method_index.h"
#include "interp/method_text.h"

namespace kelp::store_tool {

namespace {

struct ClassMethods {
    bool declared = false;   // a class declaration is stored
    std::vector<std::string> methods;
};

int list_methods(Session& s) {
    std::map<std::string, ClassMethods> classes;
    method_index_walk(nullptr, [&](const MethodIndexEntry& e) {
        if (e.cls == "class") classes[e.method].declared = e.is_text();
        else classes[e.cls].methods.push_back(e.method);
        return true;
    });
    print_errors(s.path(), s.take_errors());
    for (const auto& [name, c] : classes) {
        std::printf("%s%s\n", name.c_str(), c.declared ? " (declared)" : "");
        for (const std::string& m : c.methods) std::printf("  %s\n", m.c_str());
    }
    return s.failed() ? kExitFound : kExitOk;
}

// One method (CLASS:METHOD, METHOD of the root class kelp, or class:NAME for a declaration),
// its stored lines as the source holds them.
int print_method(Session& s, const std::string& name) {
    size_t colon = name.find(':');
    std::string cls = colon == std::string::npos ? "kelp" : name.substr(0, colon);
    std::string method = colon == std::string::npos ? name : name.substr(colon + 1);
    Value text{};
    std::vector<std::string> lines;
    bool found = method_index_find(cls, method, &text) && text.type() == T_TEXT && text.datum() != 0 &&
                 stored_text_lines(text, &lines);
    print_errors(s.path(), s.take_errors());
    if (!found) {
        std::fprintf(stderr, "kelp-store: %s: no method %s:%s\n", s.path().c_str(), cls.c_str(), method.c_str());
        return kExitFound;
    }
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    return kExitOk;
}

}  // namespace

int run_methods(const Options& o, Session& s) {
    s.lock();
    int code = o.argument.empty() ? list_methods(s) : print_method(s, o.argument);
    s.unlock();
    return code;
}

}  // namespace kelp::store_tool
