// The INI file: the default file and where it goes, every command, colour descriptions both
// ways, and the start-up checks (multi-user locks, a second interpreter beside the swap file).
#include "lib/ini.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/config.h"
#include "support/child_process.h"
#include "support/runtime.h"
#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::ErrorRecorder;
using testing::TempDir;

// Splits on CRLF pairs only, so a bare line feed stays inside its line. Text after the last CRLF
// gets a marker, which makes a missing final line end fail the comparison: "a\r\nb" gives "a" and
// "b<no line end>", while "a\r\n" gives just "a". Empty input gives an empty vector.
std::vector<std::string> split_crlf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t j = bytes.find("\r\n", i);
        if (j == std::string::npos) {
            lines.push_back(bytes.substr(i) + "<no line end>");
            break;
        }
        lines.push_back(bytes.substr(i, j - i));
        i = j + 2;
    }
    return lines;
}

// The lines of one scheme with the default attributes, as the written file shows them.
std::vector<std::string> default_scheme_lines(const char* name) {
    return {std::string("Window=") + name,
            "+Mono/Color=Mono",
            "+Normal=Black/Bright White",
            "+Low=Light Blue/Bright White",
            "+Medium=Blue/Bright White",
            "+High=Black/Bright Black",
            "+Bold=Blue/Bright Black",
            "+Message=Gray/Bright White"};
}

// Fixture for tests that work on process-wide state: config(), number_chars(), run() and the INI
// path override. Whatever a test reads into these would be seen by the next one, so TearDown puts
// them back.
class IniTest : public testing::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        dir.mkdir("bin");
        // No file is created at this path. The tests need only its directory, from which the place
        // of kelp.ini is derived.
        run().program_path = dir.host("bin/kelp");
        config().switches = kDefaultSwitches;
    }
    void TearDown() override {
        // Must come before config() is overwritten below, because after that assignment the old
        // contents are gone and could no longer be released.
        free_configuration();
        set_ini_file_override("");
        config() = Config{};
        number_chars() = NumberChars{};
        RuntimeTest::TearDown();
    }
    // Reads `text` as the INI file beside the executable.
    void read_ini(const std::string& text) {
        // Replaces the former file, so a test can call this several times and each call is a
        // complete new read.
        dir.write("bin/kelp.ini", text);
        read_configuration();
    }
    std::vector<std::string> scheme_names() {
        std::vector<std::string> names;
        for (uint16_t i = 0; i < config().scheme_count; ++i) names.push_back(config().schemes[i].name);
        return names;
    }
    TempDir dir;
    // take() returns the codes recorded so far and empties the list, so each check sees only the
    // errors raised since the one before.
    ErrorRecorder errors;
};

