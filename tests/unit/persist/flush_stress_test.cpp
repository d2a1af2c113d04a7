// Many structures and long strings made, changed, dropped and deleted, with flushes forced every
// few hundred operations (and whenever the memory check asks), checked against a model: nothing
// lost, nothing resurrected; then the swap file passes a consistency walk of its chains and index.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "object/global_variables.h"
#include "interp/object_builtins.h"
#include "support/builtin_call.h"
#include "support/deletion_store.h"
#include "support/record_file_check.h"

namespace kelp {
namespace {

constexpr int kBuckets = 40;
constexpr int kOperations = 9000;
constexpr int kFlushEvery = 300;

struct ModelObject {
    int32_t num = 0;
    std::string text;
    int ref = 0;          // id of the object its "ref" member names, 0 none
    bool in_bucket = true;
    bool deleted = false;
};

class FlushStress : public testing::DeletionStoreTest {
protected:
    void SetUp() override {
        DeletionStoreTest::SetUp();
        for (int b = 0; b < kBuckets; ++b) {
            Value bucket = swap_structure({});
            std::string name = "b" + std::to_string(b);
            set_element_value(global_structure(), name.c_str(), &bucket);
            buckets_.push_back(bucket);
        }
    }

    std::string random_text(size_t min, size_t max) {
        size_t n = min + rng_() % (max - min + 1);
        std::string s(n, ' ');
        for (char& c : s) c = static_cast<char>('a' + rng_() % 26);
        return s;
    }
    static std::string object_name(int id) { return "o" + std::to_string(id); }
    static std::string string_name(int id) { return "s" + std::to_string(id); }
    Value& bucket_of(int id) { return buckets_[static_cast<size_t>(id % kBuckets)]; }
    // A copy of member `name` of the bucket that holds id (null when it has none).
    Value member_of(int id, const std::string& name) {
        Value out{};
        Image* b = object_of(&bucket_of(id));
        for (int k = 1; b && k < b->count; ++k) {
            const char* label = text_of(&b->elements[k].label);
            if (label && name == label) copy_value(&out, &b->elements[k].value);
        }
        return out;
    }
    int pick(const std::map<int, ModelObject>& m, bool in_bucket_only) {
        std::vector<int> ids;
        for (const auto& [id, o] : m)
            if (!o.deleted && (!in_bucket_only || o.in_bucket)) ids.push_back(id);
        return ids.empty() ? 0 : ids[rng_() % ids.size()];
    }
    // The objects a program can still reach: those in buckets and those their refs lead to.
    std::set<int> reachable() {
        std::set<int> out;
        std::vector<int> todo;
        for (const auto& [id, o] : objects_)
            if (o.in_bucket && !o.deleted) todo.push_back(id);
        while (!todo.empty()) {
            int id = todo.back();
            todo.pop_back();
            if (!out.insert(id).second) continue;
            if (int r = objects_[id].ref) todo.push_back(r);
        }
        return out;
    }

    void create_object() {
        int id = ++last_id_;
        ModelObject o;
        o.num = static_cast<int32_t>(rng_() % 100000) + 1;
        o.text = random_text(8, 120);
        o.ref = rng_() % 3 == 0 ? pick(objects_, true) : 0;
        Value s = testing::structure_with({{"text", o.text.c_str()}});
        set_element_int(&s, "id", id);
        set_element_int(&s, "num", o.num);
        Value target = o.ref ? member_of(o.ref, object_name(o.ref)) : Value{};
        set_element_value(&s, "ref", &target);
        set_element_value(&bucket_of(id), object_name(id).c_str(), &s);
        objects_[id] = o;
    }
    void change_object(int id) {
        ModelObject& o = objects_[id];
        Value s = member_of(id, object_name(id));
        o.num = static_cast<int32_t>(rng_() % 100000) + 1;
        o.text = random_text(8, 120);
        set_element_int(&s, "num", o.num);
        set_element_text(&s, "text", o.text.c_str());
    }
    void drop_object(int id, bool del) {
        ModelObject& o = objects_[id];
        o.in_bucket = false;
        if (!del) {
            set_element_value(&bucket_of(id), object_name(id).c_str(), nullptr);
            return;
        }
        // Kelp:Del of the bucket's member: the member is cleared, every reference the program
        // can reach is swept away, and the object is deleted.
        Image* b = object_of(&bucket_of(id));
        for (int k = 1; b && k < b->count; ++k) {
            const char* label = text_of(&b->elements[k].label);
            if (!label || object_name(id) != label) continue;
            Value at;
            make_element_reference(k, &bucket_of(id), &at);
            testing::call(del_, {testing::V(&at)});
            break;
        }
        std::set<int> live = reachable();
        for (auto& [other, m] : objects_)
            if (m.ref == id && live.count(other)) m.ref = 0;
        o.deleted = true;
    }

