// The map of a program file (the detail of its FileMap): how a record of the file is laid out
// as fields, and for dBASE tables the open table, its memo file, its index definitions and
// their open index files, the position, the state flags and the two record buffers.
//
// A map is attached by File:Map (lib/file_map_builtins.h) and lives in its program file entry
// until the entry is freed; closing the entry closes the table's memo and index files and
// forgets the table's header, which is read again when the table is next used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/dbase_memo.h"
#include "store/dbase_table.h"
#include "store/ntx_index.h"
#include "store/program_files.h"

namespace kelp {

// State flags of a map.
enum MapFlag : uint16_t {
    MF_FOUND = 1,          // the last seek found its key
    MF_EOF = 2,            // a move ran off the end
    MF_BOF = 4,            // a move ran off the start
    MF_SOFTSEEK = 8,
    MF_SHOW_DELETED = 16,  // moves stop on deleted records
};

struct MapField {
    char dbname[11] = {};
    char type = 'C';
    uint16_t length = 0;
    uint16_t decimals = 0;
    std::string element;      // the element of the structure that holds the field
    uint32_t offset = 0;      // first byte in the record (after the mark of a table)
};

struct IndexDef {
    std::string file_name;    // as the map names it (default extension "ntx")
    std::string expression;   // the key: a Kelp expression over the table's fields
    uint16_t width = 0;       // key width the map asks for (0: the key field's length)
    OpenFile* file = nullptr;
    std::unique_ptr<NtxIndex> index;   // open on first use
    // How keys are made, found when the index is opened: the field whose bytes are the key
    // (-1: the expression is evaluated), and the key's kind ('C' text, 'N' number, 'D' date).
    int key_field = -1;
    char kind = 'C';
    std::vector<int> used_fields;      // the fields an evaluated expression names
};

struct MapDetail {
    std::string type_text;    // at most five characters
    std::string class_name;   // a record read without a structure becomes one of this class
    std::vector<MapField> fields;
    std::vector<IndexDef> indexes;
    uint16_t active = 0;      // active index (0: physical order)
    uint32_t current = 0;     // current record (0: none)
    uint16_t flags = 0;

    // The open table (every Db built-in opens it first).
    bool table_open = false;
    DbTable table;
    MemoFile memo;
    // Record buffers of the record width: the record last read and the record last built.
    uint8_t* old_buf = nullptr;
    uint8_t* new_buf = nullptr;
    uint32_t buf_width = 0;
    uint32_t old_record = 0;  // the record the old buffer holds (0: none)
    // The active index's position: the entry of the current record, while it is known.
    NtxEntry position;
    bool position_known = false;
};

// The map detail of an entry, made when asked (none on a failed allocation).
MapDetail* map_detail(ProgramFile* pf);
MapDetail* make_map_detail(ProgramFile* pf);
// Allocates both record buffers anew at this width (zero bytes).
bool map_buffers(MapDetail* m, uint32_t width);
// Closes the memo and index files of a map and forgets its table's header and position.
void close_map_files(ProgramFile* pf);
// The map's fields and index definitions are dropped (a new File:Map); the header size and
// the record buffers stay.
void clear_map(ProgramFile* pf);
// Frees the map with its entry.
void free_map(ProgramFile* pf);

}  // namespace kelp
