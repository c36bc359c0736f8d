/*
 * Breaks text into the lines of a box and, the other way round, finds the character at a point.
 * lay_out_text_box and text_box_index_at each walk the text once with a pen and a line number,
 * sharing the helpers for words, carets and page marks, so a change to wrapping in one has to be
 * matched in the other. Both count in offsets of the original text, because carets, page marks and
 * some carriage returns use up input without reaching a line. A layout that runs out of room
 * reports the offset from which the next call can go on.
 */
#include "shapes/text_layout.h"

#include <algorithm>
#include <cstring>

namespace {
bool is_blank(char c) {
	return c == ' ' || c == '\t';
}

// A word runs up to a blank, a newline, a caret or the end; a carriage return
// inside a word belongs to it.
bool ends_word(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '^';
}

// Keeps an asterisk inside a word, as in "a*b", from being taken for a page break.
bool begins_word(const char* text, size_t i) {
	if (i == 0) {
		return true;
	}
	const char prev = text[i - 1];
	return is_blank(prev) || prev == '\n' || prev == '\r';
}

bool ends_sentence(char c) {
	return c == '!' || c == '"' || c == ',' || c == '.' || c == '?';
}

// Upper case in the C locale, whatever locale the program runs in.
char capital(char c) {
	return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// One word as the walk meets it: where the rest of the text would begin when
// it cannot be placed (at its caret), its letters and its capitalised copy.
struct Word {
	size_t restart;
	size_t first;
	size_t end;
	bool capitalised;
};

// Reads the caret (if any) and the word at i; false when a caret stands
// before something that is no word, which is then only dropped.
bool read_word(const char* text, size_t length, size_t i, Word& word) {
	word.restart = i;
	word.capitalised = false;
	if (text[i] == '^') {
		++i;
		// first is set past the caret so that the caller always moves on. In "^^a" the first caret
		// is dropped here and the second capitalises the a.
		if (i >= length || ends_word(text[i])) {
			word.first = word.end = i;
			return false;
		}
		word.capitalised = true;
	}
	word.first = i;
	// Takes at least one letter, provided the caller has dealt with blanks and newlines first;
	// word_letters and the sentence test rely on that. For "^abc" at offset 10, restart is 10,
	// first is 11 and end is 14.
	while (i < length && !ends_word(text[i])) {
		++i;
	}
	word.end = i;
	return true;
}

void word_letters(const char* text, const Word& word, std::string& letters) {
	letters.assign(text + word.first, word.end - word.first);
	if (word.capitalised) {
		letters[0] = capital(letters[0]);
	}
}

struct Sentence_end {
	bool seen = false;
	size_t after = 0;
	size_t line = 0;
	size_t length = 0;
};
} // namespace

void lay_out_text_box(const Text_metrics& metrics, const char* text, const Text_box& box, bool page_at_sentence,
                      Text_box_cursor* cursor, Text_box_layout& out) {
	const size_t length = std::strlen(text);
	const int32_t step = box.step();
	const size_t max_lines = static_cast<size_t>(box.line_count());
	const int32_t space = metrics.space;

	// Lines are made as the walk reaches them, so that a tall box costs
	// nothing for the lines a short text never fills.
	auto& lines = out.lines;
	lines.clear();
	lines.emplace_back();

	int32_t pen = box.x;
	size_t line = 0;
	size_t rest = length; // where the text not laid out begins
	Sentence_end sentence;
	std::string letters;

	const auto place_cursor = [&](size_t at, int32_t at_pen) {
		if (cursor != nullptr && cursor->offset >= 0 && static_cast<size_t>(cursor->offset) == at) {
			cursor->x = at_pen;
			cursor->y = box.y + static_cast<int32_t>(line) * step;
			cursor->line = static_cast<int32_t>(line);
		}
	};
	// Marks the position as not found until the walk passes the offset.
	if (cursor != nullptr) {
		cursor->x = -1;
	}

	size_t i = 0;
	while (i < length) {
		const char c = text[i];
		if (c == '\r') {
			place_cursor(i, pen);
			++i;
			continue;
		}
		if (c == '\n') {
			place_cursor(i, pen);
			++i;
			++line;
			pen = box.x;
			lines.emplace_back();
			if (line >= max_lines) {
				// The newline is used up, so the rest does not open with an empty line.
				rest = i;
				break;
			}
			continue;
		}
		if (is_blank(c)) {
			const size_t run = i;
			while (i < length && is_blank(text[i])) {
				++i;
			}
			// The run is measured by its advances and then turned into whole spaces: a tab of
			// advance 10 with a space of 4 becomes 2 blanks and moves the pen by 8. A run without
			// width counts as one blank.
			const int32_t width = metrics.span_width(text + run, i - run);
			// A run narrower than one space takes none; a blank width that
			// works out below zero takes none either.
			const int32_t count = (width <= 0 || space == 0) ? 1 : std::max(0, width / space);
			if (cursor != nullptr && cursor->offset >= 0) {
				const size_t at = static_cast<size_t>(cursor->offset);
				if (at >= run && at < i) {
					place_cursor(at, pen + space * static_cast<int32_t>(at - run));
				}
			}
			lines[line].append(static_cast<size_t>(count), ' ');
			pen += space * count;
			continue;
		}
		// Reached only when the box has no room for even one line; in other boxes the newline and
		// wrap branches stop the walk themselves.
		if (line >= max_lines) {
			rest = i;
			break;
		}
		if (c == '*' && begins_word(text, i)) {
			place_cursor(i, pen);
			// On the first line the mark is merely dropped. Further down it ends the page, and the
			// rest starts behind it so that the next call does not meet it again.
			if (line == 0) {
				++i;
				continue;
			}
			rest = i + 1;
			break;
		}
		Word word;
		if (!read_word(text, length, i, word)) {
			place_cursor(i, pen);
			i = word.first;
			continue;
		}
		word_letters(text, word, letters);
		// Measured on the capitalised copy, since a capital may have another advance than the
		// letter in the text.
		const int32_t width = metrics.span_width(letters.data(), letters.size());
		// With x 0, w 100 and hor_lead 1, a word of width 11 at pen 90 still fits, as 90 + 11 - 1
		// is not above 100. Words are not split: one wider than the box goes whole onto the next
		// line.
		if (pen + width - metrics.hor_lead > box.x + box.w) {
			if (line + 1 >= max_lines) {
				// Goes back to the caret, not the first letter, so the word is still capitalised
				// on the next page.
				rest = word.restart;
				break;
			}
			++line;
			pen = box.x;
			lines.emplace_back();
		}
		if (cursor != nullptr && cursor->offset >= 0) {
			const size_t at = static_cast<size_t>(cursor->offset);
			if (at >= word.restart && at < word.end) {
				// An offset on the caret itself counts as the word's left edge.
				const size_t before = at > word.first ? at - word.first : 0;
				place_cursor(at, pen + metrics.span_width(letters.data(), before));
			}
		}
		lines[line] += letters;
		pen += width;
		i = word.end;
		if (ends_sentence(text[word.end - 1])) {
			sentence.seen = true;
			sentence.after = word.end;
			sentence.line = line;
			sentence.length = lines[line].size();
		}
	}
	if (i >= length && rest == length && line < max_lines) {
		place_cursor(length, pen);
	}

	// Cuts back to the last sentence end seen. If "One. Two three" runs out of room at "three",
	// the page keeps "One." and the rest begins at offset 5, past the blank, so the next page
	// opens with a word.
	if (rest < length && page_at_sentence && sentence.seen) {
		line = sentence.line;
		lines.resize(line + 1);
		lines[line].resize(sentence.length);
		rest = sentence.after;
		while (rest < length && (is_blank(text[rest]) || text[rest] == '\n')) {
			++rest;
		}
	}
	lines.resize(line + 1);

	if (cursor != nullptr) {
		// Capped because a newline on the last line leaves line equal to max_lines.
		cursor->line_count = line + 1 < max_lines ? static_cast<int32_t>(line + 1) : static_cast<int32_t>(max_lines);
	}
	// Three lines of step 10 give 30; a rest that begins at offset 120 gives -120.
	out.result = rest < length ? -static_cast<int32_t>(rest) : static_cast<int32_t>(lines.size()) * step;
}

int32_t text_index_at(const Text_metrics& metrics, const char* text, size_t length, int32_t x) {
	int32_t pen = 0;
	for (size_t i = 0; i < length; ++i) {
		// Without the cast, a char above 127 could be negative where char is signed and index
		// before the table.
		const int32_t advance = metrics.width_of(static_cast<unsigned char>(text[i]));
		// The cell is half open, so a character of advance 0 can never be hit.
		if (x >= pen && x < pen + advance) {
			return static_cast<int32_t>(i);
		}
		pen += advance;
	}
	return -1;
}

int32_t text_box_index_at(const Text_metrics& metrics, const char* text, const Text_box& box, int32_t px, int32_t py) {
	const size_t length = std::strlen(text);
	if (length == 0) {
		return 0;
	}
	const int32_t step = box.step();
	const size_t max_lines = static_cast<size_t>(box.line_count());
	const int32_t space = metrics.space;
	const bool inside = px < box.x + box.w;
	const auto on_line = [&](size_t line) {
		const int64_t top = box.y + static_cast<int64_t>(line) * step;
		return py >= top && py < top + step;
	};

	int32_t pen = box.x;
	size_t line = 0;
	size_t stop_offset = length;
	size_t stop_line = 0;
	int32_t stop_pen = 0;
	bool stopped = false;
	// Records where the walk ended, for the final test of whether the point lies just behind the
	// text.
	const auto stop = [&](size_t offset, size_t at_line, int32_t at_pen) {
		stop_offset = offset;
		stop_line = at_line;
		stop_pen = at_pen;
		stopped = true;
	};
	std::string letters;

	size_t i = 0;
	while (i < length) {
		const char c = text[i];
		if (c == '\r') {
			++i;
			continue;
		}
		if (c == '\n') {
			// A point to the right of a line's last word, still inside the box, belongs to the
			// newline.
			if (on_line(line) && px >= pen && inside) {
				return static_cast<int32_t>(i);
			}
			++i;
			++line;
			pen = box.x;
			if (line >= max_lines) {
				stop(i, line, box.x);
				break;
			}
			continue;
		}
		if (is_blank(c)) {
			if (on_line(line) && px >= pen && px < pen + space) {
				return static_cast<int32_t>(i);
			}
			pen += space;
			++i;
			continue;
		}
		if (line >= max_lines) {
			stop(i, line, pen);
			break;
		}
		if (c == '*' && begins_word(text, i)) {
			if (line == 0) {
				++i;
				continue;
			}
			stop(i + 1, line, pen);
			break;
		}
		Word word;
		if (!read_word(text, length, i, word)) {
			i = word.first;
			continue;
		}
		word_letters(text, word, letters);
		const int32_t width = metrics.span_width(letters.data(), letters.size());
		if (pen + width - metrics.hor_lead > box.x + box.w) {
			if (on_line(line) && px >= pen && inside) {
				// Space left over by a wrapped word belongs to the character before its first
				// letter, usually the blank where the line broke.
				return static_cast<int32_t>(word.first) - 1;
			}
			if (line + 1 >= max_lines) {
				stop(word.first, line + 1, box.x);
				break;
			}
			++line;
			pen = box.x;
		}
		if (on_line(line) && px >= pen && px < pen + width) {
			const int32_t k = text_index_at(metrics, letters.data(), letters.size(), px - pen);
			if (k != -1) {
				// The copy has one letter for each letter of the text, so the index carries over:
				// first 12 and k 3 give 15.
				return static_cast<int32_t>(word.first) + k;
			}
		}
		pen += width;
		i = word.end;
	}
	if (!stopped) {
		stop(length, line, pen);
	}
	// For a text of 20 characters walked to its end, a point right of the last one on its line
	// gives 20, and a point that hit nothing gives -20.
	const bool at_stop = on_line(stop_line) && px >= stop_pen && inside;
	return at_stop ? static_cast<int32_t>(stop_offset) : -static_cast<int32_t>(stop_offset);
}
