// Kelp:File: which class file a name opens, and when its source file is read into it.
#include <gtest/gtest.h>

#include "support/class_files.h"

namespace kelp::testing {
namespace {

// Calls Kelp:File with sources (.k) and class files (.klp) laid out in a temporary directory, then
// checks which class file became current and whether its source was read into it. A read shows up
// as an "open Reading" message, and a class file opened by its base or source name gets an entry
// in the class directory. File number 1 is current at the start, and files opened later have
// higher numbers. A file is made current for a stack level, and leaving that level brings back the
// one before.
class KelpFileTest : public ClassFileTest {};

TEST_F(KelpFileTest, NameWithoutDotThatExistsAsNeitherOpensNothing) {
    std::string before = current_file()->name;
    // The call answers with the name of the file that was already current and reports no error,
    // unlike the command line, which gives error 103 for such a name.
    EXPECT_EQ(kelp_file_call("prog"), before);
    EXPECT_EQ(current(), 1);
    EXPECT_FALSE(dir.exists("prog.klp"));
    EXPECT_FALSE(dir.exists("PROG.KLP"));
    EXPECT_EQ(class_directory(), nullptr);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(KelpFileTest, NullNameGivesTheCurrentClassFile) {
    EXPECT_EQ(text(call(kelp_file, {kMissing, kMissing})), current_file()->name);
    EXPECT_EQ(current(), 1);
}

// Which files exist before the call, how old they are, the name given, and what happens.
TEST_F(KelpFileTest, SourceIsReadWhenTheClassFileIsMissingOlderOrNeverFilled) {
    // Empty is a class file that exists but was never filled; Used is one with contents.
    enum Klp { None, Empty, Used };
    struct Case {
        const char* what;
        bool source;
        Klp klp;
        // Only the order of the two times matters. The source must be strictly newer: 20 against
        // 10 is read, 10 against 10 is not. A never-filled class file is the exception, read
        // despite being newer when the name given ends in .k.
        long source_time, klp_time;
        const char* name;
        bool read;
    } cases[] = {
        {"source only", true, None, 10, 0, "prog", true},
        {"class file older", true, Used, 20, 10, "prog", true},
        {"class file newer", true, Used, 10, 20, "prog", false},
        {"same time", true, Used, 10, 10, "prog", false},
        {"source named, never-filled class file newer", true, Empty, 10, 20, "prog.k", true},
        {"base named, never-filled class file newer", true, Empty, 10, 20, "prog", false},
        {"source named, filled class file newer", true, Used, 10, 20, "prog.k", false},
        {"class file only", false, Used, 0, 10, "prog", false},
        {"upper-case name", true, None, 10, 0, "PROG", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        // Forgets the files and directory entries of the previous case; otherwise prog could count
        // as already open and its source would not be looked at.
        release_file_list(false);
        name_swap_file();
        reset_file_list();
        release_class_directory();
        shown().clear();
        if (c.source) {
            d.write("prog.k", "start\r\n  x = 1\r\n");
            // Set after the write, since writing stamps the file with the present time.
            set_file_time(d, "prog.k", c.source_time);
        }
        if (c.klp != None) {
            d.write("prog.klp", c.klp == Empty ? empty_class_file() : used_class_file());
            set_file_time(d, "prog.klp", c.klp_time);
        }
        std::string name = kelp_file_call(c.name);
        std::string klp = d.dos() + "\\PROG.KLP";
        EXPECT_EQ(name, klp);
        EXPECT_GE(current(), 2);
        // Compared with c.read in both directions, so an unwanted read fails as well as a missing
        // one; the size test keeps an empty list from being indexed.
        EXPECT_EQ(shown().size() >= 1 && shown()[0] == "open Reading \"" + d.dos() + "\\PROG.K\"", c.read);
        ClassDirEntry* e = class_directory();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->source.dos, d.dos() + "\\PROG.K");
        EXPECT_EQ(e->base, "PROG");
        EXPECT_EQ(e->file, current());
        EXPECT_EQ(e->next, nullptr);
        // The class file keeps the spelling of an existing file, or takes the given one.
        EXPECT_TRUE(d.exists("prog.klp") || c.klp == None);
        // Empties the error list, so nothing reported in this case carries over to the next.
        errors.take();
    }
}

TEST_F(KelpFileTest, ClassFileNamedDirectlyIsOpenedWithoutItsSource) {
    dir.write("prog.k", "start\r\n");
    set_time("prog.k", 20);
    dir.write("prog.klp", used_class_file());
    set_time("prog.klp", 10);
    // The source at 20 is newer than the class file at 10 and would be read under the name "prog";
    // the .klp name bypasses that comparison and leaves no directory entry.
    EXPECT_EQ(kelp_file_call("prog.klp"), dos("prog.klp"));
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(class_directory(), nullptr);
}

TEST_F(KelpFileTest, NewClassFileTakesTheSpellingGiven) {
    dir.write("Prog.k", "start\r\n");
    kelp_file_call("Prog.k");
    // The name is folded to lower case before the class file's name is made from it.
    EXPECT_TRUE(dir.exists("prog.klp"));
    EXPECT_FALSE(dir.exists("PROG.KLP"));
    EXPECT_TRUE(was_read(dos("prog.k")));
}

TEST_F(KelpFileTest, FileAlreadyOpenOnlyBecomesCurrentAgain) {
    dir.write("prog.k", "start\r\n");
    dir.write("other.k", "start\r\n");
    kelp_file_call("prog");
    uint16_t prog = current();
    // Moves the current file away from prog, so the later call has to switch back to it.
    kelp_file_call("other");
    EXPECT_NE(current(), prog);
    shown().clear();
    set_time("prog.k", 1000000);   // newer than anything: it would be read if the file were new
    EXPECT_EQ(kelp_file_call("prog"), dos("prog.klp"));
    EXPECT_EQ(current(), prog);
    EXPECT_TRUE(shown().empty());
}

TEST_F(KelpFileTest, ClassFileStopsBeingCurrentWhenItsLevelIsLeft) {
    dir.write("prog.k", "start\r\n");
    dir.write("other.k", "start\r\n");
    // prog is tied to level 2 and other to level 3, so the levels are left from the inside out:
    // leaving 3 restores prog, and leaving 2 restores file 1.
    kelp_file_call("prog", 2);
    uint16_t prog = current();
    run().stack_level = 3;
    kelp_file_call("other");   // level 0: the current stack level
    EXPECT_NE(current(), prog);
    leave_class_file_level(3);
    EXPECT_EQ(current(), prog);
    leave_class_file_level(2);
    EXPECT_EQ(current(), 1);
}

TEST_F(KelpFileTest, StoredObjectOfAClassFileMakesThatFileCurrent) {
    dir.write("prog.k", "start\r\n");
    dir.write("other.k", "start\r\n");
    kelp_file_call("prog");
    uint16_t prog = current();
    kelp_file_call("other");
    Value obj{};
    obj.set_datum(5);
    // The file number in the stored object picks the class file; no name is passed.
    obj.set_file(prog);
    obj.set_len(32);
    obj.set_tf(T_STRUCT);
    EXPECT_EQ(text(call(kelp_file, {V(&obj), kMissing})), dos("prog.klp"));
    EXPECT_EQ(current(), prog);
}

TEST_F(KelpFileTest, OpenSourceFileOfTheProgramIsClosedBeforeReading) {
    dir.write("prog.k", "start\r\n");
    ProgramFile* pf = program_file("prog.k");
    // Must succeed, or the null check on pf->file below would pass without anything having been
    // closed.
    ASSERT_TRUE(open_program_file(pf, "r", "r"));
    kelp_file_call("prog");
    EXPECT_EQ(pf->file, nullptr);
    EXPECT_TRUE(was_read(dos("prog.k")));
}

TEST_F(KelpFileTest, CommandLineNameThatExistsAsNeitherIsError103) {
    EXPECT_FALSE(load_program_from_command_line("missing", 2));
    EXPECT_EQ(errors.take(), std::vector<int>{103});
    EXPECT_FALSE(dir.exists("missing.klp"));
    EXPECT_FALSE(load_program_from_command_line("missing.k", 2));
    EXPECT_EQ(errors.take(), std::vector<int>{103});
    EXPECT_FALSE(dir.exists("missing.klp"));
    // The same name now loads, because a source alone is enough for the class file to be made.
    dir.write("prog.k", "start\r\n");
    EXPECT_TRUE(load_program_from_command_line("prog", 2));
    EXPECT_EQ(current_file()->name, dos("prog.klp"));
}

}  // namespace
}  // namespace kelp::testing
