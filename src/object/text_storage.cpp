// Stored texts: blocks in record files, found through the file's index.
#include "object/text_storage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/caches.h"
#include "object/loading.h"
#include "object/structure.h"
#include "object/text.h"
#include "object/text_block.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "store/btree.h"
#include "store/record_file.h"
#include "store/record_file_format.h"

namespace kelp {

namespace {

constexpr uint16_t kIndexProbability = 100;
constexpr size_t kFirstRead = 4096;
uint32_t g_block_reads = 0;

bool is_text_image(const Value* v) {
    return v && v->type() == T_TEXT && (v->tf() & F_HEAD) && v->datum() != 0;
}

Value int_value(int32_t n) {
    Value v;
    itok(&v, n);
    return v;
}

// The reference of a block record (a text Value of that record in file f).
Value block_ref(uint32_t record, uint16_t file) {
    Value r{};
    r.set_datum(record);
    r.set_file(file);
    r.set_len(32);
    r.set_tf(T_TEXT);
    return r;
}

// The key of line n of the text whose block 0 is record `key0`.
Value line_key(const Value& key0, uint32_t n) {
    Value k = key0;
    k.set_elem(static_cast<uint16_t>(n));
    return k;
}

Image* cached_line(const Value& key) {
    Value* found = find_record(&key);
    return is_text_image(found) ? image_of(found) : nullptr;
}

// Reads a block record whole; false when it cannot be read or is not a text block.
struct Block {
    std::vector<uint8_t> bytes;
    TextBlockView view;
};
bool read_block(const Value& ref, Block* b) {
    ++g_block_reads;
    b->bytes.assign(kFirstRead, 0);
    Value r = ref;
    r.set_elem(0);
    read_record(&r, b->bytes.data(), b->bytes.size());
    size_t length = get_u16(b->bytes.data() + 2);
    if (length > b->bytes.size()) {
        b->bytes.assign(length, 0);
        r = ref;
        r.set_elem(0);
        read_record(&r, b->bytes.data(), b->bytes.size());
    }
    return parse_text_block(b->bytes.data(), b->bytes.size(), &b->view);
}

void write_block(Value* ref, const std::vector<uint8_t>& rec, bool large) {
    write_record(ref, rec.data(), rec.size(), large ? RW_LARGE : 0);
}

// A later block as its index entry names it.
struct BlockEntry {
    uint32_t number = 0;
    uint32_t lines = 0;   // from the entry; 0 when it gives none
    Value ref{};
};

// The index entries of the text's later blocks, in block order (the text's file is current).
std::vector<BlockEntry> block_entries(uint32_t record0) {
    std::vector<BlockEntry> out;
    Value obj = int_value(static_cast<int32_t>(record0));
    IndexEntry c{};
    Value* p = index_search(kTextBlockIndexKind, kIndexProbability, IX_FIND, 1, &c, nullptr, nullptr, nullptr,
                            nullptr, &obj);
    while (p && out.size() < 0x10000) {
        BlockEntry e;
        // The entry's numbers are integers as add_entry wrote them; anything else (a damaged
        // index) is no number, and is not followed: loading what it names, entry after entry,
        // would take a sweep of memory each time.
        const Value* att = cursor_att(&c);
        const Value* val = cursor_val(&c);
        int32_t number = is_number_like(att) ? att->as_int() : 0;
        int32_t lines = is_number_like(val) ? val->as_int() : 0;
        e.number = number > 0 ? static_cast<uint32_t>(number) : 0;
        e.lines = lines > 0 ? static_cast<uint32_t>(lines) : 0;
        copy_value(&e.ref, p);
        if (number > 0) out.push_back(e);
        p = index_search(kTextBlockIndexKind, kIndexProbability, IX_NEXT, 1, &c, nullptr, nullptr, nullptr, nullptr,
                         &obj);
    }
    return out;
}

void add_entry(uint32_t record0, uint32_t number, uint32_t lines, const Value& ref) {
    Value obj = int_value(static_cast<int32_t>(record0));
    Value att = int_value(static_cast<int32_t>(number));
    Value val = int_value(static_cast<int32_t>(lines));
    Value ptr = ref;
    ptr.set_elem(0);
    index_add(kTextBlockIndexKind, kIndexProbability, nullptr, &ptr, &val, nullptr, &att, &obj);
}

void remove_entry(uint32_t record0, uint32_t number) {
    Value obj = int_value(static_cast<int32_t>(record0));
    Value att = int_value(static_cast<int32_t>(number));
    IndexEntry c{};
    index_delete(kTextBlockIndexKind, kIndexProbability, &c, nullptr, nullptr, nullptr, &att, &obj);
}

// The block's entry takes a new number and line count (same record).
void renumber_entry(uint32_t record0, const BlockEntry& e, uint32_t number, uint32_t lines) {
    remove_entry(record0, e.number);
    add_entry(record0, number, lines, e.ref);
}

// Makes the line images of lines [first_no, first_no + count) of a block and enters them in
// the record cache; a line that is there already keeps its image (and any change it holds),
// except while an object is being reloaded. Lines past `last` are not entered.
void enter_block_lines(const Value& key0, const TextBlockView& view, uint32_t first_no, uint32_t last,
                       bool* line0_fresh) {
    Image* line0 = first_no == 0 ? nullptr : cached_line(key0);
    Image* previous = nullptr;
    for (size_t i = 0; i < view.lines.size(); ++i) {
        uint32_t n = first_no + static_cast<uint32_t>(i);
        if (n > last || n > kMaxLineIndex) break;
        Value key = line_key(key0, n);
        Image* line = cached_line(key);
        if (!line || reload_flag()) {
            std::string text(view.lines[i]);
            Image* fresh = create_object(0, T_TEXT, text.c_str(), nullptr, "Text from file");
            if (!fresh) return;
            copy_value(&fresh->head, &key);
            fresh->head.set_tf(static_cast<uint8_t>(T_TEXT | F_HEAD | (key0.tf() & F_TEMP)));
            if (n == 0) fresh->set_line_count(last);
            bool had = line != nullptr;
            line = enter_loaded_image(fresh);
            if (n == 0 && !had) *line0_fresh = true;
        }
        if (n == 0) {
            line0 = line;
            line->first_line = line;
        } else {
            line->iflags &= static_cast<uint16_t>(~IF_FIRST);
            line->first_line = line0;
        }
        if (previous) previous->next_line = line;
        previous = line;
    }
}

// Every line of the text leaves the record cache (a pinned line 0 stays).
void drop_cached_lines(const Value& key0, uint32_t last) {
    for (uint32_t n = last + 1; n-- > 0;) {
        Image* line = cached_line(line_key(key0, n));
        if (!line) continue;
        if (n == 0 && line->head.pinned_flag()) continue;
        clear_contents(line);
        free_object(line);
    }
}

// The record of block 0 of a text and its file, as a text Value of line 0.
Value first_block_key(const Value* v) {
    Value k;
    copy_value(&k, v);
    k.set_elem(0);
    k.set_len(32);
    k.set_tf(static_cast<uint8_t>(k.tf() & ~F_MEMLINK));
    return k;
}

void refuse_block(const Block& b) {
    if (record_mem_status() && b.bytes.size() > 1 && b.bytes[1] != '#') {
        raise_error(405);
        note_storage_failure();
    }
}

}  // namespace

void drop_cached_text_lines(Image* first) {
    if (!first || first->head.memlink()) return;
    drop_cached_lines(first_block_key(&first->head), first->line_count());
}

uint32_t& text_block_reads() { return g_block_reads; }

// ---- writing ------------------------------------------------------------------------------

void store_text(Image* first, const std::vector<size_t>* block_starts) {
    if (!first) return;
    bool fresh = first->head.memlink();
    uint16_t f = fresh ? current_file_number() : first->head.file();
    if (!file_exists(f)) return;
    CurrentFile current(f);

    // Every line's text is at hand before any block is written over: a line held in memory
    // gives its own text (it may hold changes), every other line comes from the old blocks, which
    // are read directly (the lines need not all fit in the record cache).
    std::vector<Image*> lines;          // the images in memory (all of them for a new text)
    std::vector<std::string> stored;    // the old blocks' lines
    uint32_t last = first->line_count();
    if (fresh) {
        for (Image* l = first; l && lines.size() <= last; l = l->next_line) lines.push_back(l);
        if (lines.empty()) return;
        last = static_cast<uint32_t>(lines.size() - 1);
        first->set_line_count(last);
    } else {
        Value key0 = first_block_key(&first->head);
        lines.assign(last + 1, nullptr);
        bool all_here = true;
        for (uint32_t n = 0; n <= last; ++n) {
            lines[n] = n == 0 ? first : cached_line(line_key(key0, n));
            if (!lines[n]) all_here = false;
        }
        Block b;
        if (!all_here && read_block(key0, &b)) {
            stored.assign(b.view.lines.begin(), b.view.lines.end());
            for (const BlockEntry& e : block_entries(key0.datum())) {
                if (stored.size() > last) break;
                if (!read_block(e.ref, &b)) break;
                stored.insert(stored.end(), b.view.lines.begin(), b.view.lines.end());
            }
        }
    }
    std::vector<std::string_view> views;
    views.reserve(lines.size());
    for (uint32_t n = 0; n < lines.size(); ++n) {
        if (lines[n])
            views.emplace_back(text_line_of(lines[n]));
        else
            views.emplace_back(n < stored.size() ? std::string_view(stored[n]) : std::string_view());
    }

    bool large = first->iflags & IF_LARGE;
    bool temporary = fresh ? f == 1 : (first->head.tf() & F_TEMP) != 0;
    TextBlockFields fields;
    fields.type_flags = static_cast<uint8_t>(T_TEXT | (temporary ? F_TEMP : 0));
    fields.large = large;
    Value ref0 = fresh ? block_ref(0, f) : first_block_key(&first->head);

    std::vector<BlockEntry> old = fresh ? std::vector<BlockEntry>() : block_entries(ref0.datum());
    // Given starts are taken while they rise from 0 within the lines; otherwise the rule cuts.
    bool given = fresh && block_starts && !block_starts->empty() && (*block_starts)[0] == 0;
    for (size_t i = 1; given && i < block_starts->size(); ++i)
        given = (*block_starts)[i] > (*block_starts)[i - 1] && (*block_starts)[i] < views.size();
    size_t start = 0;
    uint32_t number = 0;
    while (start < views.size()) {
        size_t count = lines_in_block(views, start);
        if (given)
            count = (number + 1 < block_starts->size() ? (*block_starts)[number + 1] : views.size()) - start;
        fields.number = number;
        fields.link = number == 0 ? last : ref0.datum();
        std::vector<uint8_t> rec = build_text_block(fields, views, start, count);
        if (number == 0) {
            write_block(&ref0, rec, large);
            if (ref0.datum() == 0) return;
        } else {
            auto it = std::find_if(old.begin(), old.end(), [&](const BlockEntry& e) { return e.number == number; });
            if (it != old.end()) {
                Value r = it->ref;
                write_block(&r, rec, large);
                if (it->lines != count) renumber_entry(ref0.datum(), *it, number, static_cast<uint32_t>(count));
            } else {
                Value r = block_ref(0, f);
                write_block(&r, rec, large);
                if (r.datum()) add_entry(ref0.datum(), number, static_cast<uint32_t>(count), r);
            }
        }
        start += count;
        ++number;
    }
    // Blocks that a shorter text no longer fills.
    for (const BlockEntry& e : old) {
        if (e.number < number) continue;
        Value r = e.ref;
        delete_record(&r);
        remove_entry(ref0.datum(), e.number);
    }

    if (fresh) {
        // The lines now name the text's record and are found through the record cache.
        for (Image* l : lines) {
            Value& h = l->head;
            h.set_datum(ref0.datum());
            h.set_file(f);
            h.set_tf(static_cast<uint8_t>(T_TEXT | F_HEAD | (temporary ? F_TEMP : 0) | (h.tf() & F_PINNED)));
            enter_record(&h);
            writer_state().written_from_links.push_back(&h);
        }
    }
    for (Image* l : lines)
        if (l) l->iflags &= static_cast<uint16_t>(~IF_CHANGED);
    first->iflags &= static_cast<uint16_t>(~(IF_CHANGED | IF_REWRITE));
}

// ---- loading ------------------------------------------------------------------------------

Value* load_text_line(const Value* v) {
    if (!v || v->type() != T_TEXT || v->datum() == 0 || v->file() == 0 || v->memlink()) return nullptr;
    Value key0 = first_block_key(v);
    uint32_t n = v->elem();
    Block b0;
    if (!read_block(key0, &b0)) {
        refuse_block(b0);
        return nullptr;
    }
    uint32_t in_first = static_cast<uint32_t>(b0.view.lines.size());
    Image* line0 = cached_line(key0);
    bool line0_fresh = false;
    if (!line0 && b0.view.fields.link > kMaxLineIndex) {
        // The first block names its text's last line, and no text has more lines than a line
        // number holds: a larger count is damage (walking down from it would take for ever).
        raise_error(107);
        note_storage_failure();
        return nullptr;
    }
    if (n < in_first || !line0) {
        uint32_t last = line0 ? line0->line_count() : b0.view.fields.link;
        enter_block_lines(key0, b0.view, 0, last, &line0_fresh);
        line0 = cached_line(key0);
    }
    if (!line0) {
        raise_error(404);
        note_storage_failure();
        return nullptr;
    }
    if (line0_fresh) {
        // Line 0 read from its block: nothing of it waits to be written, and it knows how its
        // blocks are made. A text copied from the swap file is written into its own file.
        line0->iflags &= static_cast<uint16_t>(~(IF_CHANGED | IF_REWRITE));
        line0->set_line_count(b0.view.fields.link);
        if (b0.view.fields.large) line0->iflags |= IF_LARGE;
        if ((b0.view.fields.type_flags & F_TEMP) && !(v->tf() & F_TEMP)) {
            line0->head.set_tf(static_cast<uint8_t>(line0->head.tf() & ~F_TEMP));
            line0->iflags |= IF_CHANGED | IF_REWRITE;
        }
    }
    uint32_t last = line0->line_count();
    if (n >= in_first && n <= last && !cached_line(line_key(key0, n))) {
        CurrentFile current(v->file());
        uint32_t start = in_first;
        bool found = false;
        for (const BlockEntry& e : block_entries(key0.datum())) {
            if (e.lines && n >= start + e.lines) {
                start += e.lines;
                continue;
            }
            Block b;
            if (!read_block(e.ref, &b)) break;
            uint32_t count = static_cast<uint32_t>(b.view.lines.size());
            if (n < start + count) {
                enter_block_lines(key0, b.view, start, last, &line0_fresh);
                found = true;
                break;
            }
            start += count;
        }
        if (!found && start > 0 && start - 1 < last) {
            // A block is missing: the text ends with the last line found.
            line0->set_line_count(start - 1);
            line0->iflags |= IF_CHANGED | IF_REWRITE;
        }
    }
    Value key = line_key(key0, n);
    if (Value* found = find_record(&key); is_text_image(found)) return found;
    if (n <= line0->line_count()) return nullptr;
    Image* made = text_line_extending(line0, n);
    return made ? &made->head : nullptr;
}

// ---- inserting and deleting lines on the blocks --------------------------------------------

namespace {

// The blocks of a text for editing: block 0 and every later block with its lines.
struct EditBlock {
    BlockEntry entry;
    std::vector<std::string> lines;
};

bool read_edit_block(const BlockEntry& e, EditBlock* out) {
    Block b;
    if (!read_block(e.ref, &b)) return false;
    out->entry = e;
    out->lines.assign(b.view.lines.begin(), b.view.lines.end());
    return true;
}

// Rewrites block `number` of a text with `lines` (over its record).
void rewrite_block(Value ref, const TextBlockFields& base, uint32_t number, uint32_t link,
                   const std::vector<std::string>& lines) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    TextBlockFields fields = base;
    fields.number = number;
    fields.link = link;
    write_block(&ref, build_text_block(fields, views, 0, views.size()), fields.large);
}

}  // namespace

