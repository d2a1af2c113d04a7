// DOS-form names against a real directory tree: drives, letter case, separators, "." and "..",
// names that do not exist yet, default extensions and the current directory.
#include "store/dos_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace kelp {
namespace {

using testing::TempDir;

// Each row gives a text as typed and the name left after cleaning. The first blank ends the name,
// so " leading" comes out empty, and brackets and the 0xFF byte are dropped. A hyphen pair becomes
// a drive only at the very start and around a letter: "-d-\work\x.txt" turns into "d:\work\x.txt".
TEST(NormaliseFileName, CutsCleansAndMakesDrives) {
    struct Case {
        const char* given;
        const char* normalised;
    } cases[] = {
        {"data\\cust.dbf", "data\\cust.dbf"},
        {"cust.dbf more words", "cust.dbf"},
        {"[data]\\cust.dbf", "data\\cust.dbf"},
        {"cu\xFFst.dbf", "cust.dbf"},
        {"-d-\\work\\x.txt", "d:\\work\\x.txt"},
        {"-1-x", "-1-x"},          // not a drive letter
        {"a-b-c", "a-b-c"},        // hyphens elsewhere stay
        {"", ""},
        {" leading", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalise_file_name(c.given), c.normalised) << c.given;
    // The over-long name comes back cut to exactly kMaxGivenName characters, and a null pointer
    // counts as an empty name.
    std::string long_name(100, 'x');
    EXPECT_EQ(normalise_file_name(long_name.c_str()).size(), kMaxGivenName);
    EXPECT_EQ(normalise_file_name(nullptr), "");
}

// DUP.txt and dup.txt differ only in letter case, so the tree needs a host file system that keeps
// them apart; elsewhere the second write would replace the first.
class DosNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("data/cust.dbf", "1");
        dir.write("Data2/Cust.DBF", "2");
        dir.write("Mixed/Sub/File.TXT", "3");
        dir.write("DUP.txt", "upper");
        dir.write("dup.txt", "lower");
        // A directory with a dot in its name, so that "a.b\prog" shows the default extension
        // depending on the last part of the path alone.
        dir.mkdir("a.b");
    }
    TempDir dir;
};

