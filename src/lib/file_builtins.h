// The File built-ins (lib/file_builtins.cpp); the program file table they work on is
// store/program_files.h.
#pragma once

#include "object/builtins.h"

namespace kelp {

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
