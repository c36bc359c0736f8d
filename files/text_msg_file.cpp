/*
 * Reads a text of numbered lines into index-sorted lists, one for the lines outside sections and
 * one per named section, and writes such sections back out. read loads the bytes, lets the
 * installed converter change them, and parse then cuts them into lines. The entries are views into
 * contents_, so contents_ must not change after a parse, and a move has to repoint them through
 * rebase. Lookups rely on finish having sorted each list and left each index once. The converter
 * is shared by the whole program.
 */
#include "files/text_msg_file.h"

#include "files/data_source.h"
#include "files/utils.h"

#include <algorithm>
#include <iostream>

namespace {
Text_msg_file::Text_converter& text_converter() {
	static Text_msg_file::Text_converter converter;
	return converter;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\b'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

std::string_view skip_blanks(std::string_view s) {
	size_t i = 0;
	while (i < s.size() && is_blank(s[i])) {
		++i;
	}
	return s.substr(i);
}

// A whole text as an entry number: hexadecimal after "0x", octal after a
// leading 0, decimal otherwise; no sign, at most 32 bits.
std::optional<uint32_t> parse_entry_number(std::string_view s) {
	// So "0x1F" gives 31 and "010" gives 8. A lone "0" loses its only digit to the octal prefix
	// and still gives 0, because the loop below then has nothing to read; "08" is refused, as 8 is
	// no octal digit.
	unsigned base = 10;
	if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
		base = 16;
		s.remove_prefix(2);
		if (s.empty()) {
			return std::nullopt;
		}
	} else if (!s.empty() && s[0] == '0') {
		base = 8;
		s.remove_prefix(1);
	} else if (s.empty()) {
		return std::nullopt;
	}
	uint64_t value = 0;
	for (char c : s) {
		const int d = hex_digit_value(c);
		if (d < 0 || d >= int(base)) {
			return std::nullopt;
		}
		value = value * base + unsigned(d);
		// Tested after each digit, so value is at most 0xFFFFFFFF before the next multiplication
		// and the 64-bit sum cannot wrap, however long the text.
		if (value > 0xFFFFFFFFu) {
			return std::nullopt;
		}
	}
	return uint32_t(value);
}

// Puts the entries in index order; of an index given twice the later line wins.
void finish(std::vector<Text_msg_line>& items) {
	std::stable_sort(items.begin(), items.end(),
	                 [](const Text_msg_line& a, const Text_msg_line& b) { return a.index < b.index; });
	std::vector<Text_msg_line> kept;
	kept.reserve(items.size());
	for (const Text_msg_line& line : items) {
		if (!kept.empty() && kept.back().index == line.index) {
			kept.back() = line;
		} else {
			kept.push_back(line);
		}
	}
	items = std::move(kept);
}
}  // namespace

std::optional<std::string_view> Text_msg_list::operator[](size_t index) const {
	// Binary search, which needs the order finish leaves. It stops at the first index not below
	// the one asked for, so a gap shows as a different index there.
	const auto it = std::lower_bound(items.begin(), items.end(), index,
	                                 [](const Text_msg_line& line, size_t i) { return line.index < i; });
	if (it == items.end() || it->index != index) {
		return std::nullopt;
	}
	return it->text;
}

Text_msg_file::Text_msg_file(Text_msg_file&& other) noexcept {
	*this = std::move(other);
}

Text_msg_file& Text_msg_file::operator=(Text_msg_file&& other) noexcept {
	if (this != &other) {
		// Taken before the move, since afterwards other no longer tells where the views were
		// pointing.
		const char* old_base = other.contents_.data();
		contents_ = std::move(other.contents_);
		lines_ = std::move(other.lines_);
		first_line_ = other.first_line_;
		sections_ = std::move(other.sections_);
		section_first_lines_ = std::move(other.section_first_lines_);
		// A short text lives inside the string object itself and moves.
		rebase(old_base);
		other.contents_.clear();
		other.lines_.items.clear();
		other.sections_.clear();
		other.section_first_lines_.clear();
	}
	return *this;
}

