// File:Map: attaching a map to a program file, from a map text whose lines name the fields.
//
//   File:Map(file, ignored, type, class, map text)
//
// The type is one of dlm, sdf, fixed, dbase, unix (any part of "dlm-sdf-fixed-dbase-unix" is
// taken; its first letter is the map's type, "dbase" being '3'). When the fourth argument is a
// text it is the map text and there is no class. Each line of the map text is a label with an
// optional value and further labelled values, as the member lines of a class:
//
//   name dbname:CUSTNAME dbtype:C len:30     a field (dbname defaults to the label)
//   total dbtype:N len:10 dec:2
//   header:128                               bytes before the first record
//   recwid:80                                an explicit record width
//   ntx:custname exp:name wid:30             an index of a dBASE table
//
// Lines indented less than the first end the map; empty lines and "|" lines are skipped. SDF
// records end in CR LF and Unix records in LF; both add the line end to their width.
#pragma once

#include "object/builtins.h"

namespace kelp {

extern const BuiltinEntry kFileMapBuiltins[];

// File:Map with its arguments (Db:Map passes the type "dbase").
Value* file_map_attach(const Value* file, const Value* type, const Value* cls, const Value* map_text);

}  // namespace kelp
