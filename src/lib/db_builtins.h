// The Db built-ins: dBASE tables read and written record by record, in physical order or
// through their indexes, with record locks in multi-user mode (lib/db_tables.h keeps the
// tables; lib/mapped_records.h turns records into structures).
#pragma once

#include "object/builtins.h"
#include "store/program_files.h"

namespace kelp {

extern const BuiltinEntry kDbBuiltins[];

// What the File built-ins hand to a dBASE table: File:Read reads the current record,
// File:Append appends, File:MoveTo goes to a record, File:Create creates the table.
Value* db_read_current(ProgramFile* pf);
Value* db_append_to(ProgramFile* pf, const Value* value);
Value* db_go_to(ProgramFile* pf, const Value* where);
Value* db_create_for(ProgramFile* pf);

}  // namespace kelp
