// Object deletion: the reference check that guards every release, the sweep over the places
// where references live, deleting an object, and releasing the temporary objects a cleared
// object owned.
//
// References live in the elements of structures and arrays reached from three Values of each
// job slot (its return value, its current frame, whose callers are reached through their "from"
// elements, and its trace-stop frame), from the global variables structure, and from the text
// and structure tables of each job's windows. A temporary object is one that is memory-linked
// (never written) or stored in the swap file; only temporaries are released when their holder
// is cleared, objects of class files only by Kelp:Del and by the callers that delete them.
#pragma once

#include "object/image.h"

namespace kelp {

// Flags of the reference check.
enum ReferenceCheckFlag : int {
    RC_CLEAR = 0x01,       // a referring element is cleared (datum 0, holder marked changed)
    RC_FILE_WIDE = 0x02,   // a container of x's file matches whatever its datum; an object
                           // element of any file passes the file test
    RC_ANY_DATUM = 0x04,   // an element's datum is not compared
    RC_ONE_PAGE = 0x08,    // the further pages of an array container are not searched
};

// Whether container y, or any structure or array it reaches, refers to x (with RC_CLEAR the
// referring elements are cleared instead). Every container is searched once, however many paths
// lead to it, so shared and cyclic structures end quickly.
bool reference_check(const Value* x, const Value* y, int flags);
// The reference check against the global variables structure (while running) and the return
// value, current frame and trace-stop frame of each job slot.
bool reference_sweep(const Value* x, int flags);
// Whether a window of either job shows text x (never cleared away) or its structure refers to x
// (cleared with `clear`).
bool window_check(const Value* x, bool clear);
// Deletes the object v names unless something still refers to it: its keys and rules go, a text
// loses all its blocks, anything else is released (its own temporaries with it). Only objects
// (structures, arrays, texts) are deleted; a long string may be shared by other records.
void delete_object(const Value* v);
// Releases the temporary objects that the elements of o own (o is not a text), before o's
// contents are cleared.
void release_owned_objects(Image* o);
// Clears every reference that stack frames and the global structures hold to records of file
// `file` (a class file about to be closed for good).
void sweep_file_references(uint16_t file);

// Whether an object is temporary: memory-linked or stored in the swap file.
bool is_temporary(const Value* v);



}  // namespace kelp
