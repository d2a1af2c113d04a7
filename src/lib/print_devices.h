// Printing devices: the device names programs print to ("prn", "aux", "lpt1:" ... , "com1:" ...,
// "screen") and the destinations the configuration maps them to, a device file or plain file
// (raw bytes) or a printer of the print system (a job through lp, the text in UTF-8 unless
// "Raw Printing=Yes"); plus "lp:NAME", which names a printer of the print system directly.
// Unmapped, "prn" (and "lpt1:", its port) goes to the print system's default printer and "aux"
// to the mapping of "com1:".
//
// Str:Print and Char:Print send their text at once to device files; for a printer of the print
// system the text is gathered and sent as one job when it ends a page (a form feed) and when the
// run ends. A destination that fails reports the status error of its device.
#pragma once

#include <string>
#include <vector>

#include "object/builtins.h"

namespace kelp {

// ---- the configuration ("Device=NAME:DESTINATION") ----------------------------------------------
// Maps a device (PRN, AUX, LPT1..LPT9, COM1..COM9, case ignored, a trailing ':' allowed) to a
// destination: "lp:NAME" a printer of the print system, anything else a host path. False for
// another device name or an empty destination.
bool set_print_device(const std::string& device, const std::string& destination);
void clear_print_devices();
// "Device=" lines for the written configuration, one for each device mapped.
std::vector<std::string> print_device_lines();

// ---- destinations --------------------------------------------------------------------------------
enum class DestinationKind { None, Screen, File, Printer };

struct Destination {
    DestinationKind kind = DestinationKind::None;
    std::string target;       // the host path, or the printer ("" the default one)
    std::string device;       // what the program named, for messages ("LPT1", "PRN", "lp:Office")
    int error_code = 910;     // reported when this destination fails
};

// The destination name of a destination argument: its last word, or from "lp:" to its end.
std::string destination_name(const std::string& argument);
// Whether the name is one of the device names (whole names, case ignored) or an "lp:" printer.
bool is_device_name(const std::string& name);
// Where a device name goes; reports the device's error and gives false when it names no
// destination (a port number out of range, an unmapped port, an unknown name).
bool find_destination(const std::string& name, Destination* out);

// Lines per page of a destination: the print system's page length for its printers, else 66.
int destination_page_lines(const Destination& d);

// Sends bytes to a file or printer destination as one piece (a printer: one job titled "Kelp
// Printing"); reports the destination's error and gives false when it fails.
bool send_to_destination(const Destination& d, const std::string& bytes);

// Sends what Str:Print and Char:Print gathered for printers of the print system (the run ends).
void finish_print_jobs();

// Str:Print and Char:Print.
extern const BuiltinEntry kPrintBuiltins[];

}  // namespace kelp
