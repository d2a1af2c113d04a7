/*
 * Stores a list of source lines as a new text of the current file and reads a stored text back
 * into such a list. Writing first chains the lines in memory, then works out the block starts and
 * stores the chain; the Value of the first line is the handle by which the reading side finds the
 * text again.
 */
#include "interp/method_text.h"

#include "interp/source_layout.h"
#include "object/text.h"
#include "object/text_storage.h"

namespace kelp {

Value write_method_text(const std::vector<std::string>& lines) {
    Value out{};
    Image* first = nullptr;
    Image* last = nullptr;
    for (const std::string& line : lines) {
        last = add_line(line.c_str(), last);
        if (!last) break;
        if (!first) first = last;
    }
    if (!first) return out;
    std::vector<size_t> starts = method_block_starts(lines);
    store_text(first, &starts);
    if (first->head.memlink() || first->head.datum() == 0) {
        // Nothing could be written (no file to go to): the lines are let go.
        delete_text(first);
        return out;
    }
    copy_value(&out, &first->head);
    out.set_elem(0);
    return out;
}

bool stored_text_lines(const Value& text, std::vector<std::string>* lines) {
    lines->clear();
    if (text.type() != T_TEXT || is_null(&text)) return false;
    Value v = text;
    v.set_elem(0);
    Image* first = text_object_of(&v);
    if (!first) return false;
    first = text_first_line(first);
    if (!first) return false;
    uint32_t last = text_last_index(first);
    for (uint32_t n = 0; n <= last; ++n) {
        Image* line = text_line(first, n);
        if (!line) break;
        lines->push_back(text_line_of(line));
    }
    return true;
}

}  // namespace kelp
