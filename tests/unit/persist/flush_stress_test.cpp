// Many structures and long strings made, changed, dropped and deleted, with flushes forced every
// few hundred operations (and whenever the memory check asks), checked against a model: nothing
// lost, nothing resurrected; then the swap file passes a consistency walk of its chains and index.
// Some new structures are named twice before they are first written: by their bucket and by a
// "pocket", a never-written structure that a running frame holds, together with a new text that
// both the pocket and the structure name.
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
#include "support/texts.h"

namespace kelp {
namespace {

constexpr int kBuckets = 40;
constexpr int kOperations = 9000;
constexpr int kFlushEvery = 300;
constexpr int kPocketSize = 100;   // members of one pocket (two for each structure it holds)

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
        Value pockets = testing::structure_with({});
        add_local(push_frame(), "pockets", pockets);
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
    // The pocket that holds structure id (as the frame names it after any flush), made when
    // the last one is full.
    Value pocket(size_t number) {
        Value pockets{};
        copy_value(&pockets, &top_frame()->elements[2].value);
        std::string name = "p" + std::to_string(number);
        Value out{};
        if (const Value* p = element_value(&pockets, name.c_str())) copy_value(&out, p);
        if (is_null(&out)) {
            out = testing::structure_with({});
            set_element_value(&pockets, name.c_str(), &out);
        }
        return out;
    }
    // What the pocket holds under name: the member's Value as it is now.
    Value in_pocket(int id, const std::string& name) {
        Value p = pocket(pocketed_[id].pocket);
        Value out{};
        if (const Value* v = element_value(&p, name.c_str())) copy_value(&out, v);
        return out;
    }
    static std::string first_line(const Value& text) {
        Image* line = text_object_of(&text);
        return line ? text_line_of(text_first_line(line)) : "<no text>";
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
        if (pocket_rng_() % 4 == 0) {
            // Named by a pocket too, with a new text that the pocket and the structure name.
            Pocketed p{pocketed_count_++ / (kPocketSize / 2), "notes of " + std::to_string(id)};
            Value notes{};
            copy_value(&notes, &testing::text_with({p.line.c_str(), o.text.c_str()})->head);
            set_element_value(&s, "notes", &notes);
            Value holder = pocket(p.pocket);
            set_element_value(&holder, object_name(id).c_str(), &s);
            set_element_value(&holder, ("t" + std::to_string(id)).c_str(), &notes);
            pocketed_[id] = p;
        }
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
                if (r && !is_null(r)) { Image* ri = object_of(r); std::fprintf(stderr, "DBG id=%d refid=%d pocketed=%d refpocketed=%d\n", id, ri ? element_int(r, "id") : -1, (int)pocketed_.count(id), ri ? (int)pocketed_.count(element_int(r, "id")) : -1);
                  Image* si = object_of(&s); for (int k=0; si && k<si->count; ++k) if (testing::text(&si->elements[k].label)=="ref") { const Value& v = si->elements[k].value; std::fprintf(stderr, "  raw datum=%u file=%u len=%u tf=%02x\n", v.datum(), v.file(), v.len(), v.tf()); } }
            } else {
                ASSERT_TRUE(r && is_object(r)) << when << ": object " << id << " lost its ref";
                EXPECT_EQ(o.ref, element_int(r, "id")) << when << ": object " << id;
            }
        }
        for (auto& [id, text] : strings_) {
            Value v = member_of(id, string_name(id));
            EXPECT_EQ(text, testing::text(&v)) << when << ": string " << id;
        }
        for (auto& [id, p] : pocketed_) {
            const ModelObject& o = objects_[id];
            if (o.deleted) continue;
            Value s = in_pocket(id, object_name(id));
            ASSERT_TRUE(is_object(&s)) << when << ": the pocket lost object " << id;
            EXPECT_EQ(id, element_int(&s, "id")) << when << ": in the pocket";
            EXPECT_EQ(o.num, element_int(&s, "num")) << when << ": object " << id << " in the pocket";
            EXPECT_EQ(o.text, testing::text(element_value(&s, "text"))) << when << ": object " << id << " in the pocket";
            EXPECT_EQ(p.line, first_line(in_pocket(id, "t" + std::to_string(id)))) << when << ": text of " << id;
            Value* notes = element_value(&s, "notes");
            EXPECT_EQ(p.line, notes ? first_line(*notes) : "<none>") << when << ": notes of " << id;
        }
    }

    std::mt19937 rng_{20240917};
    std::mt19937 pocket_rng_{20250311};   // apart, so that the operations stay those of rng_
    std::vector<Value> buckets_;
    std::map<int, ModelObject> objects_;
    std::map<int, std::string> strings_;   // "" once dropped
    struct Pocketed {
        size_t pocket;       // the number of the pocket that holds it
        std::string line;    // the first line of its text
    };
    std::map<int, Pocketed> pocketed_;
    size_t pocketed_count_ = 0;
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