// Keeps each view's distance from the start of the text: one 12 bytes past old_base ends up 12
// bytes past the new base. contents_ must already hold the same bytes.
void Text_msg_file::rebase(const char* old_base) {
	const char* base = contents_.data();
	if (base == old_base) {
		return;
	}
	auto move_list = [&](Text_msg_list& list) {
		for (Text_msg_line& line : list.items) {
			line.text = std::string_view(base + (line.text.data() - old_base), line.text.size());
		}
	};
	move_list(lines_);
	for (auto& [name, list] : sections_) {
		move_list(list);
	}
}

Text_msg_file Text_msg_file::read(IDataSource& source, bool flag) {
	Text_msg_file file;
	const uint64_t n = source.remaining();
	file.contents_.assign(static_cast<size_t>(n), '\0');
	source.read_bytes(file.contents_.data(), file.contents_.size());
	// Must run before parse, as a converter that resizes the string could free the memory the
	// views point into.
	if (const Text_converter& converter = text_converter()) {
		converter(file.contents_, flag);
	}
	if (!file.parse()) {
		std::cerr << "Error parsing text message file" << std::endl;
		file.lines_.items.clear();
		file.first_line_ = -1;
		file.sections_.clear();
		file.section_first_lines_.clear();
	}
	return file;
}

bool Text_msg_file::parse() {
	first_line_ = -1;
	lines_.items.clear();
	sections_.clear();
	section_first_lines_.clear();

	Text_msg_list* current = &lines_;
	// Switched together with current, so that an entry and its lowest index go to the same
	// section.
	int32_t* current_first = &first_line_;
	bool in_section = false;
	uint32_t unnumbered = 0;
	unsigned line_number = 0;
	bool ok = true;

	const std::string_view text(contents_);
	size_t pos = 0;
	while (ok) {
		while (pos < text.size() && is_line_end(text[pos])) {
			++pos;
		}
		if (pos >= text.size()) {
			break;
		}
		size_t end = pos;
		while (end < text.size() && !is_line_end(text[end])) {
			++end;
		}
		const std::string_view line = skip_blanks(text.substr(pos, end - pos));
		pos = end;
		++line_number;
		if (line.empty()) {
			continue;
		}

		constexpr std::string_view section_start = "%%section";
		constexpr std::string_view section_end = "%%endsection";
		if (line.substr(0, section_start.size()) == section_start) {
			if (in_section) {
				std::cerr << "Line " << line_number << " has a section starting inside another section" << std::endl;
			}
			const std::string_view name = skip_blanks(line.substr(section_start.size()));
			if (name.empty()) {
				std::cerr << "Line " << line_number << " has an empty section name" << std::endl;
				ok = false;
				break;
			}
			if (sections_.find(name) != sections_.end()) {
				std::cerr << "Line " << line_number << " has a duplicate section name: " << name << std::endl;
				ok = false;
				break;
			}
			// Map nodes stay where they are when others are added, so these two pointers hold
			// until the section ends.
			current = &sections_.emplace(std::string(name), Text_msg_list()).first->second;
			current_first = &section_first_lines_.emplace(std::string(name), -1).first->second;
			in_section = true;
			continue;
		}
		if (line.substr(0, section_end.size()) == section_end) {
			if (!in_section) {
				std::cerr << "Line " << line_number << " has an endsection without a section" << std::endl;
			}
			in_section = false;
			current = &lines_;
			current_first = &first_line_;
			continue;
		}

		uint32_t index;
		std::string_view entry;
		if (line[0] == ':') {
			// One counter serves the whole file: after two such lines outside sections, the first
			// in a section gets index 2.
			index = unnumbered++;
			entry = line.substr(1);
		} else if (line[0] == '#') {
			continue;
		} else {
			const size_t colon = line.find(':');
			if (colon == std::string_view::npos) {
				std::cerr << "Missing ':' in line " << line_number << ".  Ignoring line" << std::endl;
				continue;
			}
			const auto number = parse_entry_number(line.substr(0, colon));
			if (!number) {
				std::cerr << "Line " << line_number << " doesn't start with a number" << std::endl;
				ok = false;
				break;
			}
			if (*number > max_entry_index) {
				std::cerr << "Line " << line_number << " has an entry number above " << max_entry_index
				          << ".  Ignoring line" << std::endl;
				continue;
			}
			index = *number;
			entry = line.substr(colon + 1);
		}
		current->items.push_back(Text_msg_line{index, entry});
		// The starting -1 becomes 0xFFFFFFFF as unsigned, so the first entry's index replaces it;
		// afterwards only a lower one does.
		if (uint32_t(*current_first) > index) {
			*current_first = int32_t(index);
		}
	}

	finish(lines_.items);
	for (auto& [name, list] : sections_) {
		finish(list.items);
	}
	return ok;
}

