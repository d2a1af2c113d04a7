// Splitting a line of text into its words (the elements of a text line image) when they are
// first needed: the tokens of the tokenizer (object/tokenizer.h), without literal mode.
#pragma once

#include "object/image.h"

namespace kelp {

// Splits a text line that has text and no elements yet (literal mode off).
void split_if_unsplit(Image* line);
// The words of a line as the Word built-ins read them: a prepared list (a line the evaluator has
// prepared) is dropped and the line split again without literal mode.
void ensure_line_words(Image* line);

}  // namespace kelp
