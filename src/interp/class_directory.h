// The class directory: the source files read in this run, newest first.
//
// Every Class:Read (also the one Kelp:File does) records its source file with the number of the
// class file it was read into; Method:Add and Method:Del set the changed mark of the entry that
// belongs to the class file of the text they store, and Class:Write writes back the sources of
// the marked entries. The whole directory is released with the list of open record files (at
// every reset between runs and at shutdown), marks and all.
#pragma once

#include <cstdint>
#include <string>

#include "store/dos_name.h"

namespace kelp {

// One source file (buffer tag "Class Dir").
struct ClassDirEntry {
    std::string base;       // base name of the source file, upper case ("PROG")
    DosName source;         // full path and where it lives on this machine
    uint16_t file = 0;      // number of the class file it was read into
    uint8_t changed = 0;    // a method of that class file was added, replaced or deleted
    ClassDirEntry* next = nullptr;
};

// The newest entry, or none.
ClassDirEntry* class_directory();
// Records a source file read into class file `file`. A source already in the directory keeps
// its one entry (and its changed mark), takes the new file number and moves to the front.
ClassDirEntry* add_class_directory_entry(const DosName& source, uint16_t file);
// The entry of the source file that belongs to a class file: the one whose path is the class
// file's path without its last two characters ("C:\W\PROG.KLP" gives "C:\W\PROG.K").
ClassDirEntry* class_directory_entry_for(const std::string& class_file_name);
// Frees every entry.
void release_class_directory();

}  // namespace kelp