std::optional<int32_t> Text_msg_file::get_version() const {
	if (contents_.empty()) {
		return std::nullopt;
	}
	const Text_msg_list* version = section("version");
	if (version == nullptr) {
		std::cerr << "No version number in text message file" << std::endl;
		return std::nullopt;
	}
	const auto invalid = [] {
		std::cerr << "Invalid version number in text message file" << std::endl;
		return std::nullopt;
	};
	const auto& items = version->entries();
	if (items.size() != 1 || items[0].index != 0 || items[0].text.empty()) {
		return invalid();
	}
	std::string_view s = items[0].text;
	const bool negative = s[0] == '-';
	if (negative) {
		s.remove_prefix(1);
	}
	if (s.empty() || s[0] < '0' || s[0] > '9') {
		return invalid();
	}
	int64_t value = 0;
	// Stops at the first character that is no digit, so "12 beta" gives 12.
	for (size_t i = 0; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
		value = value * 10 + (s[i] - '0');
		// Lets 2147483648 through, since with a minus sign it is the lowest int32_t; the range
		// test below refuses it without one.
		if (value > int64_t(1) << 31) {
			return invalid();
		}
	}
	value = negative ? -value : value;
	if (value > INT32_MAX || value < INT32_MIN) {
		return invalid();
	}
	return int32_t(value);
}

void Text_msg_file::write_section(std::ostream& out, std::string_view name, const std::vector<std::string>& list) {
	const std::ios::fmtflags flags = out.flags();
	out << "%%section " << name << '\n';
	for (size_t i = 0; i < list.size(); ++i) {
		// Empty texts are left out but the others keep their numbers: "a", "", "b" gives 0x0:a and
		// 0x2:b.
		if (!list[i].empty()) {
			out << "0x" << std::hex << std::nouppercase << i << std::dec << ':' << list[i] << '\n';
		}
	}
	out << "%%endsection " << name << '\n';
	out.flags(flags);
}

void Text_msg_file::set_text_converter(Text_converter converter) { text_converter() = std::move(converter); }

// The pointer leads into sections_, so parsing again leaves it dangling.
const Text_msg_list* Text_msg_file::section(std::string_view name) const {
	const auto it = sections_.find(name);
	return it == sections_.end() ? nullptr : &it->second;
}

int32_t Text_msg_file::section_first_line(std::string_view name) const {
	const auto it = section_first_lines_.find(name);
	return it == section_first_lines_.end() ? -1 : it->second;
}

int32_t Text_msg_file::get_section_lines(std::string_view name, std::vector<std::string>& out) const {
	out.clear();
	const Text_msg_list* list = section(name);
	if (list == nullptr || list->empty()) {
		return 0;
	}
	out.resize(list->size());
	for (const Text_msg_line& line : list->entries()) {
		// In range because size() is the highest index plus one. The text is copied, so out does
		// not depend on this object.
		out[line.index].assign(line.text);
	}
	return int32_t(list->entries().front().index);
}