void edit_stored_lines(Image* first, uint32_t k, int32_t n) {
    if (!first || n == 0 || first->head.memlink()) return;
    write_text(first);
    Value key0 = first_block_key(&first->head);
    uint16_t f = key0.file();
    drop_cached_lines(key0, first->line_count());
    CurrentFile current(f);

    Block b0;
    if (!read_block(key0, &b0)) {
        refuse_block(b0);
        return;
    }
    TextBlockFields base = b0.view.fields;
    uint32_t record0 = key0.datum();
    uint32_t last = base.link;

    // Block 0, then the later blocks, each with its lines.
    std::vector<EditBlock> blocks(1);
    blocks[0].entry.ref = key0;
    blocks[0].lines.assign(b0.view.lines.begin(), b0.view.lines.end());
    for (const BlockEntry& e : block_entries(record0)) {
        EditBlock eb;
        if (!read_edit_block(e, &eb)) break;
        blocks.push_back(std::move(eb));
    }
    // The block that holds line k.
    size_t b = 0;
    uint32_t start = 0;
    while (b < blocks.size() && k >= start + blocks[b].lines.size()) start += static_cast<uint32_t>(blocks[b++].lines.size());
    if (b == blocks.size()) return;

    std::vector<uint32_t> numbers(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) numbers[i] = i == 0 ? 0 : blocks[i].entry.number;
    std::vector<std::vector<std::string>> result;   // the new contents of blocks b..
    size_t replaced = 0;                             // how many old blocks from b they replace
    if (n > 0) {
        uint32_t room = kMaxLineIndex - last;
        uint32_t m = static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room;
        if (m == 0) return;
        std::vector<std::string>& lines = blocks[b].lines;
        lines.insert(lines.begin() + (k - start), m, std::string());
        std::vector<std::string_view> views(lines.begin(), lines.end());
        size_t size = kTextBlockHead + 1;
        for (const std::string& l : lines) size += l.size() + 2;
        if (size <= kTextBlockLimit) {
            result.push_back(lines);
        } else {
            for (size_t s = 0; s < views.size();) {
                size_t c = lines_in_block(views, s);
                result.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(s),
                                    lines.begin() + static_cast<std::ptrdiff_t>(s + c));
                s += c;
            }
        }
        replaced = 1;
        last += m;
    } else {
        uint32_t m = static_cast<uint32_t>(-static_cast<int64_t>(n));
        if (m > last - k + 1) m = last - k + 1;
        uint32_t left = m;
        uint32_t at = k - start;
        for (size_t i = b; i < blocks.size() && left > 0; ++i, at = 0) {
            std::vector<std::string> lines = blocks[i].lines;
            uint32_t cut = std::min<uint32_t>(left, static_cast<uint32_t>(lines.size()) - at);
            lines.erase(lines.begin() + at, lines.begin() + at + cut);
            left -= cut;
            result.push_back(std::move(lines));
            ++replaced;
        }
        last = m > last ? 0 : last - m;
        // Block 0 holds line 0: when it empties it takes the next block's lines, or one empty line.
        if (b == 0 && result[0].empty()) {
            auto next = std::find_if(result.begin() + 1, result.end(),
                                     [](const std::vector<std::string>& l) { return !l.empty(); });
            if (next != result.end()) {
                result[0] = std::move(*next);
                next->clear();
            } else if (b + replaced < blocks.size()) {
                result[0] = blocks[b + replaced].lines;
                result.push_back({});
                ++replaced;
            } else {
                result[0].push_back(std::string());
            }
        }
        // Emptied blocks go (block 0 stays: it is the text's record).
        result.erase(std::remove_if(result.begin() + (b == 0 ? 1 : 0), result.end(),
                                    [](const std::vector<std::string>& l) { return l.empty(); }),
                     result.end());
    }

    // Write the new blocks b.. over the old records; extra ones are new records, surplus old
    // ones are deleted; the blocks after them are renumbered.
    int64_t shift = static_cast<int64_t>(result.size()) - static_cast<int64_t>(replaced);
    uint32_t first_new = numbers[b];
    if (shift < 0) {
        for (size_t i = b + result.size(); i < b + replaced; ++i) {
            Value r = blocks[i].entry.ref;
            delete_record(&r);
            remove_entry(record0, numbers[i]);
        }
        for (size_t i = b + replaced; i < blocks.size(); ++i) {
            uint32_t number = static_cast<uint32_t>(numbers[i] + shift);
            renumber_entry(record0, blocks[i].entry, number, static_cast<uint32_t>(blocks[i].lines.size()));
            rewrite_block(blocks[i].entry.ref, base, number, record0, blocks[i].lines);
        }
    } else if (shift > 0) {
        for (size_t i = blocks.size(); i-- > b + replaced;) {
            uint32_t number = static_cast<uint32_t>(numbers[i] + shift);
            renumber_entry(record0, blocks[i].entry, number, static_cast<uint32_t>(blocks[i].lines.size()));
            rewrite_block(blocks[i].entry.ref, base, number, record0, blocks[i].lines);
        }
    }
    for (size_t j = 0; j < result.size(); ++j) {
        uint32_t number = first_new + static_cast<uint32_t>(j);
        uint32_t link = number == 0 ? last : record0;
        uint32_t count = static_cast<uint32_t>(result[j].size());
        if (j < replaced) {
            size_t i = b + j;
            rewrite_block(blocks[i].entry.ref, base, number, link, result[j]);
            if (number != 0 && (blocks[i].entry.lines != count || numbers[i] != number))
                renumber_entry(record0, blocks[i].entry, number, count);
        } else {
            Value r = block_ref(0, f);
            std::vector<std::string_view> views(result[j].begin(), result[j].end());
            TextBlockFields fields = base;
            fields.number = number;
            fields.link = link;
            write_block(&r, build_text_block(fields, views, 0, views.size()), base.large);
            if (r.datum()) add_entry(record0, number, count, r);
        }
    }
    // Block 0 keeps the index of the last line.
    if (b != 0) rewrite_block(key0, base, 0, last, blocks[0].lines);

    // A pinned line 0 stayed in memory: it takes what the blocks now say.
    if (Image* line0 = cached_line(key0)) {
        const std::vector<std::string>& l0 = b == 0 ? result[0] : blocks[0].lines;
        const std::string& t = l0.empty() ? std::string() : l0[0];
        set_line_text(line0, t.data(), t.size());
        line0->count = 0;
        line0->cursor = 0;
        line0->set_line_count(last);
        line0->iflags &= static_cast<uint16_t>(~(IF_CHANGED | IF_REWRITE | IF_PREPARED));
    }
}

