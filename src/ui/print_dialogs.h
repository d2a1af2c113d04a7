// The two dialogs of printing, each behind one function.
//
// For now both are built from what the window manager has: the printer choice is Arr:Pick's
// pop-up menu of the lines titled "Select Printer" (enter chooses, esc leaves), and the file
// name is asked in a small window titled "Print File" holding the prompt "Print to File " and
// an input field of 20 columns bound to Mem:Ptr->Printfile (enter accepts, esc cancels).
#pragma once

#include <string>
#include <vector>

namespace kelp {

// The line the user chose (0-based index), or -1 when the dialog was left.
int choose_printer_line(const std::vector<std::string>& lines);

// The file name to print to (the global element "printfile" after editing), false when the
// dialog was cancelled.
bool ask_print_file_name(std::string* name);

}  // namespace kelp
