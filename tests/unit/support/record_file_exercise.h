// A fixed mix of record and index operations over the current record file, steered by a seed:
// walks, reads of every unit, record locks, index searches, rewrites, new records, deletes and
// index changes. Whatever the file holds, it must end without a crash or a hang. Used by the
// fuzz-style unit test and by the libFuzzer target under tests/fuzz/.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "object/value_access.h"
#include "store/btree.h"
#include "store/node_cache.h"
#include "store/record_file.h"

namespace kelp::testing {

inline void exercise_current_record_file(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](uint32_t n) { return n ? static_cast<uint32_t>(rng() % n) : 0u; };
    Extent* x = current_file();
    if (!x) return;
    uint16_t file = x->number;
    uint32_t bound = std::min<uint32_t>(count_units() + 2, 80);
    static std::vector<uint8_t> buffer(12000);
    auto ref = [&](uint32_t rec) {
        Value r{};
        r.set_datum(rec);
        r.set_file(file);
        return r;
    };

    Value walk{};
    uint8_t first[1019];
    for (int steps = 0; steps < 100 && next_record(&walk, first); ++steps) {
        read_record(&walk, buffer.data(), 1 + pick(static_cast<uint32_t>(buffer.size())));
    }
    for (uint32_t u = 0; u < bound; ++u) {
        Value r = ref(u);
        read_record(&r, buffer.data(), 1 + pick(static_cast<uint32_t>(buffer.size())));
        record_lock(&r, "lcu"[pick(3)]);
        read_node(&r);
    }
    const uint8_t kinds[] = {'r', 'y', 'z', 0x7C, 0xFD};
    IndexEntry cursor{};
    for (int i = 0; i < 40; ++i) {
        Value obj{};
        itok(&obj, static_cast<int32_t>(pick(64)));
        char mode = "\0np"[pick(3)];
        if (pick(4) == 0) cursor.set_found(0);
        index_search(kinds[pick(5)], 0, mode, static_cast<int>(pick(5)), &cursor, nullptr, nullptr, "key", nullptr,
                     pick(2) ? &obj : nullptr);
    }
    for (int i = 0; i < 40; ++i) {
        for (size_t k = 0; k < 2100; ++k) buffer[k] = static_cast<uint8_t>(rng());
        Value r = ref(pick(bound));
        Value obj{}, att{}, ptr{};
        itok(&obj, static_cast<int32_t>(pick(64)));
        itok(&att, static_cast<int32_t>(pick(8)));
        itok(&ptr, static_cast<int32_t>(pick(1000)));
        switch (pick(6)) {
        case 0: write_record(&r, buffer.data(), 1 + pick(2100), pick(2) ? 0 : RW_LARGE); break;
        case 1: delete_record(&r); break;
        case 2: {
            Value fresh = ref(0);
            write_record(&fresh, buffer.data(), 1 + pick(1500), 0);
            break;
        }
        case 3: write_record(&r, buffer.data(), 968, RW_NODE); break;
        case 4: index_add(kinds[pick(5)], 100, nullptr, &ptr, nullptr, "key", &att, &obj); break;
        default: index_delete(kinds[pick(5)], 100, &cursor, nullptr, nullptr, "key", &att, &obj); break;
        }
    }
    node_cache_write_back_one();
    sync_record_files();
    Value again{};
    for (int steps = 0; steps < 100 && next_record(&again, first); ++steps) {
    }
}

}  // namespace kelp::testing
