/*
 * Turns a text of functions, symbol entries and raw bytes into usecode bytes, line by line. Each
 * line is split into words and goes to whatever is open then: a function, the symbol table or
 * neither. A function is gathered whole before it is written, because its record begins with
 * lengths and its jumps may name labels further down. The symbol table waits for its end line too,
 * since counts stand before the entries. A fault found in the text throws std::invalid_argument
 * with the line's number, and no partial result is returned.
 */
#include "support/usecode_assembler.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace test_support {

// The letters of a layout give the operands in order: b is one byte, w two bytes, d four bytes, j
// a two-byte jump and J a four-byte jump. Only j and J accept a label. The instruction encoder
// takes both the operand count and the instruction's size from this string, so a wrong letter also
// shifts the labels after it.
const std::vector<Usecode_opcode>& usecode_opcodes() {
	static const std::vector<Usecode_opcode> table{
	    {"loop", 0x02, "wwwwj"},
	    {"startconv", 0x04, "j"},
	    {"jne", 0x05, "j"},
	    {"jmp", 0x06, "j"},
	    {"cmps", 0x07, "wj"},
	    {"add", 0x09, ""},
	    {"sub", 0x0a, ""},
	    {"div", 0x0b, ""},
	    {"mul", 0x0c, ""},
	    {"mod", 0x0d, ""},
	    {"and", 0x0e, ""},
	    {"or", 0x0f, ""},
	    {"not", 0x10, ""},
	    {"pop", 0x12, "w"},
	    {"push true", 0x13, ""},
	    {"push false", 0x14, ""},
	    {"cmpgt", 0x16, ""},
	    {"cmplt", 0x17, ""},
	    {"cmpge", 0x18, ""},
	    {"cmple", 0x19, ""},
	    {"cmpne", 0x1a, ""},
	    {"addsi", 0x1c, "w"},
	    {"pushs", 0x1d, "w"},
	    {"arrc", 0x1e, "w"},
	    {"pushi", 0x1f, "w"},
	    {"push", 0x21, "w"},
	    {"cmpeq", 0x22, ""},
	    {"call", 0x24, "w"},
	    {"ret", 0x25, ""},
	    {"aidx", 0x26, "w"},
	    {"ret2", 0x2c, ""},
	    {"retv", 0x2d, ""},
	    {"initloop", 0x2e, ""},
	    {"addsv", 0x2f, "w"},
	    {"in", 0x30, ""},
	    {"conv_something", 0x31, "wj"},
	    {"retz", 0x32, ""},
	    {"say", 0x33, ""},
	    {"callis", 0x38, "wb"},
	    {"calli", 0x39, "wb"},
	    {"push itemref", 0x3e, ""},
	    {"abrt", 0x3f, ""},
	    {"endconv", 0x40, ""},
	    {"pushf", 0x42, "w"},
	    {"popf", 0x43, "w"},
	    {"pushb", 0x44, "b"},
	    {"setarrayelem", 0x46, "w"},
	    {"calle", 0x47, "w"},
	    {"push eventid", 0x48, ""},
	    {"arra", 0x4a, ""},
	    {"pop eventid", 0x4b, ""},
	    {"dbgline", 0x4c, "w"},
	    {"dbgfunc", 0x4d, "ww"},
	    {"push static", 0x50, "w"},
	    {"pop static", 0x51, "w"},
	    {"callo", 0x52, "w"},
	    {"callind", 0x53, ""},
	    {"push clsvar", 0x54, "w"},
	    {"pop clsvar", 0x55, "w"},
	    {"callm", 0x56, "w"},
	    {"callms", 0x57, "ww"},
	    {"clscreate", 0x58, "w"},
	    {"classdel", 0x59, ""},
	    {"aidxs", 0x5a, "w"},
	    {"setstaticarrayelem", 0x5b, "w"},
	    {"staticloop", 0x5c, "wwwwj"},
	    {"aidxclsvar", 0x5d, "w"},
	    {"setclsvararrayelem", 0x5e, "w"},
	    {"clsvarloop", 0x5f, "wwwwj"},
	    {"push choice", 0x60, ""},
	    {"starttry", 0x61, "j"},
	    {"endtry", 0x62, ""},
	    {"loop32", 0x82, "wwwwJ"},
	    {"startconv32", 0x84, "J"},
	    {"jne32", 0x85, "J"},
	    {"jmp32", 0x86, "J"},
	    {"cmps32", 0x87, "wJ"},
	    {"addsi32", 0x9c, "d"},
	    {"pushs32", 0x9d, "d"},
	    {"pushi32", 0x9f, "d"},
	    {"call32", 0xa4, "d"},
	    {"initloop32", 0xae, ""},
	    {"conv_something32", 0xb1, "wJ"},
	    {"throw", 0xbf, ""},
	    {"pushfvar", 0xc2, ""},
	    {"popfvar", 0xc3, ""},
	    {"calle32", 0xc7, "d"},
	    {"dbgfunc32", 0xcd, "dd"},
	    {"callindex", 0xd4, "b"},
	    {"staticloop32", 0xdc, "wwwwJ"},
	    {"clsvarloop32", 0xdf, "wwwwJ"},
	    {"starttry32", 0xe1, "J"},
	};
	return table;
}

