// A structure image built by hand for tests: element 0 is the header (its label the class name),
// members follow with their labels. Its Value is a memory link, as for an object never written.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "object/image.h"
#include "object/memory.h"
#include "object/value.h"

namespace kelp::testing {

class TestStruct {
public:
    // Members as (label, text of the value); a null text leaves the value null.
    explicit TestStruct(const std::vector<std::pair<const char*, const char*>>& members) {
        im_ = static_cast<Image*>(far_alloc(kImageBaseSize + 1, "test struct"));
        const uint16_t count = static_cast<uint16_t>(members.size() + 1);
        im_->elements = static_cast<Element*>(far_alloc(sizeof(Element) * count, "Array Words"));
        im_->count = count;
        im_->capacity = count;
        stoklong_plain("test", &im_->elements[0].label);
        for (size_t i = 0; i < members.size(); ++i) {
            stoklong_plain(members[i].first, &im_->elements[i + 1].label);
            if (members[i].second) stoklong_plain(members[i].second, &im_->elements[i + 1].value);
        }
        im_->head.set_datum(block_handle(im_));
        im_->head.set_len(32);
        im_->head.set_tf(static_cast<uint8_t>(T_STRUCT | F_HEAD | F_MEMLINK));
        copy_value(&ref_, &im_->head);
    }
    ~TestStruct() {
        far_free("test", im_->elements);
        far_free("test", im_);
    }
    TestStruct(const TestStruct&) = delete;
    TestStruct& operator=(const TestStruct&) = delete;

    const Value* value() const { return &ref_; }

private:
    Image* im_ = nullptr;
    Value ref_{};
};

}  // namespace kelp::testing
