// The structure of a text window as the program sees it: class `win` (with its parents
// `winpos` and `wininp`), or a structure the program gave Win:Add.
//
// Some fields are live: reading currow, curcol, rowoff, coloff, attr, flrco, magic or msg of
// the current window's structure gives the window's own value (the cursor 1-based; rowoff and
// coloff of the active input field while there is one, which also gives curline, the line under
// the cursor). The
// structure is given the values that changed after every operation of the window manager
// that may change them, so a program, which reads fields only between such operations, always
// reads them live; a field the structure does not hold yet is supplied when it is read.
// Assigning magic, flrco, attr or msg does what Win:Magic, Win:Flrco, Win:Attr or Win:Msg do.
#pragma once

#include <string>

#include "object/image.h"
#include "ui/text_window.h"

namespace kelp {

// Win:Add's writing of the fields it sets: row, col, len, wid, currow, curcol, rowoff, coloff,
// type, title, text, level, magic and attr (empty).
void write_open_fields(TextWindow& w);
// Gives the structure the live fields that changed since it was last given them.
void sync_live_fields(TextWindow& w);

// The cell of the mouse key named last in the window (1-based, 0 outside), kept by the window
// and given to its structure as mouserow and mousecol.
void set_mouse_cell(TextWindow& w, int row, int col);

// Runs the method named by field `name` ("before", "display", "after", "idle") of the window's
// structure; its result, true when the field names none.
bool run_window_method(TextWindow& w, const char* name);

// The hooks of the object model (base/ui_port.h): a live field read before the structure held
// it (a scratch element, good until the next call), one just added, and one about to change.
Element* live_element(Image* s, const Value* name);
void live_element_added(Image* s, Element* e, const Value* name);
void structure_field_changing(Image* s, Element* e, const Value* v);

// Gives the structure a field as the window manager's own (no setting is carried out), and the
// fields of the input field: inprow, inpcol, inplen, inpwid and inpflags (all 0 or empty while
// there is none).
void set_structure_field(TextWindow& w, const char* name, const Value& v);
void write_input_fields(TextWindow& w);

// A field of the window's structure as text ("" when it has none).
std::string structure_text(const TextWindow& w, const char* name);

}  // namespace kelp
