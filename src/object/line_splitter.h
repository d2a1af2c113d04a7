// Splitting a line of text into its words (the elements of a text line image).
//
// The real tokenizer of method lines (quotes, brace groups, operators, literal mode) belongs to
// the expression evaluator, which installs itself with set_line_splitter(). Until then
// simple_split_line() is used: words separated by spaces, the text before a word's first ":"
// its label.
#pragma once

#include "object/image.h"

namespace kelp {

// Splits line->text into elements appended to the line's element list; `literal` asks for
// literal mode (lower-cased values, numbers made numbers). Returns false when the line could not
// hold all its words (more than 256: error 334 was reported).
using SplitLineFn = bool (*)(Image* line, bool literal);
void set_line_splitter(SplitLineFn fn);
SplitLineFn line_splitter();

// The interim splitter.
bool simple_split_line(Image* line, bool literal);

// Splits a text line that has text and no elements yet (literal mode off).
void split_if_unsplit(Image* line);
// The words of a line as the Word built-ins read them: a stale list (a line the evaluator has
// prepared) is dropped and the line split again without literal mode.
void ensure_line_words(Image* line);

}  // namespace kelp
