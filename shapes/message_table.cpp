#include "shapes/message_table.h"

#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "files/utils.h"
#include "shapes/engine_archive.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {
const char missing_string[] = "Missing String";

// A deque, so that growing a list keeps every other element (and the text
// pointers handed out for it) where it is.
using Text_list = std::deque<std::string>;

struct Table {
	Text_list item_names;
	Text_list messages;
	Text_list misc_names;
	int32_t reloads = 0;
};

Table& table() {
	static Table instance;
	return instance;
}

const char* lookup(const Text_list& list, uint32_t index) {
	return index < list.size() ? list[index].c_str() : missing_string;
}

void store(Text_list& list, uint32_t index, std::string_view text) {
	if (index >= list.size()) {
		list.resize(static_cast<size_t>(index) + 1);
	}
	list[index].assign(text.data(), text.size());
}
} // namespace

namespace Message_table {
const char* message_text(uint32_t index) {
	return lookup(table().messages, index);
}
const char* item_name(uint32_t shape) {
	return lookup(table().item_names, shape);
}
const char* misc_name(uint32_t index) {
	return lookup(table().misc_names, index);
}

int64_t message_count() {
	return static_cast<int64_t>(table().messages.size());
}
int64_t item_name_count() {
	return static_cast<int64_t>(table().item_names.size());
}
int64_t misc_name_count() {
	return static_cast<int64_t>(table().misc_names.size());
}

int32_t reload_count() {
	return table().reloads;
}

// Setting an element replaces the text a holder may still point at, so the
// holders that cache (the message objects) are told through the reload count.
void set_item_name(uint32_t index, std::string_view text) {
	store(table().item_names, index, text);
	++table().reloads;
}

void set_message(uint32_t index, std::string_view text) {
	store(table().messages, index, text);
	++table().reloads;
}

void set_misc_name(uint32_t index, std::string_view text) {
	store(table().misc_names, index, text);
	++table().reloads;
}

void clear() {
	Table& t = table();
	++t.reloads;
	t.item_names.clear();
	t.messages.clear();
	t.misc_names.clear();
}
} // namespace Message_table

// ---- loading -------------------------------------------------------------

