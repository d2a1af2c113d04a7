// The printing built-ins that use windows:
//   File:Print(File, Destination, ignored)  prints a text file: to the screen (a 20-line "print"
//       window that pauses every 20 lines and after a form feed), to a device (lib/print_devices.h:
//       a device file, or a job for the print system), or, when the destination names no device,
//       copies it to that file ("file": a name asked for in the "Print File" dialog). Pages end at
//       form feeds and after the destination's lines per page; the printing status window shows
//       the page and line. True, or null when it could not be printed.
//   Kelp:Printer  the printer dialog: the configured "Printer" lines, or "Screen    SCREEN",
//       "File        FILE", "Printer     LPT1" and a "Printer     lp:NAME" line for each
//       printer of the print system (its default first); the chosen line, or null.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kFilePrintBuiltins[];

}  // namespace kelp
