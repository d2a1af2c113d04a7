// The split-on-demand of text lines: their words are the tokens of the tokenizer.
#include "object/line_splitter.h"

#include "object/structure.h"
#include "object/tokenizer.h"

namespace kelp {

void split_if_unsplit(Image* line) {
    if (!line || line->head.type() != T_TEXT) return;
    if (line->count == 0 && line->text && line->text[0]) tokenize_line(line, false);
}

void ensure_line_words(Image* line) {
    if (!line || line->head.type() != T_TEXT) return;
    if (line->iflags & IF_PREPARED) {
        line->count = 0;
        line->cursor = 0;
        line->iflags &= static_cast<uint16_t>(~IF_PREPARED);
    }
    split_if_unsplit(line);
}

}  // namespace kelp