    void check_model(const char* when) {
        std::set<int> live = reachable();
        for (auto& [id, o] : objects_) {
            Value s = member_of(id, object_name(id));
            if (!o.in_bucket) {
                EXPECT_TRUE(is_null(&s)) << when << ": object " << id << " came back";
                if (!live.count(id)) continue;
                // Dropped from its bucket but still named by a ref: reached through that.
                for (auto& [holder, h] : objects_)
                    if (h.ref == id && live.count(holder) && h.in_bucket) {
                        Value hv = member_of(holder, object_name(holder));
                        if (Value* r = element_value(&hv, "ref")) copy_value(&s, r);
                        break;
                    }
                if (is_null(&s)) continue;
            }
            ASSERT_TRUE(is_object(&s)) << when << ": object " << id << " lost";
            EXPECT_EQ(id, element_int(&s, "id")) << when;
            EXPECT_EQ(o.num, element_int(&s, "num")) << when << ": object " << id;
            EXPECT_EQ(o.text, testing::text(element_value(&s, "text"))) << when << ": object " << id;
            Value* r = element_value(&s, "ref");
            if (o.ref == 0) {
                EXPECT_TRUE(is_null(r)) << when << ": object " << id << " names a deleted object";
            } else {
                ASSERT_TRUE(r && is_object(r)) << when << ": object " << id << " lost its ref";
                EXPECT_EQ(o.ref, element_int(r, "id")) << when << ": object " << id;
            }
        }
        for (auto& [id, text] : strings_) {
            Value v = member_of(id, string_name(id));
            EXPECT_EQ(text, testing::text(&v)) << when << ": string " << id;
        }
    }

    std::mt19937 rng_{20240917};
    std::vector<Value> buckets_;
    std::map<int, ModelObject> objects_;
    std::map<int, std::string> strings_;   // "" once dropped
    int last_id_ = 0;
    BuiltinFn del_ = [] {
        for (const BuiltinEntry* e = kObjectBuiltins; e->method; ++e)
            if (std::string(e->method) == "del") return e->fn;
        return BuiltinFn{};
    }();
};

TEST_F(FlushStress, NothingLostNothingResurrectedAndTheSwapFileStaysSound) {
    int drops = 0;
    for (int op = 1; op <= kOperations; ++op) {
        unsigned r = rng_() % 100;
        if (r < 30 || objects_.size() < 20) {
            create_object();
        } else if (r < 45) {
            int id = ++last_id_;
            strings_[id] = random_text(8, 200);
            Value v;
            copy_value(&v, stok(strings_[id].c_str()));
            set_element_value(&bucket_of(id), string_name(id).c_str(), &v);
        } else if (r < 70) {
            if (int id = pick(objects_, true)) change_object(id);
        } else if (r < 75 && !strings_.empty()) {
            auto it = strings_.begin();
            std::advance(it, static_cast<long>(rng_() % strings_.size()));
            it->second = rng_() % 4 == 0 ? std::string() : random_text(8, 200);
            Value v;
            copy_value(&v, it->second.empty() ? nullptr : stok(it->second.c_str()));
            set_element_value(&bucket_of(it->first), string_name(it->first).c_str(), &v);
        } else if (r < 95) {
            if (int id = pick(objects_, true)) drop_object(id, ++drops % 40 == 0);
        } else {
            set_element_int(global_structure(), "counter", op);
        }
        memory_check(0);
        if (op % kFlushEvery == 0) flush('r');
        if (op % 3000 == 0) check_model("during the run");
        ASSERT_FALSE(run_flag(RF_BUSY));
    }
    EXPECT_GT(memory_stats().flushes, static_cast<uint32_t>(kOperations / kFlushEvery));
    check_model("before the last flush");
    flush('r');
    check_model("after the last flush");
    EXPECT_EQ(std::vector<int>{}, errors.take());

    sync_record_files();
    testing::RecordFileCheck walk(disk("swapfile.klp"));
    EXPECT_EQ("", walk.run());
}

}  // namespace
}  // namespace kelp
