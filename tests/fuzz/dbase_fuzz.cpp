// libFuzzer target: the input is a dBASE table, its memo file and an NTX index, and the readers
// go over them: the header and every record, every memo, the index walked both ways and
// searched, then changed and walked again. Nothing may crash or run on without end; damage is
// an error report.
//
// Input: two 16-bit little-endian lengths (table, memo), then the table's bytes, the memo's
// bytes, and the rest is the index. tests/fuzz/make_dbase_seeds.py packs the fixtures this way.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target dbase_fuzz
//   python3 tests/fuzz/make_dbase_seeds.py tests/fixtures/dbase seeds/
//   ./build-fuzz/tests/fuzz/dbase_fuzz seeds/ -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/run_state.h"
#include "store/dbase_memo.h"
#include "store/dbase_table.h"
#include "store/ntx_index.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "support/standalone_runtime.h"

namespace {

std::string g_dir;

bool start() {
    if (!kelp::testing::start_standalone_runtime("kelp-dbase-fuzz", &g_dir)) return false;
    std::atexit([] {
        kelp::release_file_list(false);
        kelp::files_stop();
        kelp::memory_release_all();
    });
    return true;
}

void write_file(const std::string& name, const uint8_t* data, size_t n) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    if (n) std::fwrite(data, 1, n, f);
    std::fclose(f);
}

void exercise_index(kelp::OpenFile* f) {
    using namespace kelp;
    NtxIndex ix;
    if (!ix.open(f)) return;
    NtxEntry e;
    std::vector<NtxEntry> seen;
    for (bool ok = ix.first(&e); ok && seen.size() < 3000; ok = ix.next(e, &e)) seen.push_back(e);
    size_t back = 0;
    for (bool ok = ix.last(&e); ok && back < 3000; ok = ix.prev(e, &e)) ++back;
    for (size_t i = 0; i < seen.size(); i += 1 + seen.size() / 8) {
        ix.seek(seen[i].key.substr(0, 1 + i % ix.key_size()), &e);
        ix.next(seen[i], &e);
    }
    // Changes: a few keys in, some of those seen out; then the walk again.
    std::string key(ix.key_size(), 'm');
    for (uint32_t r = 1; r <= 40 && !ix.failed(); ++r) {
        key[r % key.size()] = static_cast<char>('a' + r % 26);
        ix.insert(key, r);
    }
    for (size_t i = 0; i < seen.size() && i < 60 && !ix.failed(); i += 2) ix.remove(seen[i].key, seen[i].record);
    size_t again = 0;
    for (bool ok = ix.first(&e); ok && again < 5000; ok = ix.next(e, &e)) ++again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = start();
    if (!ready || size < 4) return 0;
    size_t table_n = data[0] | data[1] << 8;
    size_t memo_n = data[2] | data[3] << 8;
    data += 4;
    size -= 4;
    if (table_n > size) table_n = size;
    if (memo_n > size - table_n) memo_n = size - table_n;
    write_file("fuzz.dbf", data, table_n);
    write_file("fuzz.dbt", data + table_n, memo_n);
    write_file("fuzz.ntx", data + table_n + memo_n, size - table_n - memo_n);

    OpenFile* tf = file_open("fuzz.dbf", "r+b");
    OpenFile* mf = file_open("fuzz.dbt", "r+b");
    OpenFile* xf = file_open("fuzz.ntx", "r+b");
    if (tf) {
        DbTable t;
        t.file = tf;
        if (dbf_read_header(&t, tf->name)) {
            MemoFile memo;
            if (mf) memo_open(&memo, mf, !dbf_version_writable(t.header.version));
            std::vector<uint8_t> rec(t.header.record_length);
            uint32_t count = t.header.records < 2000 ? t.header.records : 2000;
            for (uint32_t n = 1; n <= count; ++n) {
                if (!dbf_read_record(&t, n, rec.data())) break;
                for (const DbField& f : t.header.fields) {
                    std::string value;
                    if (f.type == 'M' && mf) memo_read(&memo, memo_block_of(rec.data() + f.offset, f.length), &value);
                    else value = trimmed_field(rec.data(), f);
                    if (f.type == 'L') logical_of(rec.data(), f);
                }
            }
            // A memo rewritten into the first record's blocks, or appended.
            if (mf && count) {
                uint32_t block = 0;
                memo_write(&memo, 1 + data[0] % 4, std::string(data[1] % 2 ? 700 : 20, 'z'), &block);
            }
        }
    }
    if (xf) exercise_index(xf);
    if (tf) file_close(tf);
    if (mf) file_close(mf);
    if (xf) file_close(xf);
    clear_run_flag(RF_ERROR_PENDING | RF_EXIT);
    run().quit = 0;
    run().stop = 0;
    return 0;
}
