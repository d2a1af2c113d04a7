// A class file written by one process and opened by another: the methods are all there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "object/array.h"
#include "support/child_process.h"
#include "support/class_files.h"

namespace kelp::testing {
namespace {

class ClassFileProcessTest : public ClassFileTest {};

// The names Method:Arr gives for a class, one a line.
std::string listed(const char* cls) {
    Value* a = call(method_arr, {S(cls)});
    Image* array = a ? object_of(a) : nullptr;
    std::string out;
    for (int32_t i = 1; array && i <= array_length(array); ++i)
        if (Element* e = array_element(array, i)) out += text(&e->value) + "\n";
    return out;
}

TEST_F(ClassFileProcessTest, ClassFileOpenedByAFreshProcessListsTheSameMethods) {
    std::string source = "class:prog count\r\nprog:start\r\n  x\r\nprog:tally(n)\r\n  n\r\n";
    for (int i = 0; i < 30; ++i) source += "prog:method" + std::to_string(i) + "\r\n  Return(" + std::to_string(i) + ")\r\n";
    dir.write("prog.k", source);
    set_time("prog.k", 0);

    // Both children start from this process's state, so the second knows nothing of what the
    // first did but what it finds in the class file.
    ChildProcess writer;
    int wrote = writer.start([this] {
        if (kelp_file_call("prog.k") != dos("prog.klp") || !was_read(dos("prog.k"))) return 'n';
        std::ofstream(dir.host("first.txt"), std::ios::binary) << listed("prog");
        sync_record_files();
        close_all_record_files();
        return 'y';
    });
    writer.finish();
    ASSERT_EQ(wrote, 'y');

    ChildProcess reader;
    int answer = reader.start([this] {
        if (kelp_file_call("prog") != dos("prog.klp") || was_read(dos("prog.k"))) return 'n';
        std::ofstream(dir.host("second.txt"), std::ios::binary) << listed("prog");
        return 'y';
    });
    reader.finish();
    ASSERT_EQ(answer, 'y');

    std::string first = dir.read("first.txt");
    EXPECT_EQ(dir.read("second.txt"), first);
    EXPECT_EQ(first.substr(0, 35), "Class Prog\nMethod0\nMethod1\nMethod10");
    EXPECT_NE(first.find("\nStart\nTally\n"), std::string::npos);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 33);
}

}  // namespace
}  // namespace kelp::testing
