// Connecting the interpreter core (tokenizer, evaluator, stack, events, built-in table) to the
// start-up steps, the error routine and the object model.
#pragma once

namespace kelp {

void install_interpreter();
// Disconnects everything install_interpreter() connected (tests that install it themselves).
void uninstall_interpreter();
// For tests, after every block was released: forget the interpreter's tables and frames.
void forget_interpreter_state();

}  // namespace kelp