TEST_F(IniTest, MissingFileIsWrittenBesideTheExecutableAndReadBack) {
    clear_run_flag(RF_RUNNING);   // as at start-up
    read_configuration();
    EXPECT_TRUE(errors.take().empty());
    EXPECT_FALSE(run().fatal);
    // The two lines holding a single blank are separators around the printer section. They stand
    // next to each other here because no printer is set; WrittenFileCarriesTheSettings shows them
    // with printers in between.
    std::vector<std::string> expected = {"Multiuser=No", "Sync=Yes", "Mem Status=No", "Ram Disk=", " ", " "};
    for (const char* s : {"start", "default"})
        for (const std::string& line : default_scheme_lines(s)) expected.push_back(line);
    EXPECT_EQ(split_crlf(dir.read("bin/kelp.ini")), expected);
    // Writing beside the executable worked, so the fallback in the working directory must stay
    // untouched.
    EXPECT_FALSE(dir.exists("kelp.ini"));

    EXPECT_EQ(scheme_names(), (std::vector<std::string>{"start", "default"}));
    EXPECT_EQ(config().switches, 0x0582);
    // The default attributes, from the colour rules: bright white background 0xF0, grey 0x80.
    const uint8_t attrs[] = {0xF0, 0xF9, 0xF1, 0x80, 0x81, 0xF8};
    for (uint16_t s = 0; s < config().scheme_count; ++s) {
        const ColourScheme& sc = config().schemes[s];
        EXPECT_EQ(sc.kind, 'm');
        // The written file has no Line entry, so this value can come only from the scheme
        // defaults.
        EXPECT_STREQ(sc.line_style, "single");
        // The slots follow the order of the attribute lines in default_scheme_lines(), from Normal
        // to Message. Slot 1, for example, is Light Blue on Bright White: 9 in the low half and 15
        // in the high half, giving 0xF9.
        for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(sc.attr[slot], attrs[slot]) << sc.name << " " << slot;
    }
    // Read again (Kelp:Ini): the same, and no file is written twice.
    EXPECT_TRUE(kelp_ini(nullptr));
    // Still two names: a second read replaces the schemes and does not append to them.
    EXPECT_EQ(scheme_names(), (std::vector<std::string>{"start", "default"}));
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(IniTest, WhereTheFileIsLookedForAndWritten) {
    // The executable's directory cannot take a file: the working directory gets it.
    run().program_path = dir.host("missing-dir/kelp.exe");
    // The order is the search order, the executable's directory first. The .exe ending gives way
    // to .ini.
    EXPECT_EQ(ini_file_candidates(), (std::vector<std::string>{dir.host("missing-dir/kelp.ini"), dir.host("kelp.ini")}));
    read_configuration();
    EXPECT_TRUE(errors.take().empty());
    EXPECT_TRUE(dir.exists("kelp.ini"));
    // A file in the working directory is read when there is none beside the executable.
    dir.write("kelp.ini", "Multiuser=Yes\r\nWindow=Here\r\n");
    read_configuration();
    EXPECT_TRUE(config().multiuser());
    // One Window line in the file is enough to keep "start" and "default" out, and the schemes of
    // the earlier read are gone too.
    EXPECT_EQ(scheme_names(), std::vector<std::string>{"Here"});
    // --ini names the only file, and a missing one is written there.
    set_ini_file_override(dir.host("conf/my.ini"));
    dir.mkdir("conf");
    read_configuration();
    EXPECT_TRUE(dir.exists("conf/my.ini"));
    // The Yes from the former file must not leak into the newly written default, which says No.
    EXPECT_FALSE(config().multiuser());
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(IniTest, StartUpFailuresAreFatal) {
    struct Case {
        const char* what;
        std::string text;   // file contents; empty = no file, written into a missing directory
        int code;
    } cases[] = {
        {"cannot be written", "", 10157},
        {"line without =", "Multiuser=No\r\nNonsense\r\n", 10152},
        {"unknown command", "Colours=many\r\n", 10153},
        {"bad yes/no", "Multiuser=perhaps\r\n", 10151},
        {"unknown colour", "+Normal=Purple/Blue\r\n", 150},
        {"bad drive", "Drive=D:relative\r\n", 10153},
    };
    for (const Case& c : cases) {
        // The fatal flag set by one case would otherwise still be set in the next and make its
        // check pass for nothing. The run state the read needs is then filled in again.
        reset_run_state_for_tests();
        run().jobs[0].exists = true;
        run().program_path = dir.host("bin/kelp");
        // A path inside a directory that does not exist can be neither read nor created. As the
        // override is the only candidate, there is no working directory to fall back on and the
        // write error must surface.
        set_ini_file_override(c.text.empty() ? dir.host("nodir/k.ini") : dir.host("case.ini"));
        if (!c.text.empty()) dir.write("case.ini", c.text);
        read_configuration();
        // Compares the whole list, so a second error following from the first would fail the case
        // as well.
        EXPECT_EQ(errors.take(), std::vector<int>{c.code}) << c.what;
        EXPECT_TRUE(run().fatal) << c.what;
    }
}

TEST_F(IniTest, UnopenableFileIsNotReplaced) {
    dir.mkdir("bin/kelp.ini");   // there, but no file that opens
    dir.write("bin/kelp.ini/keep", "k");
    read_configuration();
    // The path exists, so this must be the open error and not 10157, the code for a failed write.
    // The checks below make sure that neither the directory's content was touched nor a default
    // file written elsewhere.
    EXPECT_EQ(errors.take(), std::vector<int>{10154});
    EXPECT_EQ(dir.read("bin/kelp.ini/keep"), "k");
    EXPECT_FALSE(dir.exists("kelp.ini"));
}

TEST_F(IniTest, YesNoSwitches) {
    struct Case {
        const char* line;
        uint16_t bit;
        bool on;
    } cases[] = {
        {"Multiuser=yes", CS_MULTIUSER, true},  {"Multiuser=On", CS_MULTIUSER, true},
        {"Multiuser=TRUE", CS_MULTIUSER, true}, {"MULTIUSER=  Yes", CS_MULTIUSER, true},
        {"Multiuser=", CS_MULTIUSER, false},    {"Multiuser=No", CS_MULTIUSER, false},
        {"Multiuser=off", CS_MULTIUSER, false}, {"Multiuser=False", CS_MULTIUSER, false},
        {"Sync=No", CS_SYNC, false},            {"Sync=Yes", CS_SYNC, true},
        {"Mem Status=Yes", CS_MEM_STATUS, true}, {"Memory=on", CS_MEM_STATUS, true},
        {"Mouse=No", CS_MOUSE, false},          {"BIOS=yes", CS_BIOS, true},
        {"Mono=yes", CS_MONO, true},            {"Graphics=yes", CS_GRAPHICS, true},
        {"Debug=yes", CS_DEBUG_COLOURS, true},  {"Scroll=no", CS_SCROLL, false},
        {"IsXT=no", CS_ISXT, false},            {"Arrows=yes", CS_ARROWS, true},
    };
    for (const Case& c : cases) {
        // Starts from the opposite of the expected state, so a line that does nothing cannot pass.
        config().switches = c.on ? 0 : 0xFFFF;
        parse_ini_line(c.line);
        EXPECT_EQ(config().on(c.bit), c.on) << c.line;
        // Compares the full word to show that no other switch moved: "Sync=No" starts at 0xFFFF
        // and must clear the CS_SYNC bit alone.
        EXPECT_EQ(config().switches, c.on ? c.bit : static_cast<uint16_t>(0xFFFF & ~c.bit)) << c.line;
    }
    EXPECT_TRUE(errors.take().empty());
    // Abbreviations are refused, although case and leading blanks are not significant and an empty
    // value counts as no.
    parse_ini_line("Multiuser=y");
    EXPECT_EQ(errors.take(), std::vector<int>{10151});
}

TEST_F(IniTest, ColourDescriptions) {
    // The foreground is the low half of the byte and the background the high half; Light, Bright
    // and blink add 8. "lightblue/blink red" is 1+8=9 over 4+8=12, so 0xC9. A missing or unknown
    // colour counts as 0 while the other half is kept: "Purple/Blue" reports 150 and still gives
    // 0x10.
    struct Case {
        const char* description;
        uint8_t attr;
        int error;
    } cases[] = {
        {"Yellow/Blue", 0x1E, 0},
        {"Light Cyan/Bright White", 0xFB, 0},
        {"Black/Bright White", 0xF0, 0},
        {"Gray/Bright White", 0xF8, 0},
        {"Grey/Black", 0x08, 0},
        {"Black/Gray", 0x80, 0},
        {"lightblue/blink red", 0xC9, 0},
        {"Light Yellow/Black", 0x0E, 0},    // yellow is bright already
        {"14/1", 0x1E, 0},
        {"0/7", 0x70, 0},
        {" 4 / 2 ", 0x24, 0},
        {"/", 0x00, 0},
        {"Red", 0x04, 0},
        {"Purple/Blue", 0x10, 150},
        {"Red/Mauve", 0x04, 150},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_colour(c.description), c.attr) << c.description;
        std::vector<int> seen = errors.take();
        EXPECT_EQ(seen, c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.description;
    }
    // The same number can have a different name on each side: 14 is "Yellow" as foreground but
    // "Bright Brown" as background, and 8 is "Gray" or "Bright Black".
    struct Written {
        uint8_t attr;
        const char* description;
    } written[] = {
        {0x1E, "Yellow/Blue"},       {0xFB, "Light Cyan/Bright White"}, {0x08, "Gray/Black"},
        {0x0F, "Bright White/Black"}, {0x8C, "Light Red/Bright Black"}, {0x6D, "Light Magenta/Brown"},
        {0xE2, "Green/Bright Brown"},
    };
    for (const Written& w : written) EXPECT_EQ(colour_description(w.attr), w.description);
    // Every attribute survives being written and read back.
    for (int a = 0; a < 256; ++a) EXPECT_EQ(parse_colour(colour_description(static_cast<uint8_t>(a)).c_str()), a);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(IniTest, ColourSchemes) {
    // Attribute lines belong to the latest Window line above them, so +High goes to the second
    // scheme and the rest to Main.
    read_ini(
        "Window=Main\r\n"
        "+Mono/Color=Color\r\n"
        "+Normal=Yellow/Blue\r\n"
        "+Border=Red/Black\r\n"
        "+Title=Light Green/Black\r\n"
        "+Shadow=Gray/Black\r\n"
        "+Line=DOUBLE-LINES\r\n"
        "Window=A name longer than twenty characters\r\n"
        "+High=White/Red\r\n");
    EXPECT_TRUE(errors.take().empty());
    // Names are cut to twenty characters, which ends the second one after the "t" of "twenty".
    ASSERT_EQ(scheme_names(), (std::vector<std::string>{"Main", "A name longer than t"}));
    const ColourScheme& main = config().schemes[0];
    EXPECT_EQ(main.kind, 'c');
    // The line style is lower-cased and cut to eight characters.
    EXPECT_STREQ(main.line_style, "double-l");
    EXPECT_EQ(main.attr[CLR_NORMAL], 0x1E);
    EXPECT_EQ(main.attr[CLR_LOW], 0xF9);   // untouched: the default
    EXPECT_EQ(main.attr[CLR_BORDER], 0x04);
    EXPECT_EQ(main.attr[CLR_TITLE], 0x0A);
    EXPECT_EQ(main.attr[CLR_SHADOW], 0x08);
    const ColourScheme& second = config().schemes[1];   // starts from the defaults, not from Main
    EXPECT_EQ(second.kind, 'm');
    EXPECT_EQ(second.attr[CLR_NORMAL], 0xF0);
    EXPECT_EQ(second.attr[CLR_HIGH], 0x47);
    // The lookup ignores case and returns the stored entry itself, or null for an unknown name.
    EXPECT_EQ(config().scheme("main"), &config().schemes[0]);
    EXPECT_EQ(config().scheme("none"), nullptr);
}

TEST_F(IniTest, Settings) {
    // Blank lines, and the last one starting with the 0x1A end-of-file mark of DOS text files,
    // must pass without an error even though "ignored" is no command.
    read_ini(
        "Decimal=,\r\n"
        "Explode=7\r\n"
        "Flush=120\r\n"
        "Printer=Laser on LPT1\r\n"
        "Printer=Plotter\r\n"
        "Ram Disk=C:\\TMP\r\n"
        "\r\n"
        "   \r\n"
        "Drive=D:" + dir.path() + "\r\n"
        "\x1A ignored=1\r\n");
    EXPECT_TRUE(errors.take().empty());
    EXPECT_EQ(number_chars().decimal, ',');
    // Choosing the comma as decimal sign also turns the thousands sign into a point, so the two
    // never coincide here.
    EXPECT_EQ(number_chars().thousands, '.');
    EXPECT_EQ(config().explode, 7);
    EXPECT_EQ(memory_stats().min_reserve_kb, 120);
    // Repeated Printer lines add up, each entry closed by a line feed.
    EXPECT_STREQ(config().printers, "Laser on LPT1\nPlotter\n");
    // The closing backslash is added on reading.
    EXPECT_STREQ(config().ram_disk, "C:\\TMP\\");
    EXPECT_EQ(drive_root('D'), dir.path());
    struct Case {
        const char* line;
        // The cases run in order on the same state, so each row also lists the value left by
        // earlier rows. Only the first character of the Explode value counts: "35" gives 3, "x"
        // gives 9 and an empty value 0.
        int explode;
        char decimal;
    } cases[] = {{"Explode=x", 9, ','}, {"Explode=", 0, ','}, {"Explode=35", 3, ','}, {"Decimal=.", 3, '.'}};
    for (const Case& c : cases) {
        parse_ini_line(c.line);
        EXPECT_EQ(config().explode, c.explode) << c.line;
        EXPECT_EQ(number_chars().decimal, c.decimal) << c.line;
    }
    EXPECT_EQ(std::string(config().ram_disk), "C:\\TMP\\");
    parse_ini_line("Ram Disk=");   // an empty value leaves the path
    EXPECT_STREQ(config().ram_disk, "C:\\TMP\\");
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(IniTest, WrittenFileCarriesTheSettings) {
    read_ini("Multiuser=Yes\r\nSync=No\r\nMem Status=Yes\r\nRam Disk=C:\\TMP\r\nDrive=E:" + dir.path() +
             "\r\nPrinter=P1\r\nPrinter=P2\r\nWindow=Main\r\n+Normal=Yellow/Blue\r\n");
    ASSERT_TRUE(write_default_configuration(dir.host("out.ini")));
    std::vector<std::string> expected = {"Multiuser=Yes", "Sync=No", "Mem Status=Yes", "Ram Disk=C:\\TMP\\",
                                         "Drive=E:" + dir.path(), " ", "Printer=P1", "Printer=P2", " ",
                                         "Window=Main", "+Mono/Color=Mono", "+Normal=Yellow/Blue"};
    std::vector<std::string> lines = split_crlf(dir.read("out.ini"));
    // Must stop the test here if the file is too short, since the resize below would otherwise pad
    // it with empty strings. Only the head of the file is compared; the remaining scheme lines are
    // cut off.
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(write_default_configuration(dir.host("nodir/out.ini")));
    EXPECT_EQ(errors.take(), std::vector<int>{10157});
}

TEST_F(IniTest, MultiuserNeedsWorkingLocksWhereTheSwapFileGoes) {
    read_ini("Multiuser=Yes\r\n");
    EXPECT_TRUE(errors.take().empty());
    // The lock file cannot be created in a directory that does not exist, so multi-user mode is
    // refused. The read above, without a Ram Disk, shows that the same switch is accepted where
    // locks work.
    read_ini("Multiuser=Yes\r\nRam Disk=" + dir.path() + "/no/such/dir\r\n");
    EXPECT_EQ(errors.take(), std::vector<int>{10155});
}

// Another interpreter beside the same swap file, played by a child process holding the lock file.
TEST_F(IniTest, SecondInstanceNeedsMultiuserMode) {
    std::string lock = dir.host("swapfile.lck");
    testing::ChildProcess child;
    // The lock has to be held by another process, because POSIX record locks never conflict within
    // one process. The child reports 'L' once it holds a shared lock on the first byte; F_SETLK
    // fails at once instead of waiting.
    int answer = child.start([&]() -> char {
        int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
        struct flock fl{};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        fl.l_len = 1;
        return fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0 ? 'L' : 'x';
    });
    ASSERT_EQ(answer, 'L');

    read_ini("Multiuser=No\r\n");
    EXPECT_EQ(errors.take(), std::vector<int>{10156});
    read_ini("Multiuser=Yes\r\n");
    EXPECT_TRUE(errors.take().empty());

    // Ending the child drops its lock, since the kernel releases record locks when their owner
    // exits.
    child.finish();
    // Alone again: reading twice in one process never refuses itself.
    read_ini("Multiuser=No\r\n");
    read_ini("Multiuser=No\r\n");
    EXPECT_TRUE(errors.take().empty());
}

// The real binary: --ini writes the default file where it points, and a broken file ends the
// start-up with its message.
TEST_F(IniTest, HostOptionIni) {
    std::string kelp = KELP_BINARY;
    // The cd makes the relative INI name land in the temporary directory, and /dev/null as input
    // keeps the interpreter from waiting for a user.
    std::string cmd = "cd '" + dir.path() + "' && KELP_HEADLESS=1 '" + kelp + "' --headless --ini conf.ini </dev/null >out.txt 2>err.txt";
    std::system(cmd.c_str());
    EXPECT_EQ(split_crlf(dir.read("conf.ini")).front(), "Multiuser=No");
    dir.write("bad.ini", "Multiuser=No\r\nno equal sign here\r\n");
    cmd = "cd '" + dir.path() + "' && KELP_HEADLESS=1 '" + kelp + "' --headless --ini bad.ini </dev/null >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    // WIFEXITED comes first because the exit code means something only after a normal exit; death
    // by a signal must not pass as a reported error.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(dir.read("err.txt").find("INI: Equal sign required no equal sign here"), std::string::npos) << dir.read("err.txt");
    // Here --ini has no file name after it, which must end with exit code 2.
    cmd = "'" + kelp + "' --ini </dev/null >/dev/null 2>&1";
    status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
}  // namespace kelp
