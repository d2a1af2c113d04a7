// libFuzzer target: the input is a list of changes to a sound class file (bytes set, flipped or
// moved, links pointing elsewhere, the file cut), which is then opened as `kelp prog.klp` would
// open it: its methods are looked up and run from the damaged records and index, its method
// list read, and its sources written back, with a budget of lines.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target class_file_fuzz
//   setpriv --reuid=nobody --regid=nogroup --clear-groups \
//     ./build-fuzz/tests/fuzz/class_file_fuzz -max_total_time=300 corpus/
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_interpreter.h"

namespace {

// A program of a few classes, a method of several blocks and enough methods for an index of
// more than one level. Its start calls every kind of method and the method built-ins.
std::string program_source() {
    std::string s =
        "class:prog count name\r\n"
        "class:person name index:name city n f motto notes list friend\r\n"
        "class:point x y label\r\n"
        "class:spot:point z\r\n"
        "prog:start\r\n"
        "  New i, s, a, point:p, spot:q\r\n"
        "  s = \"\"\r\n"
        "  s = s + Kelp:Do(\"Prog:M39(2)\")\r\n"
        "  For (i = 0 Thru 39)\r\n"
        "    s = s + Prog:Each(i)\r\n"
        "  p->x = 3\r\n"
        "  q->z = 4\r\n"
        "  s = s + Point:Show(p) + Poly:Show(q) + Prog:Long(2)\r\n"
        "  a = Method:Arr(\"prog\")\r\n"
        "  s = s + Arr:Len(a) + Method:Find(\"prog\", \"m7\")\r\n"
        "  a = Text:Add(\"prog:added\", Null)\r\n"
        "  Text:Add(\"  Return 5\", a)\r\n"
        "  Method:Add(a)\r\n"
        "  s = s + Prog:Added\r\n"
        "  Method:Del(\"prog\", \"m3\")\r\n"
        "  s = s + Prog:Data\r\n"
        "  Class:Write\r\n"
        "  File:Create(\"r.txt\")\r\n"
        "  File:Write(\"r.txt\", s)\r\n"
        "  File:Close(\"r.txt\")\r\n"
        "  Kelp:Exit(0)\r\n"
        // Structures, texts and arrays kept in the class file: the first run writes them, every
        // later run reads them back through the class index, changes them and writes them again.
        "prog:data\r\n"
        "  New p, s, t, a, i, person:ada, person:bob\r\n"
        "  p = Struct:Find(\"person\", \"name\", \"\")\r\n"
        "  If p\r\n"
        "    s = \"\"\r\n"
        "    While p\r\n"
        "      s = s + p->name + p->n + p->f + p->motto + Arr:Len(p->list) + p->list[40] + p->friend->name\r\n"
        "      t = Text:Top(p->notes)\r\n"
        "      While t\r\n"
        "        s = s + Str:Len(t)\r\n"
        "        t = Text:Next(t)\r\n"
        "      p->n = p->n + 1\r\n"
        "      Text:Add(\"one more line\", p->notes)\r\n"
        "      Kelp:Write(p)\r\n"
        "      p = Struct:Next(\"person\", \"name\", p)\r\n"
        "    Return s\r\n"
        "  ada->name = \"Ada\"\r\n"
        "  ada->n = 12\r\n"
        "  ada->f = 1.5\r\n"
        "  ada->motto = \"a string that is well over seven characters\"\r\n"
        "  For (i = 1 Thru 60)\r\n"
        "    a[i] = \"item \" + i\r\n"
        "  ada->list = a\r\n"
        "  t = Text:Add(\"first line of the notes\", Null)\r\n"
        "  For (i = 1 Thru 40)\r\n"
        "    Text:Add(\"  line \" + i + \" of the notes, long enough to fill a few blocks\", t)\r\n"
        "  ada->notes = t\r\n"
        "  bob->name = \"Bob\"\r\n"
        "  bob->notes = Text:Add(\"bob's notes\", Null)\r\n"
        "  ada->friend = bob\r\n"
        "  bob->friend = ada\r\n"
        "  Kelp:Write(ada)\r\n"
        "  Kelp:Write(bob)\r\n"
        "  Return \"made\"\r\n"
        "point:show(p)\r\n"
        "  Return p->x + \"/\" + p->label\r\n"
        "spot:show(p)\r\n"
        "  Return Point:Show(p) + p->z\r\n"
        "prog:long(n)\r\n"
        "  New k\r\n"
        "  k = n\r\n";
    for (int i = 0; i < 60; ++i)
        s += "  k = k + 1   | step " + std::to_string(i) + " of a method whose text needs several blocks\r\n";
    s += "  Return k\r\n";
    // Every method called by its name.
    s += "prog:each(i)\r\n  Switch i\r\n";
    for (int i = 0; i < 40; ++i)
        s += "    Case " + std::to_string(i) + "\r\n      Return Prog:M" + std::to_string(i) + "(" + std::to_string(i % 3) + ")\r\n";
    for (int i = 0; i < 40; ++i) {
        std::string n = std::to_string(i);
        s += "prog:m" + n + "(v)\r\n  If v > " + n + "\r\n    Return Prog:M0(v - 1)\r\n  Return \"m" + n + "\" + v\r\n";
    }
    return s;
}

std::string g_base;

bool start() {
    using namespace kelp;
    if (fuzzing::enter_fuzz_directory("kelp-fuzz-class").empty()) return false;
    fuzzing::write_file("prog.k", program_source());
    fuzzing::run_whole("prog.k", 100000);
    std::remove("prog.k");
    g_base = fuzzing::read_file("prog.klp");
    // The sound file, for reproducing what an input found with the interpreter itself.
    fuzzing::write_file("sound.klp", g_base);
    std::fprintf(stderr, "class_file_fuzz: the sound file's run gave \"%s\"\n", fuzzing::read_file("r.txt").c_str());
    if (g_base.size() <= 64) {
        std::fprintf(stderr, "class_file_fuzz: the program was not compiled\n");
        return false;
    }
    return true;
}

void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each change is five bytes: what, a position of three bytes, a value.
std::string damaged(const uint8_t* data, size_t size) {
    std::string f = g_base;
    for (size_t k = 0; k + 5 <= size && !f.empty(); k += 5) {
        size_t at = ((size_t(data[k + 1]) << 16) | (size_t(data[k + 2]) << 8) | data[k + 3]) % f.size();
        uint8_t v = data[k + 4];
        size_t unit = at / 64 * 64;
        switch (data[k] % 6) {
        case 0: f[at] = static_cast<char>(v); break;
        case 1: f[at] = static_cast<char>(f[at] ^ (1u << (v % 8))); break;
        case 2: put32(f, unit + (v % 6) * 4, v % 3 == 0 ? v * 7 : static_cast<uint32_t>(f.size() / 64 + v % 5)); break;
        case 3: f.resize(at); break;
        case 4: {   // one unit copied over another
            size_t from = (size_t(v) * 64) % f.size() / 64 * 64;
            for (size_t b = 0; b < 64 && from + b < f.size() && unit + b < f.size(); ++b) f[unit + b] = f[from + b];
            break;
        }
        default: put32(f, unit, static_cast<uint32_t>(v)); break;   // a block's link
        }
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = start();
    if (!ready) return 0;
    std::remove("prog.k");
    fuzzing::write_file("prog.klp", damaged(data, size));
    fuzzing::run_whole("prog.klp");
    return 0;
}
