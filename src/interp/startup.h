// Start-up, the run loop, the reset between runs, jobs, Kelp:Exit and shutdown.
#pragma once

#include <string>
#include <vector>

#include "object/value_access.h"

namespace kelp {

// The whole life of the interpreter: initialise with the program's words (options, the program's
// name, its arguments, each as the shell passed it), run the program or the environment, shut
// down. Returns the process exit code.
int run_interpreter(const std::vector<std::string>& words);

// The one-time start-up (command_line non-null) or the reset between runs (null).
void initialise(const std::string* command_line);
void reset_for_next_run();
// Runs once; later calls do nothing.
void shutdown();

// Makes job slot n current; returns the slot that was current before (n >= 2 does nothing).
int switch_job(int n);

// Kelp:Exit (code, message, command).
Value* kelp_exit(Value* const* args);
// Kelp:Exit from inside the interpreter (error box closed with Alt-X).
void request_exit(int code, const char* message, const char* command);

// The program's class name from the stored name of its class file (or of any program file): the
// base name up to its first ".".
std::string program_class_name(const std::string& stored_name);

// For tests: everything back to the state before start-up.
void reset_run_state_for_tests();

}  // namespace kelp
