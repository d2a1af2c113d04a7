/*
 * Keeps one linked list of source files, in which a path occurs once as name_equal compares it.
 * Recording a source puts its entry at the head, lookups walk from there, and release empties the
 * list.
 */
#include "interp/class_directory.h"

#include <new>

#include "interp/startup.h"
#include "base/memory.h"
#include "object/value_access.h"

namespace kelp {

namespace {

ClassDirEntry* g_directory = nullptr;

}  // namespace

ClassDirEntry* class_directory() { return g_directory; }

ClassDirEntry* add_class_directory_entry(const DosName& source, uint16_t file) {
    if (!source.valid()) return nullptr;
    // link is the pointer that leads to the match, so unlinking the head needs no special case.
    ClassDirEntry** link = &g_directory;
    while (*link && !name_equal((*link)->source.dos.c_str(), source.dos.c_str())) link = &(*link)->next;
    ClassDirEntry* e = *link;
    if (e) {
        *link = e->next;
    } else {
        void* block = far_alloc(sizeof(ClassDirEntry), "Class Dir");
        if (!block) return nullptr;
        // Constructed in a block from far_alloc, so release must run the destructor itself before
        // far_free.
        e = new (block) ClassDirEntry;
        e->base = program_class_name(source.dos);
    }
    e->source = source;
    e->file = file;
    e->next = g_directory;
    g_directory = e;
    return e;
}

ClassDirEntry* class_directory_entry_for(const std::string& class_file_name) {
    // Keeps the subtraction below from wrapping around on shorter names.
    if (class_file_name.size() < 2) return nullptr;
    std::string path = class_file_name.substr(0, class_file_name.size() - 2);
    for (ClassDirEntry* e = g_directory; e; e = e->next)
        if (name_equal(e->source.dos.c_str(), path.c_str())) return e;
    return nullptr;
}

void release_class_directory() {
    while (g_directory) {
        ClassDirEntry* e = g_directory;
        g_directory = e->next;
        e->~ClassDirEntry();
        far_free("Class Dir", e);
    }
}

}  // namespace kelp