TEST_F(DosNameTest, ResolvesAgainstTheDisk) {
    // The same directory in host form and in DOS form. Rows build on both: d.substr(2) drops the
    // drive letter and colon to make a root-relative name, and the text after the last '/' of t is
    // the directory's own name, used to climb out of it and back in.
    const std::string t = dir.path();
    const std::string d = dir.dos();
    struct Case {
        std::string given;
        const char* ext;
        std::string host;
        std::string dos;
    } cases[] = {
        {"data\\cust.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        {"DATA\\CUST.DBF", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        {"data/CUST.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        {"data2\\cust.dbf", nullptr, t + "/Data2/Cust.DBF", d + "\\DATA2\\CUST.DBF"},
        {"mixed\\SUB\\file.txt", nullptr, t + "/Mixed/Sub/File.TXT", d + "\\MIXED\\SUB\\FILE.TXT"},
        {"mixed\\sub\\..\\Sub\\.\\file.txt", nullptr, t + "/Mixed/Sub/File.TXT", d + "\\MIXED\\SUB\\FILE.TXT"},
        {".\\data\\\\cust.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        // Names that do not exist keep the spelling given; existing directories are matched.
        {"New.Txt", nullptr, t + "/New.Txt", d + "\\NEW.TXT"},
        {"MIXED\\newdir\\New.Txt", nullptr, t + "/Mixed/newdir/New.Txt", d + "\\MIXED\\NEWDIR\\NEW.TXT"},
        // An exact match wins; otherwise the lowest entry in byte order.
        {"dup.txt", nullptr, t + "/dup.txt", d + "\\DUP.TXT"},
        {"DUP.txt", nullptr, t + "/DUP.txt", d + "\\DUP.TXT"},
        {"Dup.TXT", nullptr, t + "/DUP.txt", d + "\\DUP.TXT"},
        // Drive and root-relative forms of the same file.
        {d + "\\data\\cust.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        {d.substr(2) + "\\Data\\Cust.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        {t + "/data/cust.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        {"-c-" + d.substr(2) + "\\data\\cust.dbf", nullptr, t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
        // ".." stops at the root.
        {"C:\\..\\..", nullptr, "/", "C:\\"},
        {"data\\..\\..\\" + t.substr(t.rfind('/') + 1) + "\\data\\cust.dbf", nullptr, t + "/data/cust.dbf",
         d + "\\DATA\\CUST.DBF"},
        // Default extensions, in the letter case of the name.
        {"prog", "klp", t + "/prog.klp", d + "\\PROG.KLP"},
        {"PROG", "klp", t + "/PROG.KLP", d + "\\PROG.KLP"},
        {"prog.k", "klp", t + "/prog.k", d + "\\PROG.K"},
        {"a.b\\prog", "klp", t + "/a.b/prog.klp", d + "\\A.B\\PROG.KLP"},
        {"data\\cust", ".dbf", t + "/data/cust.dbf", d + "\\DATA\\CUST.DBF"},
    };
    for (const Case& c : cases) {
        // Relative rows expect results below t, so they hold only while the temporary directory is
        // the current one. The host name keeps the spelling found on disk, while the DOS name is
        // upper-cased throughout.
        DosName n = resolve_file_name(c.given.c_str(), c.ext);
        EXPECT_EQ(n.host, c.host) << c.given;
        EXPECT_EQ(n.dos, c.dos) << c.given;
    }
}

TEST_F(DosNameTest, UnusableNames) {
    // Q: is not mapped, so it fails with a path from its root as well as with one relative to the
    // drive.
    for (const char* given : {"", " ", "Q:\\x.txt", "q:x"}) EXPECT_FALSE(resolve_file_name(given).valid()) << given;
}

TEST_F(DosNameTest, MappedDrives) {
    // The letter is given in lower case here and asked for in upper case below: drive letters
    // match in either case. C: keeps its root "/" and does not count as explicitly mapped.
    ASSERT_TRUE(map_drive('d', dir.host("data")));
    EXPECT_TRUE(drive_mapped_explicitly('D'));
    EXPECT_FALSE(drive_mapped_explicitly('C'));
    EXPECT_EQ(drive_root('C'), "/");
    DosName n = resolve_file_name("D:\\CUST.DBF");
    EXPECT_EQ(n.host, dir.host("data/cust.dbf"));
    EXPECT_EQ(n.dos, "D:\\CUST.DBF");
    // The deepest drive root holds a path.
    EXPECT_EQ(dos_form_of(dir.host("data/cust.dbf")), "D:\\CUST.DBF");
    // Data2 is not inside data, so D: cannot hold it and the name falls back to C:.
    EXPECT_EQ(dos_form_of(dir.host("Data2")), dir.dos() + "\\DATA2");
    // A drive must be a letter and its root an absolute path; otherwise the mapping is refused.
    EXPECT_FALSE(map_drive('1', "/tmp"));
    EXPECT_FALSE(map_drive('e', "relative/dir"));
}

TEST_F(DosNameTest, CurrentDirectoryAndDrives) {
    ASSERT_TRUE(map_drive('D', dir.host("Mixed")));
    EXPECT_TRUE(dos_change_directory("data"));
    EXPECT_EQ(dos_current_directory(), dir.dos() + "\\DATA");
    EXPECT_EQ(resolve_file_name("cust.dbf").host, dir.host("data/cust.dbf"));
    EXPECT_TRUE(dos_change_directory(".."));
    EXPECT_EQ(dos_current_directory(), dir.dos());

    // Drive D: has its own current directory; C: remembers where it was.
    EXPECT_TRUE(dos_change_directory("D:\\sub"));
    EXPECT_EQ(dos_current_directory(), "D:\\SUB");
    EXPECT_EQ(resolve_file_name("file.txt").host, dir.host("Mixed/Sub/File.TXT"));
    // No backslash follows "C:", so the name starts from the directory C: remembers, although D:
    // is the current drive at this point.
    EXPECT_EQ(resolve_file_name(("C:" + std::string("data\\cust.dbf")).c_str()).host, dir.host("data/cust.dbf"));
    // A bare drive name switches drives and lands in the directory that drive remembers, not in
    // its root.
    EXPECT_TRUE(dos_change_directory("C:"));
    EXPECT_EQ(dos_current_directory(), dir.dos());
    EXPECT_TRUE(dos_change_directory("d:"));
    EXPECT_EQ(dos_current_directory(), "D:\\SUB");
    // A lone backslash means the root of the current drive, which is D: here, so the host
    // directory is Mixed.
    EXPECT_TRUE(dos_change_directory("\\"));
    EXPECT_EQ(dos_current_directory(), "D:\\");
    // Back to a known directory, which the loop below compares with after each refusal.
    EXPECT_TRUE(dos_change_directory(dir.dos().c_str()));

    // Failures change nothing.
    for (const char* bad : {"nowhere", "data\\cust.dbf", "Q:", "Q:\\x", ""}) {
        // The rows cover a missing directory, a file where a directory is needed, an unmapped
        // drive with and without a path, and an empty name.
        EXPECT_FALSE(dos_change_directory(bad)) << bad;
        EXPECT_EQ(dos_current_directory(), dir.dos()) << bad;
    }
}

}  // namespace
}  // namespace kelp
