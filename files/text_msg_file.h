#ifndef LNTF_FILES_TEXT_MSG_FILE_H
#define LNTF_FILES_TEXT_MSG_FILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class IDataSource;

struct Text_msg_line {
	uint32_t index;
	std::string_view text;
};

// The entries of one section (or of the global part) by index. Only the
// entries given are stored, so a file naming entry 1000000 does not hold a
// slot for every index below it; an index no line gave holds no text.
class Text_msg_list {
public:
	// One past the highest index given; 0 when there is none.
	size_t size() const { return items.empty() ? 0 : size_t(items.back().index) + 1; }
	bool empty() const { return items.empty(); }
	std::optional<std::string_view> operator[](size_t index) const;
	// The entries given, in increasing index order.
	const std::vector<Text_msg_line>& entries() const { return items; }

private:
	friend class Text_msg_file;
	std::vector<Text_msg_line> items;
};

// A plain-text file of numbered lines grouped in "%%section" blocks. The
// stored texts are views into the file's contents, which the object keeps.
class Text_msg_file {
public:
	// Numbered entries above this are refused (with a warning), so that every
	// user that lays a list out densely stays bounded.
	static constexpr uint32_t max_entry_index = 0xFFFFF;

	using Text_converter = std::function<void(std::string& contents, bool flag)>;

	Text_msg_file() = default;
	Text_msg_file(Text_msg_file&& other) noexcept;
	Text_msg_file& operator=(Text_msg_file&& other) noexcept;
	Text_msg_file(const Text_msg_file&) = delete;
	Text_msg_file& operator=(const Text_msg_file&) = delete;

	// Reads from the source's position to its end, converts the text with the
	// installed converter (passing flag) and parses it. A failed parse says so
	// on standard error and leaves no lines and no sections.
	static Text_msg_file read(IDataSource& source, bool flag = false);
	bool parse();
	// The number on the one line of the "version" section.
	std::optional<int32_t> get_version() const;

	static void write_section(std::ostream& out, std::string_view name, const std::vector<std::string>& list);
	// Applies to every file read afterwards; an empty converter removes it.
	static void set_text_converter(Text_converter converter);

	const std::string& contents() const { return contents_; }
	const Text_msg_list& lines() const { return lines_; }
	// The lowest index in lines; -1 when there is none after a parse.
	int32_t first_line() const { return first_line_; }
	const std::map<std::string, Text_msg_list, std::less<>>& sections() const { return sections_; }
	const std::map<std::string, int32_t, std::less<>>& section_first_lines() const { return section_first_lines_; }
	// Null when the file has no such section.
	const Text_msg_list* section(std::string_view name) const;
	// The section's lowest index; -1 when it has none or does not exist.
	int32_t section_first_line(std::string_view name) const;
	// The section laid out densely: out gets one text per index from 0 to the
	// section's highest (empty where no line was given) and the result is the
	// section's lowest index. Out stays empty and the result is 0 when the
	// file has no such section or the section has no lines.
	int32_t get_section_lines(std::string_view name, std::vector<std::string>& out) const;

private:
	void rebase(const char* old_base);

	std::string contents_;
	Text_msg_list lines_;
	int32_t first_line_ = 0;
	std::map<std::string, Text_msg_list, std::less<>> sections_;
	std::map<std::string, int32_t, std::less<>> section_first_lines_;
};

#endif