namespace {
// Does not return, so callers may use a looked-up iterator or pointer right after their check
// without another branch.
[[noreturn]] void fault(int line, const std::string& what) {
	throw std::invalid_argument("usecode text line " + std::to_string(line) + ": " + what);
}

// The words of a line, a quoted text kept as one word with its quotes.
std::vector<std::string> words_of(const std::string& line, int number) {
	std::vector<std::string> words;
	size_t i = 0;
	while (i < line.size()) {
		const char c = line[i];
		if (c == ' ' || c == '\t') {
			i++;
		} else if (c == '#') {
			break;
		} else if (c == '"') {
			size_t j = i + 1;
			while (j < line.size() && line[j] != '"') {
				// A backslash takes the next character with it, so an escaped quote does not close
				// the text. A backslash at the end of the line carries j past the end, which is
				// why the check below is >= and not ==.
				j += line[j] == '\\' ? 2 : 1;
			}
			if (j >= line.size()) {
				fault(number, "a text without its closing quote");
			}
			words.push_back(line.substr(i, j + 1 - i));
			i = j + 1;
		} else {
			size_t j = i;
			// A # ends a word even without a space before it, while a # inside quotes stays in the
			// text. A quote in the middle of a word does not start a text.
			while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '#') {
				j++;
			}
			words.push_back(line.substr(i, j - i));
			i = j;
		}
	}
	return words;
}

// Strips the quotes and resolves the escapes: \n, \t, \x with two hexadecimal digits, and
// otherwise the character after the backslash itself, which covers \" and \\.
std::string text_of(const std::string& quoted, int line) {
	if (quoted.size() < 2 || quoted.front() != '"') {
		fault(line, "a text in double quotes was expected, not " + quoted);
	}
	std::string out;
	for (size_t i = 1; i + 1 < quoted.size(); i++) {
		char c = quoted[i];
		if (c == '\\') {
			const char e = quoted[++i];
			if (e == 'n') {
				c = '\n';
			} else if (e == 't') {
				c = '\t';
			} else if (e == 'x') {
				c = static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
				// Steps over the two digits; the loop's own increment then leaves the second one.
				// In \x41B the x yields 0x41 and the next character read is B.
				i += 2;
			} else {
				c = e;
			}
		}
		out.push_back(c);
	}
	return out;
}

// Base 0 lets the prefix choose: 0x10 is 16, 010 is octal 8 and 10 is ten. The whole word must be
// used up, so 12k is a fault.
int64_t number_of(const std::string& word, int line) {
	char* end = nullptr;
	const bool negative = !word.empty() && word[0] == '-';
	const std::string digits = negative ? word.substr(1) : word;
	const long long v = std::strtoll(digits.c_str(), &end, 0);
	if (digits.empty() || *end != 0) {
		fault(line, "a number was expected, not " + word);
	}
	return negative ? -v : v;
}

// Always hexadecimal, unlike the other numbers of the text: 10 here is 16, with or without 0x.
// Serves the raw and bytes lines.
uint8_t byte_of(const std::string& word, int line) {
	char* end = nullptr;
	const long v = std::strtol(word.c_str(), &end, 16);
	if (word.empty() || *end != 0 || v < 0 || v > 255) {
		fault(line, "a hexadecimal byte was expected, not " + word);
	}
	return static_cast<uint8_t>(v);
}

// A jump whose label is not resolved yet. The offset counts from the end of the instruction, so
// both places are kept; the line is kept so that a missing label is reported at the jump and not
// at the function's end.
struct Jump_fix {
	size_t at;     // where the offset goes in the code
	size_t after;  // the first byte after the instruction
	bool wide;
	std::string label;
	int line;
};

