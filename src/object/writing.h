// Writing objects and long strings into record files, and copying objects between files.
//
// A structure is written as one structure record (record_format.h) whose item text holds its
// elements; the objects its elements name travel with it by these rules: a record of a class
// file only names records of its own file (objects of other files, never-written objects and
// memory-only objects are copied in), while the swap file may name records of any file. Long
// strings are shared inside each file through index entries of kind "z" under the word `hash`.
// An object written while no file is current becomes memory-only: it gets a number of its own
// instead of a record and lives in the record cache.
#pragma once

#include <cstdint>
#include <vector>

#include "object/image.h"

namespace kelp {

// Makes file f current for the life of the object and restores the previous one.
class CurrentFile {
public:
    explicit CurrentFile(uint16_t f);
    ~CurrentFile();
    CurrentFile(const CurrentFile&) = delete;
    CurrentFile& operator=(const CurrentFile&) = delete;

private:
    static void set(uint16_t f);
    uint16_t saved_;
};
// Whether file number f is in the file list.
bool file_exists(uint16_t f);

// Writes v's object or long string into its file (or the current file when it has none)
// when it was never written or has changed; v takes the written reference. A variable
// reference is error 401.
void write_value(Value* v);
// Writes a never-written v into the file of the given mode (1 = the swap file) and replaces v
// by its stored reference.
void make_stored(int mode, Value* v);
// Writes structure or array image s (its elements, and what they name) into its file.
void write_structure(Image* s);
// Writes a long string block into the current file, sharing an equal string already there.
void write_long_string(Value* block);

// A copy of v in file f, with the objects it names (of other files) copied too; out receives
// it. Immediate Values are given back unchanged; kinds that cannot be copied are error 402.
void copy_into_file(uint16_t f, const Value* v, Value* out);
// The copy wrapper: a reference of another file than f is replaced by its copy in f.
void copy_wrapper(uint16_t f, const Value* v, Value* target);

// Gives a never-written object or long string head a memory-only number (no file is current).
// False when every number is in use; the head then stays a memory link.
bool make_memory_only(Value* head);
// The counter starts again (the final flush).
void reset_memory_only_counter();

// Modes of the writer set by the flush and the global variables.
struct WriterState {
    bool all_stacks = false;     // the flush writes the stacks of both jobs (not its final mode)
    bool globals_mode = false;   // the global variables are being written back
    // Told when a structure's record could not be written (the image stays marked changed).
    void (*write_failed)(Image* s) = nullptr;
    // The heads of the never-written objects (every line of a text) and long strings given a
    // record since the flush last walked what memory holds, other than stack frames: other
    // memory links to them may remain beside the one that had them written. (A memory-only
    // object and a running frame stay in memory, so links to them keep naming them.)
    std::vector<const Value*> written_from_links;
};
WriterState& writer_state();

// Write the stacks (before the flush empties the record cache) and reload them (after).
void write_stacks(char flush_mode);
// v, a memory link to the object or long string whose head is `head`, which has been written
// since (the head holds its record reference now), takes that reference; an element reference
// keeps naming its element. The flush releases written images (they can be read again from
// their records), and a link to a released image names nothing.
void take_written_reference(Value* v, const Value* head);
void reload_stacks();

// The key-placing step of the index: a never-written object or long string, or an object of
// another file, is written or copied into file `file` so that *key names a record there.
bool place_key_object(Value* key, uint16_t file, bool lower_case);

}  // namespace kelp
