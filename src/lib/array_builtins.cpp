// The Arr built-ins: Ins, Del, Len, Sort, Printers (Dir is in array_dir.cpp).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/errors.h"
#include "object/frames.h"
#include "object/array.h"
#include "lib/array_dir.h"
#include "object/loading.h"
#include "base/memory.h"
#include "object/value_access.h"
#include "object/interpreter_link.h"

namespace kelp {

namespace {

constexpr size_t kSortKeyLength = 19;

Image* array_arg(const Value* v) {
    Value* r = resolve_for_write(v);
    if (!r || !r->is_object_type() || !(r->tf() & F_HEAD) || r->datum() == 0) return nullptr;
    Image* im = image_of(r);
    return is_array_image(im) ? im : nullptr;
}

int32_t int_arg(const Value* v) { return v ? int_of(v) : 0; }

// Arr:Ins and Arr:Del: the array given, a new one for a null array (insertion only).
Value* insert_delete(Value* const* a, bool insert) {
    Image* array = nullptr;
    if (is_null(a[0])) {
        if (!insert) return nullptr;
        array = new_array();
        if (!array) return nullptr;
    } else {
        array = array_arg(a[0]);
        if (!array) {
            raise_error(606);
            return nullptr;
        }
    }
    int32_t count = int_arg(a[2]);
    if (count > 0) array_insert_delete(array, int_arg(a[1]), insert ? count : -count);
    return &array->head;
}

Value* arr_ins(Value* const* a) { return insert_delete(a, true); }
Value* arr_del(Value* const* a) { return insert_delete(a, false); }

Value* arr_len(Value* const* a) {
    Image* array = is_null(a[0]) ? nullptr : array_arg(a[0]);
    return array ? result_int(array_length(array)) : nullptr;
}

// The sort key of an element: its first 19 characters with the letters A to Z made lower case.
std::string sort_key(const Value* v) {
    std::string key = text_copy(v);
    if (key.size() > kSortKeyLength) key.resize(kSortKeyLength);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return key;
}

bool key_less(const std::string& x, const std::string& y) {
    int c = std::memcmp(x.data(), y.data(), std::min(x.size(), y.size()));
    return c < 0 || (c == 0 && x.size() < y.size());
}

// The value of element i as it is put back by Arr:Sort: a stored string (an item of the array's
// record) is taken as the string itself, since the items are rewritten.
bool sort_value(Image* array, int32_t i, Value* out) {
    Element* e = array_element(array, i);
    if (!e) return false;
    Value* s = e->value.type() == T_STORED ? materialise_stored_string(&e->value) : nullptr;
    copy_value(out, s ? s : &e->value);
    return true;
}

// Arr:Sort: the elements 1 to the length ordered by their keys, ascending, or descending when
// the direction begins with "d". Equal keys keep their order either way; every element comes
// back unchanged.
//
// A command runs methods, and so may flush: the array is held by the calling frame meanwhile (a
// flush finds what it names there, like the frame's own values), and the elements are taken out
// only once every key is known (a flush may have given the objects they name their records).
Value* arr_sort(Value* const* a) {
    Image* array = is_null(a[0]) ? nullptr : array_arg(a[0]);
    if (!array) return nullptr;
    std::string direction = a[2] ? text_copy(a[2]) : std::string();
    bool descending = !direction.empty() && (direction[0] == 'd' || direction[0] == 'D');
    std::string command = a[1] ? text_copy(a[1]) : std::string();
    bool commanded = !command.empty() && interpreter_link().evaluate_with_variable;
    Value keep;
    copy_value(&keep, &array->head);
    Image* frame = commanded ? current_frame() : nullptr;
    uint16_t frame_count = frame ? frame->count : 0;
    if (frame && !push_element(frame, &keep, nullptr, 0)) frame = nullptr;
    // The array's Value as the frame holds it (a flush gives it the record's reference there).
    auto again = [&]() -> Image* {
        Value* r = resolve(frame ? &frame->elements[frame_count].value : &keep);
        return r && is_array_image(image_of(r)) ? image_of(r) : nullptr;
    };

    struct Item {
        std::string key;
        int32_t index;
    };
    std::vector<Item> items;
    int32_t length = array_length(array);
    for (int32_t i = 1; array && i <= length; ++i) {
        Value value;
        if (!sort_value(array, i, &value)) array = nullptr;
        else if (commanded) {
            // The command is evaluated with the element it sorts as the variable `element`.
            Value key{};
            interpreter_link().evaluate_with_variable(command.c_str(), "element", &value, &key);
            items.push_back({sort_key(&key), i});
            array = again();
        } else {
            items.push_back({sort_key(&value), i});
        }
    }
    if (array) array = again();
    if (frame) {
        copy_value(&keep, &frame->elements[frame_count].value);
        frame->count = frame_count;
    }
    if (!array) return nullptr;
    std::stable_sort(items.begin(), items.end(), [descending](const Item& x, const Item& y) {
        return descending ? key_less(y.key, x.key) : key_less(x.key, y.key);
    });
    std::vector<Value> values(static_cast<size_t>(length));
    for (int32_t i = 1; i <= length; ++i)
        if (!sort_value(array, i, &values[static_cast<size_t>(i - 1)])) return nullptr;
    for (int32_t i = 1; i <= length; ++i) {
        Element* e = array_element(array, i);
        if (!e) return nullptr;
        copy_value(&e->value, &values[static_cast<size_t>(items[static_cast<size_t>(i - 1)].index - 1)]);
    }
    memory_check(0);
    Value* r = resolve(&keep);
    return r && is_array_image(image_of(r)) ? r : nullptr;
}

// Arr:Printers: one element per line of the configured printer list, or of the default list.
Value* arr_printers(Value* const*) {
    static const char kDefault[] = "Screen    SCREEN\nFile        FILE\nPrinter     LPT1\n";
    const char* list = config().printers && config().printers[0] ? config().printers : kDefault;
    Image* array = new_array();
    if (!array) return nullptr;
    int32_t index = 0;
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, '\n');
        if (!end) end = p + std::strlen(p);
        const char* s = p;
        const char* e = end;
        while (s < e && *s == ' ') ++s;
        while (e > s && e[-1] == ' ') --e;
        std::string line(s, e);
        Element* el = array_element(array, ++index);
        if (!el) return nullptr;
        stoklong_plain(line.c_str(), &el->value);
        p = *end ? end + 1 : end;
    }
    return &array->head;
}

}  // namespace

const BuiltinEntry kArrayBuiltins[] = {
    {"arr", "ins", arr_ins, 3},   {"arr", "del", arr_del, 3},           {"arr", "len", arr_len, 1},
    {"arr", "sort", arr_sort, 3}, {"arr", "dir", arr_dir, 3},           {"arr", "printers", arr_printers, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