// Everything gathered between a function line and its end. Labels are offsets into code and data
// names offsets into data. The header lines come first: once in_code is set it stays set, and
// later lines are read as labels, bytes or instructions.
struct Function_text {
	int64_t id = 0;
	int escape = 0; // 0 plain, 0xffff, 0xfffe
	uint32_t args = 0;
	uint32_t locals = 0;
	std::vector<uint32_t> externals;
	Bytes data;
	std::map<std::string, uint32_t> data_names;
	// When given, replaces the computed length in the record's header, so a test can write a
	// record whose length disagrees with its body.
	std::optional<uint32_t> claimed_length;
	Bytes code;
	std::map<std::string, size_t> labels;
	std::vector<Jump_fix> jumps;
	bool in_code = false;
};

// @name stands for the offset of a named data text; other words are numbers. A negative number
// becomes its 32-bit two's complement, so -1 is 0xffffffff before the operand's width is applied.
uint32_t operand_value(const Function_text& f, const std::string& word, int line) {
	if (!word.empty() && word[0] == '@') {
		const auto it = f.data_names.find(word.substr(1));
		if (it == f.data_names.end()) {
			fault(line, "no data text is named " + word.substr(1));
		}
		return it->second;
	}
	return static_cast<uint32_t>(number_of(word, line));
}

