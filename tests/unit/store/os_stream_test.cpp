// The DOS devices and files that are not regular files: read and written in order, what was
// read ahead kept with the stream, seeks and locks refused; the names that stand for devices.
#include "store/os_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/config.h"
#include "host/console.h"
#include "store/dos_name.h"
#include "store/os_file.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::ErrorRecorder;

TEST(DosDevices, NamesThatStandForDevices) {
    struct Case {
        const char* given;
        DosDevice device;
        const char* dos;
    } cases[] = {
        {"CON", DosDevice::Console, "CON"},       {"con", DosDevice::Console, "CON"},
        {"c:\\tmp\\con.txt", DosDevice::Console, "CON"},   // any directory, any extension
        {"CON:", DosDevice::Console, "CON"},      {"nul", DosDevice::Null, "NUL"},
        {"PRN", DosDevice::Printer, "PRN"},       {"lpt1", DosDevice::Printer, "LPT1"},
        {"AUX", DosDevice::Serial, "AUX"},        {"com3.dat", DosDevice::Serial, "COM3"},
        {"console", DosDevice::None, nullptr},    {"conx.txt", DosDevice::None, nullptr},
        {"lpt0", DosDevice::None, nullptr},       {"c:\\con\\data.txt", DosDevice::None, nullptr},
    };
    for (const Case& c : cases) {
        DosName d = resolve_file_name(c.given);
        EXPECT_EQ(d.device, c.device) << c.given;
        if (c.dos) {
            EXPECT_EQ(d.dos, c.dos) << c.given;
            EXPECT_EQ(d.host, "") << c.given;
        }
    }
    // A program named on the command line is a Linux path: con.k is a file.
    EXPECT_EQ(resolve_whole_name("con.k").device, DosDevice::None);
}

class StreamTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        config().switches = kDefaultSwitches;
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        screen = std::tmpfile();
        host::set_console_streams(screen, in[0]);
    }
    void TearDown() override {
        files_stop();
        host::set_console_streams(nullptr, -1);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) close(fd);
        std::fclose(screen);
        RuntimeTest::TearDown();
    }
    void give_input(const std::string& bytes) {
        ASSERT_EQ(write(in[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(in[1]);
        in[1] = -1;
    }
    // The name of a pipe end, as a program could give it.
    static std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }
    std::string written_to_console() {
        host::console_flush();
        std::rewind(screen);
        std::string got;
        for (int c; (c = std::fgetc(screen)) != EOF;) got += static_cast<char>(c);
        return got;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    std::FILE* screen = nullptr;
    ErrorRecorder errors;
};

TEST_F(StreamTest, ConReadsStandardInputAndWhatWasReadAheadOutlivesTheHandle) {
    give_input("one\r\ntwo\nthree\rfour");
    DosName con = resolve_file_name("CON");
    OpenFile* f = file_open_sequential(con, "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(file_is_sequential(f));
    std::string line;
    ASSERT_TRUE(file_read_line(f, &line));
    EXPECT_EQ(line, "one");
    file_close(f);
    // Opened again in another mode: the rest is still there, in order.
    f = file_open_sequential(con, "r+b");
    uint32_t got = 0;
    const uint8_t* p = file_read_block(f, 4, &got);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), got), "two\n");
    file_close(f);
    f = file_open_sequential(con, "rt");
    ASSERT_TRUE(file_read_line(f, &line));
    EXPECT_EQ(line, "three");
    ASSERT_TRUE(file_read_line(f, &line));
    EXPECT_EQ(line, "four");   // the last line needs no line end
    EXPECT_FALSE(file_read_line(f, &line));
    file_close(f);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(StreamTest, ConWritesStandardOutputAndNulSwallowsWhatItIsGiven) {
    OpenFile* con = file_open_sequential(resolve_file_name("con"), "at");
    OpenFile* nul = file_open_sequential(resolve_file_name("NUL"), "r+b");
    ASSERT_NE(con, nullptr);
    ASSERT_NE(nul, nullptr);
    EXPECT_TRUE(file_write_line(con, "a line"));
    EXPECT_TRUE(file_write_block(nul, 5, "bytes"));
    EXPECT_TRUE(file_write_block(con, 3, "raw"));
    std::string line;
    EXPECT_FALSE(file_read_line(nul, &line));
    EXPECT_EQ(file_read_block(nul, 10), nullptr);
    file_close(con);
    file_close(nul);
    EXPECT_EQ(written_to_console(), "a line\r\nraw");
}

TEST_F(StreamTest, PrinterAndSerialDevicesAreRefused) {
    for (const char* name : {"PRN", "lpt2", "aux", "COM1"}) {
        set_os_error(0);
        EXPECT_EQ(file_open_sequential(resolve_file_name(name), "w"), nullptr) << name;
        EXPECT_EQ(os_error(), ENODEV) << name;
    }
    // The file layer's own files (record files, sources) are never devices.
    EXPECT_EQ(file_open(resolve_file_name("CON"), "r"), nullptr);
}

TEST_F(StreamTest, APipeOpensForTheProgramsFilesOnly) {
    DosName w = resolve_file_name(fd_path(out[1]).c_str());
    EXPECT_EQ(file_open(w, "w"), nullptr);   // a record file or a source is never a pipe
    EXPECT_EQ(os_error(), EINVAL);
    OpenFile* f = file_open_sequential(w, "at");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(file_write_line(f, "through the pipe"));
    EXPECT_TRUE(file_seek(f, 0, 2));     // its end is where it is written
    file_close(f);
    close(out[1]);
    out[1] = -1;
    char buf[64];
    ssize_t n = read(out[0], buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "through the pipe\r\n");
}

TEST_F(StreamTest, SeeksElsewhereAndLocksFail) {
    give_input("abcdef");
    config().switches |= CS_MULTIUSER;
    OpenFile* f = file_open_sequential(resolve_file_name(fd_path(in[0]).c_str()), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(file_read_block(f, 2), nullptr);
    EXPECT_TRUE(file_seek(f, 2, 0));      // where it is
    EXPECT_TRUE(file_seek(f, 0, 1));
    errors.take();
    EXPECT_FALSE(file_seek(f, 0, 0));     // back to the start
    EXPECT_EQ(errors.take(), std::vector<int>{138});
    EXPECT_EQ(os_error(), 0);             // taken by the report as its system error
    EXPECT_FALSE(file_seek(f, 10, 0));
    EXPECT_EQ(errors.take(), std::vector<int>{138});
    EXPECT_FALSE(file_lock(f));
    EXPECT_FALSE(file_lock_region(f, 0, 2));
    const uint8_t* p = file_read_block(f, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "cdef");
    file_close(f);
}

}  // namespace
}  // namespace kelp
