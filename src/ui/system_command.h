// Kelp:System(command, flags, message): running another program. Flags are letters (the first
// ten read, in either case):
//   'w'  the command is a program and its arguments, split into words (double quotes keep a
//        part with spaces together), started detached with no shell and not waited for; the
//        result is the child's process id (at least 32), or -1 when it cannot start;
//   'p'  (without 'w') a pause after the command.
// Without 'w' the command is a shell command line: it is written to a script of its own
// ("ksystem.sh" in the current directory; with Multiuser on "ksysNNNN.sh", NNNN from 1 to 999,
// created only when no such file exists, so that interpreters sharing a directory never share
// one), run by /bin/sh in the foreground and waited for; an empty command is an interactive
// shell ($SHELL, else /bin/sh). Before the child runs the record files are flushed and every
// file is closed, so that the child finds them as the program left them; the program's message
// shows before the command (ui/command_messages.h). The result is the command's exit code;
// -1 when it could not run (a command the shell cannot find, or that is no program, is "File
// not found" or "Invalid Executable file") or a signal ended it; -4 when the run is asked to end
// while the command runs.
//
// Errors: 1101 "Process is busy" (a Kelp:System while one waits, from an idle method or a
// handler), 1107 a command longer than 185 characters (refused, never cut), 1108 the script
// cannot be written, 1106 the child was lost to the wait, 1110 a program that cannot start
// (the reason, "executing:" and the command).
#pragma once

#include <string>

#include "object/builtins.h"

namespace kelp {

inline constexpr size_t kLongestCommand = 185;

// Kelp:System.
extern const BuiltinEntry kSystemCommandBuiltins[];

// The text a start that failed with errno `error_number` is reported with.
const char* launch_failure_text(int error_number);
// The script that runs `command` (an empty one: an interactive shell).
std::string command_script(const std::string& command);
// Writes the script to a file of its own in the current directory: its name, or "" after
// error 1108 was reported (with Multiuser on also when all 999 names are taken).
std::string write_command_script(const std::string& text);

}  // namespace kelp