void instruction(Function_text& f, const std::vector<std::string>& w, int line) {
	const Usecode_opcode* op = nullptr;
	size_t used = 1;
	// Two-word names are tried first, because push and pop are also instructions by themselves:
	// "push true" must not be read as push with the operand true. For "push 1" no pair matches and
	// the single word is looked up.
	if (w.size() >= 2) {
		const std::string two = w[0] + " " + w[1];
		for (const Usecode_opcode& o : usecode_opcodes()) {
			if (two == o.mnemonic) {
				op = &o;
				used = 2;
			}
		}
	}
	if (op == nullptr) {
		for (const Usecode_opcode& o : usecode_opcodes()) {
			if (w[0] == o.mnemonic) {
				op = &o;
			}
		}
	}
	if (op == nullptr) {
		fault(line, "no instruction is called " + w[0]);
	}
	const std::string layout = op->operands;
	if (w.size() - used != layout.size()) {
		fault(line, std::string(op->mnemonic) + " takes " + std::to_string(layout.size()) + " operands");
	}
	// One byte for the opcode plus the operands: cmps with wj takes 1 + 2 + 2 = 5. The size is
	// needed before the operands are written, as a jump's offset counts from the end of its
	// instruction.
	size_t size = 1;
	for (const char k : layout) {
		size += k == 'b' ? 1 : (k == 'w' || k == 'j') ? 2 : 4;
	}
	const size_t after = f.code.size() + size;
	f.code.push_back(static_cast<uint8_t>(op->opcode));
	for (size_t i = 0; i < layout.size(); i++) {
		const std::string& word = w[used + i];
		const char k = layout[i];
		if (k == 'j' || k == 'J') {
			// A word starting with a letter or underscore is a label; a number is written as the
			// offset itself, unchanged.
			const bool is_label = !word.empty() && (std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_');
			if (is_label) {
				f.jumps.push_back({f.code.size(), after, k == 'J', word, line});
				// The zeros hold the operand's place, so that the labels after it get their final
				// offsets.
				k == 'J' ? put_u32_le(f.code, 0) : put_u16_le(f.code, 0);
				continue;
			}
		}
		const uint32_t v = operand_value(f, word, line);
		if (k == 'b') {
			f.code.push_back(static_cast<uint8_t>(v));
		} else if (k == 'w' || k == 'j') {
			put_u16_le(f.code, v);
		} else {
			put_u32_le(f.code, v);
		}
	}
}

void function_line(Function_text& f, const std::vector<std::string>& w, int line) {
	const std::string& key = w[0];
	if (f.in_code) {
		// Tested before the instructions, and the label must stand alone on its line. A repeated
		// label replaces the earlier one for all jumps of the function, since they are resolved at
		// its end.
		if (key.back() == ':' && w.size() == 1) {
			f.labels[key.substr(0, key.size() - 1)] = f.code.size();
		} else if (key == "bytes") {
			for (size_t i = 1; i < w.size(); i++) {
				f.code.push_back(byte_of(w[i], line));
			}
		} else {
			instruction(f, w, line);
		}
		return;
	}
	if (key == "args" && w.size() == 2) {
		f.args = static_cast<uint32_t>(number_of(w[1], line));
	} else if (key == "locals" && w.size() == 2) {
		f.locals = static_cast<uint32_t>(number_of(w[1], line));
	} else if (key == "extern") {
		for (size_t i = 1; i < w.size(); i++) {
			f.externals.push_back(static_cast<uint32_t>(number_of(w[i], line)));
		}
	} else if (key == "data" && (w.size() == 2 || w.size() == 3)) {
		if (w.size() == 3) {
			// The name takes the offset before the text is added. With the closing zero, a first
			// text "hi" fills bytes 0 to 2 and the next name gets 3.
			f.data_names[w[1]] = static_cast<uint32_t>(f.data.size());
		}
		const std::string text = text_of(w.back(), line);
		f.data.insert(f.data.end(), text.begin(), text.end());
		f.data.push_back(0);
	} else if (key == "length" && w.size() == 2) {
		f.claimed_length = static_cast<uint32_t>(number_of(w[1], line));
	} else if (key == "code" && w.size() == 1) {
		f.in_code = true;
	} else {
		fault(line, "a function holds args, locals, extern, data, length and code, not " + key);
	}
}

// Resolves the jumps, then appends the finished record to out. Labels are complete only now, which
// is what allows forward jumps.
void finish_function(Function_text& f, Bytes& out) {
	for (const Jump_fix& j : f.jumps) {
		const auto it = f.labels.find(j.label);
		if (it == f.labels.end()) {
			fault(j.line, "no label " + j.label);
		}
		// Backward jumps come out negative: with a label at 0 and a three-byte jmp right after it,
		// the offset is 0 - 3, stored low byte first as fd ff.
		const auto offset = static_cast<uint32_t>(static_cast<int64_t>(it->second) - static_cast<int64_t>(j.after));
		for (size_t i = 0; i < (j.wide ? 4u : 2u); i++) {
			f.code[j.at + i] = static_cast<uint8_t>(offset >> (8 * i));
		}
	}
	Bytes body;
	// Both extended forms widen the data length to four bytes; the other counts stay at two.
	f.escape != 0 ? put_u32_le(body, static_cast<uint32_t>(f.data.size())) : put_u16_le(body, static_cast<uint32_t>(f.data.size()));
	body.insert(body.end(), f.data.begin(), f.data.end());
	put_u16_le(body, f.args);
	put_u16_le(body, f.locals);
	put_u16_le(body, static_cast<uint32_t>(f.externals.size()));
	for (const uint32_t e : f.externals) {
		put_u16_le(body, e);
	}
	body.insert(body.end(), f.code.begin(), f.code.end());
	// Counts what follows the length field. A plain function without data or externals and with a
	// single ret has 2 + 2 + 2 + 2 + 1 = 9 bytes. The body is written whole even when another
	// length is claimed.
	const uint32_t length = f.claimed_length.value_or(static_cast<uint32_t>(body.size()));
	if (f.escape == 0xfffe) {
		put_u16_le(out, 0xfffe);
		put_u32_le(out, static_cast<uint32_t>(f.id));
		put_u32_le(out, length);
	} else if (f.escape == 0xffff) {
		put_u16_le(out, 0xffff);
		put_u16_le(out, static_cast<uint32_t>(f.id));
		put_u32_le(out, length);
	} else {
		put_u16_le(out, static_cast<uint32_t>(f.id));
		put_u16_le(out, length);
	}
	out.insert(out.end(), body.begin(), body.end());
}

// One scope of the symbol table as it is being written.
struct Scope_text {
	// Each entry is already complete bytes. Only an open class uses this struct; the root scope
	// needs no more than its list of entries.
	std::vector<Bytes> entries;
	Bytes pending_class_head; // name, kind, val of the open class
	std::vector<uint32_t> methods;
	uint32_t vars = 0;
};

// Writes the word as it stands with a closing zero; quotes around a name would become part of it.
void put_name(Bytes& b, const std::string& name) {
	b.insert(b.end(), name.begin(), name.end());
	b.push_back(0);
}

// The count comes first, so a scope can only be written once all its entries are known. A whole
// class counts as one entry of the root.
Bytes scope_body(const std::vector<Bytes>& entries) {
	Bytes b;
	put_u32_le(b, static_cast<uint32_t>(entries.size()));
	put_u32_le(b, 0);
	for (const Bytes& e : entries) {
		b.insert(b.end(), e.begin(), e.end());
	}
	return b;
}
} // namespace