namespace {
// One engine message file of the source list. The English and language
// entries of the engine archive are expected; the patch files are optional.
struct Message_source {
	File_spec spec;
	uint32_t entry;
	bool expected;
};

std::vector<Message_source> message_sources(int language, bool have_patch) {
	static const char* const language_files[] = {nullptr, "<PATCH>/orvanmsg_fr.txt", "<PATCH>/orvanmsg_de.txt",
	                                             "<PATCH>/orvanmsg_es.txt"};
	static const uint32_t language_entries[] = {0, 23, 21, 22};
	const bool translated = language >= 1 && language <= 3;
	const std::string archive = engine_archive_path();
	std::vector<Message_source> sources;
	sources.push_back({File_spec(archive), 20, true});
	if (translated) {
		sources.push_back({File_spec(archive), language_entries[language], true});
	}
	if (have_patch) {
		sources.push_back({File_spec("<PATCH>/orvanmsg.txt"), 0, false});
		if (translated) {
			sources.push_back({File_spec(language_files[language]), 0, false});
		}
	}
	return sources;
}

// The parsed engine message file, or nothing when it is missing or empty.
// A file that should be there, or one that exists but cannot be read, says so.
std::optional<Text_msg_file> read_message_source(const Message_source& source, bool font_map_choice) {
	size_t size = 0;
	std::unique_ptr<uint8_t[]> bytes;
	try {
		bytes = Archive_entry::read(Archive_entry{source.spec, source.entry}, size, false);
	} catch (const file_exception& e) {
		std::cerr << e.what() << std::endl;
	}
	if (bytes == nullptr || size == 0) {
		if (source.expected || (bytes == nullptr && file_exists(source.spec.name))) {
			std::cerr << "Couldn't read messages from '" << source.spec.name << "', entry " << source.entry << "."
			          << std::endl;
		}
		return std::nullopt;
	}
	IBufferDataView view(bytes.get(), size);
	return Text_msg_file::read(view, font_map_choice);
}

// Lines numbered base + a become message a, for a from first on; the list
// grows to hold the highest, and messages no line names keep their text.
void merge_messages(const Text_msg_list& lines, int64_t first, size_t base) {
	Text_list& messages = table().messages;
	if (lines.size() <= base || first < 0) {
		return;
	}
	const size_t count = lines.size() - base;
	if (messages.size() < count) {
		messages.resize(count);
	}
	for (const Text_msg_line& line : lines.entries()) {
		if (line.index < base || line.index - base < static_cast<uint64_t>(first)) {
			continue;
		}
		messages[line.index - base].assign(line.text.data(), line.text.size());
	}
}

void read_textmsg_section(const Text_msg_file& file, std::string_view name, Text_list& target) {
	target.clear();
	const Text_msg_list* section = file.section(name);
	if (section == nullptr) {
		return;
	}
	target.resize(section->size());
	for (const Text_msg_line& line : section->entries()) {
		target[line.index].assign(line.text.data(), line.text.size());
	}
}

void read_text_file(IDataSource& text_source, const std::vector<Message_source>& sources, bool font_map_choice) {
	for (const Message_source& source : sources) {
		const auto file = read_message_source(source, font_map_choice);
		if (file.has_value() && file->first_line() > 1023) {
			merge_messages(file->lines(), file->first_line() - 1024, 1024);
		}
	}
	if (table().messages.empty()) {
		LNTF_THROW(orvan_exception, "Failed to load any messages from orvanmsg");
	}
	if (!text_source.good()) {
		return;
	}
	const Text_msg_file file = Text_msg_file::read(text_source, font_map_choice);
	read_textmsg_section(file, "shapes", table().item_names);
	read_textmsg_section(file, "miscnames", table().misc_names);
	if (const Text_msg_list* msgs = file.section("msgs"); msgs != nullptr) {
		merge_messages(*msgs, file.section_first_line("msgs"), 0);
	}
}

// Where the text of misc name s of a Serpent Isle text.flx goes when the
// game's list is laid out apart from Silver Seed's: s plus the shift of the
// first row whose start s has reached.
struct Misc_shift {
	uint32_t first;
	uint32_t without_expansion;
	uint32_t beta;
};
constexpr Misc_shift misc_shifts[] = {
    {0, 0, 0},     {127, 2, 2},   {139, 7, 7},   {148, 8, 8},   {162, 8, 9},
    {174, 8, 10},  {175, 9, 10},  {177, 9, 11},  {178, 10, 11}, {229, 10, 13},
    {234, 10, 14}, {246, 10, 15}, {250, 11, 15}, {309, 11, 16}, {326, 11, 17},
};

uint32_t remap_misc(uint32_t s, bool beta) {
	uint32_t shift = 0;
	for (const Misc_shift& row : misc_shifts) {
		if (s >= row.first) {
			shift = beta ? row.beta : row.without_expansion;
		}
	}
	return s + shift;
}

// A text.flx larger than this is read entry by entry from the file.
constexpr uint64_t whole_text_flx_limit = 64ull << 20;

void read_text_flx(IDataSource& source, const std::string& name, const std::vector<Message_source>& sources,
                   bool serpent_isle, bool expansion, bool serpent_beta, bool font_map_choice) {
	Table& t = table();
	const uint64_t file_size = source.good() ? source.get_size() : 0;
	int64_t count = 0;
	if (file_size >= 88) {
		source.seek(84);
		count = static_cast<int32_t>(source.read_u32());
	}
	if (count < 0) {
		count = 0;
	}
	int64_t names = count;
	int64_t messages = 0;
	int64_t misc = 0;
	if (count > 1024) {
		names = 1024;
		messages = std::min<int64_t>(count, 1280) - 1024;
	}
	if (count > 1280) {
		const int64_t cap = serpent_isle ? 1670 : 1536;
		count = std::min(count, cap);
		misc = count - 1280;
	}

	for (const Message_source& message_source : sources) {
		const auto file = read_message_source(message_source, font_map_choice);
		if (!file.has_value() || file->first_line() <= 1023) {
			continue;
		}
		int64_t start = file->first_line() - 1024;
		if (start < messages) {
			std::cerr << "Orvan msg. # " << start << " conflicts with 'text.flx'" << std::endl;
			start = messages;
		}
		merge_messages(file->lines(), start, 1024);
	}

	t.item_names.resize(static_cast<size_t>(names));
	if (t.messages.size() < static_cast<size_t>(messages)) {
		t.messages.resize(static_cast<size_t>(messages));
	}
	t.misc_names.resize(static_cast<size_t>(misc));

	const bool remap = serpent_isle && (!expansion || serpent_beta);
	if (remap) {
		count -= 17;
	}
	bool reported = false;
	std::string text;
	for (int64_t j = 0; j < count; ++j) {
		const uint64_t record = 128 + 8 * static_cast<uint64_t>(j);
		if (record + 8 > file_size) {
			break;
		}
		source.seek(record);
		const uint32_t offset = source.read_u32();
		if (offset == 0) {
			continue;
		}
		const uint32_t size = source.read_u32();
		if (offset > file_size || size > file_size - offset) {
			if (!reported) {
				std::cerr << "'" << name << "': entry " << j << " lies outside the file; such entries are skipped."
				          << std::endl;
				reported = true;
			}
			continue;
		}
		source.seek(offset);
		source.read_string(text, size);
		// Lookups end at the first NUL; so does the stored text.
		text.resize(std::strlen(text.c_str()));
		if (j < names) {
			store(t.item_names, static_cast<uint32_t>(j), text);
		} else if (const int64_t i = j - names; i < messages) {
			store(t.messages, static_cast<uint32_t>(serpent_beta && i > 209 ? i + 1 : i), text);
		} else {
			const uint32_t s = static_cast<uint32_t>(i - messages);
			store(t.misc_names, remap ? remap_misc(s, serpent_beta) : s, text);
		}
	}
}
} // namespace

