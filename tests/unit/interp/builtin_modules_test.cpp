// The built-in modules: their methods are in the built-in table once, they run as interpreted
// methods (parameters, locals, calls by name), and a method of the program's own of the same
// class and name is found first.
#include <gtest/gtest.h>

#include "interp/builtin_modules.h"
#include "interp/name_table.h"
#include "support/interp.h"

namespace kelp::testing {
namespace {

class BuiltinModulesTest : public InterpTest {};

TEST_F(BuiltinModulesTest, EveryMethodIsEnteredOnceByItsMarker) {
    EXPECT_TRUE(name_lookup(kModuleMarkerTable, "module", "editkey"));
    int methods = builtin_module_methods();
    EXPECT_GE(methods, 57);
    int entries = name_table_size(kBuiltinTable);
    enter_builtin_modules();
    EXPECT_EQ(name_table_size(kBuiltinTable), entries);
    EXPECT_EQ(builtin_module_methods(), methods);
    // The argument counts come from the headers.
    struct Case {
        const char* method;
        uint16_t argc;
    } cases[] = {{"else", 1}, {"finishedit", 1}, {"backspace_key", 0}, {"ctrl_qy_key", 0}, {"message", 0}};
    for (const Case& c : cases) {
        BuiltinFn fn = nullptr;
        uint16_t argc = 99;
        EXPECT_TRUE(find_builtin("editkey", c.method, &fn, &argc)) << c.method;
        EXPECT_EQ(argc, c.argc) << c.method;
    }
}

TEST_F(BuiltinModulesTest, AModuleMethodRunsAsAnInterpretedMethod) {
    // Without a window the keys that need a field are not handled; a name that is no
    // one-character key is not typed.
    std::string level = eval_shown("Kelp:StackLevel");
    EXPECT_EQ(eval_shown("Editkey:Else('tab_key')"), "null");
    EXPECT_EQ(eval_shown("Editkey:Copy"), "null");
    // Its frame went with it.
    EXPECT_EQ(eval_shown("Kelp:StackLevel"), level);
}

TEST_F(BuiltinModulesTest, TheProgramsOwnMethodIsFoundFirst) {
    load("editkey:else(k)\n  Return \"mine \" + k\n");
    EXPECT_EQ(eval_shown("Editkey:Else('a_key')"), "str:mine a_key");
    // The module's other methods stay.
    EXPECT_EQ(find_method("editkey", "copy").kind, MethodKind::Builtin);
}

}  // namespace
}  // namespace kelp::testing