Bytes assemble_usecode(std::string_view text) {
	Bytes out;
	std::istringstream in{std::string(text)};
	std::string raw_line;
	int line = 0;
	std::optional<Function_text> fun;
	bool in_symbols = false;
	std::optional<Scope_text> cls;
	std::vector<Bytes> root;
	while (std::getline(in, raw_line)) {
		// Counted before blank and comment lines are skipped, so messages give the line's place in
		// the text, starting at 1.
		line++;
		const std::vector<std::string> w = words_of(raw_line, line);
		if (w.empty()) {
			continue;
		}
		const std::string& key = w[0];
		if (fun) {
			// Only a lone end closes the function; everything else goes to the function, so words
			// such as raw or symbols have no special meaning inside it.
			if (key == "end" && w.size() == 1) {
				finish_function(*fun, out);
				fun.reset();
			} else {
				function_line(*fun, w, line);
			}
			continue;
		}
		if (in_symbols) {
			// Symbols and shapes go into the open class if there is one, otherwise into the root.
			std::vector<Bytes>& scope = cls ? cls->entries : root;
			Bytes entry;
			if (key == "symbol" && w.size() == 4) {
				put_name(entry, w[1]);
				put_u16_le(entry, static_cast<uint32_t>(number_of(w[2], line)));
				put_u32_le(entry, static_cast<uint32_t>(number_of(w[3], line)));
				scope.push_back(entry);
			} else if (key == "shape" && w.size() == 4) {
				put_name(entry, w[1]);
				put_u16_le(entry, 6);
				put_u32_le(entry, static_cast<uint32_t>(number_of(w[2], line)));
				put_u32_le(entry, static_cast<uint32_t>(number_of(w[3], line)));
				scope.push_back(entry);
			} else if (key == "class" && w.size() == 3 && !cls) {
				cls.emplace();
				put_name(cls->pending_class_head, w[1]);
				put_u16_le(cls->pending_class_head, 4);
				put_u32_le(cls->pending_class_head, static_cast<uint32_t>(number_of(w[2], line)));
			} else if (key == "methods" && cls) {
				for (size_t i = 1; i < w.size(); i++) {
					cls->methods.push_back(static_cast<uint32_t>(number_of(w[i], line)));
				}
			} else if (key == "vars" && cls && w.size() == 2) {
				cls->vars = static_cast<uint32_t>(number_of(w[1], line));
			} else if (key == "endclass" && cls) {
				// The head was kept aside until now because the class's entries, methods and vars
				// follow it in the record.
				Bytes c = cls->pending_class_head;
				const Bytes body = scope_body(cls->entries);
				c.insert(c.end(), body.begin(), body.end());
				put_u16_le(c, static_cast<uint32_t>(cls->methods.size()));
				for (const uint32_t m : cls->methods) {
					put_u16_le(c, m);
				}
				put_u16_le(c, cls->vars);
				cls.reset();
				root.push_back(c);
			} else if (key == "end" && !cls) {
				put_u32_le(out, 0xffffffffu);
				out.insert(out.end(), {'Y', 'S', 'C', 'U'});
				const Bytes body = scope_body(root);
				out.insert(out.end(), body.begin(), body.end());
				in_symbols = false;
			} else {
				fault(line, "the symbol table holds symbol, shape, class, methods, vars and endclass, not " + key);
			}
			continue;
		}
		if (key == "symbols" && w.size() == 1) {
			in_symbols = true;
		} else if (key == "function" && (w.size() == 2 || w.size() == 3)) {
			fun.emplace();
			fun->id = number_of(w[1], line);
			if (w.size() == 3) {
				if (w[2] == "ext16") {
					fun->escape = 0xffff;
				} else if (w[2] == "ext32") {
					fun->escape = 0xfffe;
				} else {
					fault(line, "a record is plain, ext16 or ext32, not " + w[2]);
				}
			}
		} else if (key == "raw") {
			// Goes straight to the output between records, with no header or length added.
			for (size_t i = 1; i < w.size(); i++) {
				out.push_back(byte_of(w[i], line));
			}
		} else {
			fault(line, "expected symbols, function or raw, not " + key);
		}
	}
	// An unclosed class is caught here too, as it can only be open inside the symbol table.
	if (fun || in_symbols) {
		fault(line, "the text ends inside a function or the symbol table");
	}
	return out;
}

} // namespace test_support
