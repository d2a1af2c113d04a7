// The signals that end a run: SIGINT, SIGTERM and SIGHUP.
//
// The handler only notes the signal and raises ATTN_SIGNAL in the attention word; the interpreter
// ends the run at its next line boundary as Kelp:Exit would (with the shutdown flush, exit status
// 128 + the signal's number), and long built-ins (a flush, File:Copy, packing, a compile) stop
// between their steps once exit_signal() is set. A second signal while the run ends is ignored;
// a third ends the process at once (the record files' journals then protect them).
#pragma once

namespace kelp::host {

// Installs the handler for the three signals (once; the signals a parent ignored stay ignored).
void install_exit_signals();
// The first of those signals received, or 0. It stays set for the rest of the run.
int exit_signal();
// For tests: forgets the signals received.
void reset_exit_signals();

}  // namespace kelp::host
