// Text block records: packing lines into blocks, building and reading block records.
#include "object/text_block.h"

#include <cstring>

#include "store/record_file_format.h"

namespace kelp {

// The size starts at 19, the 18-byte head plus the closing NUL. The first line is taken whatever
// its length, so the result is at least 1 while start is inside the lines; loops that advance by
// it depend on that.
size_t lines_in_block(const std::vector<std::string_view>& lines, size_t start) {
    size_t size = kTextBlockHead + 1;
    size_t past_half = 0;   // the line that carried the block past 1,024 bytes (0: none yet)
    bool have_past_half = false;
    for (size_t j = start; j < lines.size(); ++j) {
        size_t add = lines[j].size() + 2;
        // With 100-byte lines each adds 102: the tenth (index 9) brings the size to 1,039 and is
        // noted, and the twentieth would make 2,059, so the block gets 9 lines and the tenth opens
        // the next. If the first line alone passed the half, the cut falls at j instead.
        if (j > start && size + add > kTextBlockLimit)
            return (have_past_half && past_half > start ? past_half : j) - start;
        size += add;
        if (!have_past_half && size > kTextBlockHalf) {
            past_half = j;
            have_past_half = true;
        }
        // A line with a carriage return of its own ends its block, so that it reads back whole.
        if (lines[j].find('\r') != std::string_view::npos) return j + 1 - start;
    }
    return lines.size() - start;
}

std::vector<uint8_t> build_text_block(const TextBlockFields& f, const std::vector<std::string_view>& lines,
                                      size_t first, size_t count) {
    size_t bytes = 0;
    for (size_t i = first; i < first + count; ++i) bytes += lines[i].size() + 2;
    // Zero filling supplies byte 7 and the final NUL, which nothing below writes. Lines "ab" and
    // "" give 18 + 4 + 2 + 1 = 25 bytes.
    std::vector<uint8_t> rec(kTextBlockHead + bytes + 1, 0);
    rec[0] = kTextBlockKind;
    rec[1] = kTextBlockMark;
    put_u16(rec.data() + 2, static_cast<uint16_t>(rec.size()));
    rec[4] = static_cast<uint8_t>(f.type_flags & 0x2F);
    rec[5] = f.length;
    rec[6] = f.large ? kTextBlockLarge : kTextBlockPlain;
    put_u16(rec.data() + 8, static_cast<uint16_t>(count));
    put_u32(rec.data() + 10, f.number);
    put_u32(rec.data() + 14, f.link);
    uint8_t* p = rec.data() + kTextBlockHead;
    for (size_t i = first; i < first + count; ++i) {
        std::memcpy(p, lines[i].data(), lines[i].size());
        p += lines[i].size();
        *p++ = '\r';
        *p++ = '\n';
    }
    return rec;
}

// The views in out point into rec, so rec must outlive them. A refused record leaves out
// unchanged.
bool parse_text_block(const uint8_t* rec, size_t have, TextBlockView* out) {
    if (!rec || have < kTextBlockHead + 1 || rec[0] != kTextBlockKind || rec[1] != kTextBlockMark) return false;
    size_t length = get_u16(rec + 2);
    if (length < kTextBlockHead + 1 || length > have) return false;
    out->fields.type_flags = rec[4];
    out->fields.length = rec[5];
    out->fields.large = (rec[6] & 0x02) != 0;
    out->line_count = get_u16(rec + 8);
    out->fields.number = get_u32(rec + 10);
    out->fields.link = get_u32(rec + 14);
    // Callers reuse one view for block after block.
    out->lines.clear();

    const char* begin = reinterpret_cast<const char*>(rec + kTextBlockHead);
    const char* end = begin;
    const char* limit = reinterpret_cast<const char*>(rec + length);
    while (end < limit && *end) ++end;
    // A count of zero sets no limit, so the text is split at every carriage return.
    size_t wanted = out->line_count ? out->line_count : SIZE_MAX;
    const char* p = begin;
    // Stops one line short of the count, so the last line keeps its inner carriage returns: with a
    // count of 1, "a\rb\r\n" skips this loop and comes back below as "a\rb".
    while (out->lines.size() + 1 < wanted) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (!cr) break;
        out->lines.emplace_back(p, static_cast<size_t>(cr - p));
        p = cr + 1;
        if (p < end && *p == '\n') ++p;
    }
    if (p < end && out->lines.size() < wanted) {
        const char* stop = end;
        if (stop - p >= 2 && stop[-2] == '\r' && stop[-1] == '\n')
            stop -= 2;
        else if (stop[-1] == '\r')
            stop -= 1;
        out->lines.emplace_back(p, static_cast<size_t>(stop - p));
    }
    return true;
}

}  // namespace kelp