namespace Message_table {
void load(bool serpent_isle, bool expansion, bool serpent_beta, int language, bool font_map_choice) {
	clear();
	++table().reloads;
	const bool have_patch = Path_aliases::is_defined("<PATCH>");
	const std::vector<Message_source> sources = message_sources(language, have_patch);

	std::string textmsg;
	if (have_patch && file_exists("<PATCH>/textmsg.txt")) {
		textmsg = "<PATCH>/textmsg.txt";
	} else if (file_exists("<STATIC>/textmsg.txt")) {
		textmsg = "<STATIC>/textmsg.txt";
	}
	if (!textmsg.empty()) {
		IFileDataSource source(File_spec(textmsg), true);
		if (!source.good()) {
			// The engine's own texts still load; only the game's are lost.
			std::cerr << "Couldn't read '" << textmsg << "'." << std::endl;
		}
		read_text_file(source, sources, font_map_choice);
		return;
	}
	const std::string flx = have_patch && file_exists("<PATCH>/text.flx") ? "<PATCH>/text.flx" : "<STATIC>/text.flx";
	IFileDataSource source(File_spec(flx), false);
	if (!source.good()) {
		std::cerr << "Couldn't read '" << flx << "'; the game's item names and messages are missing." << std::endl;
	}
	// Read whole and parsed from memory: a seek and three reads of the file
	// for each of its 1,536 entries were a tenth of the program's start.
	const uint64_t size = source.good() ? source.get_size() : 0;
	if (size > 0 && size <= whole_text_flx_limit) {
		std::vector<uint8_t> bytes(static_cast<size_t>(size));
		source.seek(0);
		source.read_bytes(bytes.data(), bytes.size());
		if (!source.has_failed()) {
			IBufferDataView view(bytes.data(), bytes.size());
			read_text_flx(view, flx, sources, serpent_isle, expansion, serpent_beta, font_map_choice);
			return;
		}
		source.clear_error();
	}
	read_text_flx(source, flx, sources, serpent_isle, expansion, serpent_beta, font_map_choice);
}

void write_textmsg() {
	std::unique_ptr<std::ostream> out;
	open_ostream(out, "<PATCH>/textmsg.txt", true);
	*out << "#\tOrvan " << LNTF_VERSION << " text message file."
	     << "\tWritten by OrvanStudio." << std::endl;
	const Table& t = table();
	Text_msg_file::write_section(*out, "shapes", std::vector<std::string>(t.item_names.begin(), t.item_names.end()));
	Text_msg_file::write_section(*out, "msgs", std::vector<std::string>(t.messages.begin(), t.messages.end()));
	Text_msg_file::write_section(*out, "miscnames", std::vector<std::string>(t.misc_names.begin(), t.misc_names.end()));
}
} // namespace Message_table
