// The program's files and the File built-ins.
//
// A program names files in the File built-ins; each name gets one entry in the program file
// table, remembered with its open mode, its position and its map. Entries open on first use,
// stay open between calls, are closed keeping their position when the program or the
// interpreter closes all files (and reopen there on the next use), and are closed and freed
// when the stack level that first named them ends.
//
// Maps (delimited, SDF, fixed, Unix-line and dBASE files) and texts belong to their own areas;
// they meet this one through FileMapHooks and FileTextHooks. A file without a map has type 0
// and width 0 and is read and written as plain bytes or lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interp/builtins.h"
#include "store/os_file.h"

namespace kelp {

// The map of a program file; its fields, index files, record buffers and memo file are the
// file-map area's (detail).
struct FileMap {
    char type = 0;            // 'd' delimited, 's' SDF, 'f' fixed, 'u' Unix lines, '3' dBASE III
    uint16_t width = 0;       // record width in bytes
    uint16_t header = 0;      // bytes before the first record
    void* detail = nullptr;
};

struct ProgramFile {
    OpenFile* file = nullptr;
    std::string name;           // the normalised name as the program gave it
    char mode[5] = {};          // mode of the current opening, empty when closed
    uint8_t ok = 1;             // cleared when a read finds the end (File:Ok)
    uint16_t level = 0;         // stack level at which the entry was made
    uint8_t job = 0;            // job slot that made it
    uint32_t saved_position = 0;
    FileMap map;
    ProgramFile* next = nullptr;   // newest first
};

// ---- the program file table ------------------------------------------------------------------
// The entry for a name (compared without regard to case after normalising), else a new one at
// the current stack level and job.
ProgramFile* program_file(const char* name);
// Opens the entry with the first mode, else the second (a mode containing "a" starts at the
// end). Nothing happens when it is open in either mode already. When both fail, every file is
// closed and both are tried once more; then error 123.
bool open_program_file(ProgramFile* pf, const char* first_mode, const char* second_mode);
// Closes the entry's file and map files; the saved position becomes 0 when forgetting.
void close_program_file(ProgramFile* pf, bool forget_position);
// Closes every entry of that file (canonical name), forgetting positions.
void close_program_files_named(const std::string& dos_name);
// Closes every program file (keeping positions) and every record file.
void close_all_files();
// Unlinks and frees an entry (error 20122 when it is not in the table).
bool free_program_file(ProgramFile* pf);
// A stack frame at `level` is popped: the current job's entries made at that level or deeper
// are closed, forgetting positions, and freed.
void leave_file_level(uint16_t level);
// The table, newest first.
ProgramFile* program_files();
// Closes and frees every entry (shutdown).
void program_files_stop();

// ---- hooks to other areas ------------------------------------------------------------------
struct FileMapHooks {
    // dBASE tables (map type '3').
    Value* (*db_read)(ProgramFile* pf) = nullptr;                          // File:Read
    Value* (*db_append)(ProgramFile* pf, const Value* v) = nullptr;        // File:Append
    Value* (*db_go)(ProgramFile* pf, const Value* where) = nullptr;        // File:MoveTo
    Value* (*db_create)(ProgramFile* pf) = nullptr;                        // File:Create
    // Mapped records of the other types.
    Value* (*read_record)(ProgramFile* pf, const uint8_t* bytes, uint32_t n) = nullptr;
    void (*build_record)(ProgramFile* pf, const Value* v, uint8_t* out, uint32_t width) = nullptr;
    // Closes the map's memo and index files and frees its record buffers; frees the map.
    void (*close_map)(ProgramFile* pf) = nullptr;
    void (*free_map)(ProgramFile* pf) = nullptr;
};
FileMapHooks& file_map_hooks();

// Text values come with their own area; until these are set File:Load and File:Save give null.
struct FileTextHooks {
    // A new text holding the lines, or none.
    Value* (*text_from_lines)(const std::vector<std::string>& lines) = nullptr;
    // Hands the lines of a text to take(ctx, line), first to last, until take returns false;
    // take is not called when the Value is not a text. True when every line was taken.
    bool (*each_line_of_text)(const Value* text, bool (*take)(void* ctx, const char* line), void* ctx) = nullptr;
};
FileTextHooks& file_text_hooks();

// ---- built-ins --------------------------------------------------------------------------------
// File:Map and File:Print belong to the file-map and printing areas.
extern const BuiltinEntry kFileBuiltins[];

Value* file_append(Value* const* args);
Value* file_backup_builtin(Value* const* args);
Value* file_chdir(Value* const* args);
Value* file_close_builtin(Value* const* args);
Value* file_copy(Value* const* args);
Value* file_create(Value* const* args);
Value* file_del(Value* const* args);
Value* file_exist(Value* const* args);
Value* file_len(Value* const* args);
Value* file_load(Value* const* args);
Value* file_lock_builtin(Value* const* args);
Value* file_move_to(Value* const* args);
Value* file_ok(Value* const* args);
Value* file_read(Value* const* args);
Value* file_rename_builtin(Value* const* args);
Value* file_save(Value* const* args);
Value* file_unlock_builtin(Value* const* args);
Value* file_write(Value* const* args);

}  // namespace kelp