// ---- deleting and copying ---------------------------------------------------------------------

void delete_stored_blocks(const Value* text) {
    if (!text || text->memlink() || text->file() == 0 || text->datum() == 0) return;
    Value key0 = first_block_key(text);
    CurrentFile current(key0.file());
    for (const BlockEntry& e : block_entries(key0.datum())) {
        Value r = e.ref;
        delete_record(&r);
        remove_entry(key0.datum(), e.number);
    }
    Value r = key0;
    delete_record(&r);
}

void copy_text_into_file(uint16_t f, const Value* v, Value* out) {
    Value given;
    copy_value(&given, v);
    Image* line = text_object_of(&given);
    Image* first = text_first_line(line);
    if (!first || !file_exists(f)) {
        copy_value(out, &given);
        return;
    }
    if (first->head.memlink()) {
        {
            CurrentFile current(f);
            write_text(first);
        }
        copy_value(out, &first->head);
        out->set_elem(given.elem());
        return;
    }
    uint16_t from = first->head.file();
    {
        CurrentFile current(from);
        write_text(first);
    }
    Value key0 = first_block_key(&first->head);
    std::vector<BlockEntry> entries;
    {
        CurrentFile current(from);
        entries = block_entries(key0.datum());
    }
    uint8_t temporary = f == 1 ? F_TEMP : 0;
    auto copy_block = [&](const Value& ref, uint32_t link_to, Value* made) -> uint32_t {
        Block b;
        if (!read_block(ref, &b)) return 0;
        std::vector<uint8_t>& rec = b.bytes;
        rec.resize(get_u16(rec.data() + 2));
        rec[4] = static_cast<uint8_t>((rec[4] & 0x0F) | temporary);
        if (link_to) put_u32(rec.data() + 14, link_to);
        CurrentFile current(f);
        *made = block_ref(0, f);
        write_block(made, rec, b.view.fields.large);
        return static_cast<uint32_t>(b.view.lines.size());
    };
    Value copy0;
    copy_block(key0, 0, &copy0);
    if (copy0.datum() == 0) {
        copy_value(out, &given);
        return;
    }
    for (const BlockEntry& e : entries) {
        Value made;
        uint32_t lines = copy_block(e.ref, copy0.datum(), &made);
        if (made.datum() == 0) break;
        CurrentFile current(f);
        add_entry(copy0.datum(), e.number, lines, made);
    }
    copy_value(out, &copy0);
    out->set_tf(static_cast<uint8_t>(T_TEXT | temporary));
    out->set_elem(given.elem());
}

}  // namespace kelp
