// The map detail of a program file entry.
#include "store/file_map.h"

#include <cstring>
#include <new>

#include "base/memory.h"

namespace kelp {

namespace {

// Also used on a half-made pair, so either pointer may be null. Clearing old_record keeps a freed
// buffer from passing for a loaded record.
void free_buffers(MapDetail* m) {
    if (m->old_buf) far_free("DBOB", m->old_buf);
    if (m->new_buf) far_free("DBNB", m->new_buf);
    m->old_buf = m->new_buf = nullptr;
    m->buf_width = 0;
    m->old_record = 0;
}

// The definitions stay, so the indexes can be opened again from their names.
void close_index_files(MapDetail* m) {
    for (IndexDef& d : m->indexes) {
        d.index.reset();
        if (d.file) file_close(d.file);
        d.file = nullptr;
    }
}

}  // namespace

MapDetail* map_detail(ProgramFile* pf) { return pf ? static_cast<MapDetail*>(pf->map.detail) : nullptr; }

MapDetail* make_map_detail(ProgramFile* pf) {
    if (!pf) return nullptr;
    if (pf->map.detail) return static_cast<MapDetail*>(pf->map.detail);
    void* block = far_alloc(sizeof(MapDetail), "Map Field");
    if (!block) return nullptr;
    // MapDetail holds strings and vectors, so the raw block must be constructed before use.
    pf->map.detail = new (block) MapDetail;
    return static_cast<MapDetail*>(pf->map.detail);
}

// The old buffers go first, even for width 0, which leaves none. If one allocation fails the other
// is released too: there are two buffers or neither.
bool map_buffers(MapDetail* m, uint32_t width) {
    free_buffers(m);
    if (width == 0) return true;
    m->old_buf = static_cast<uint8_t*>(far_alloc(width, "Old DB Buf"));
    m->new_buf = static_cast<uint8_t*>(far_alloc(width, "New DB Buf"));
    if (!m->old_buf || !m->new_buf) {
        free_buffers(m);
        return false;
    }
    std::memset(m->old_buf, 0, width);
    std::memset(m->new_buf, 0, width);
    m->buf_width = width;
    return true;
}

void close_map_files(ProgramFile* pf) {
    MapDetail* m = map_detail(pf);
    if (!m) return;
    close_index_files(m);
    if (m->memo.file) file_close(m->memo.file);
    m->memo.file = nullptr;
    m->table_open = false;
    // Only the pointer is dropped; this function does not close the table's file.
    m->table.file = nullptr;
    m->old_record = 0;
    m->position_known = false;
}

void clear_map(ProgramFile* pf) {
    MapDetail* m = map_detail(pf);
    if (!m) return;
    // Must come before indexes.clear(), which would lose the open file pointers.
    close_index_files(m);
    m->fields.clear();
    m->indexes.clear();
    m->active = 0;
    m->position_known = false;
    pf->map.width = 0;
}

void free_map(ProgramFile* pf) {
    MapDetail* m = map_detail(pf);
    if (!m) return;
    close_map_files(pf);
    // The buffers are plain pointers that the destructor would not release.
    free_buffers(m);
    m->~MapDetail();
    far_free("Free Map", m);
    pf->map.detail = nullptr;
    pf->map.type = 0;
    pf->map.width = 0;
}

}  // namespace kelp
