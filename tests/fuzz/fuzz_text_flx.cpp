// Any bytes as the game's texts: text.flx, or a textmsg.txt in its place,
// with the engine's own message files of its data archive and a patch
// folder's. The message table must read no more than the files hold and keep
// its lists within the sizes the game's layout, or the text files' numbering,
// allows.
#include "files/archive_registry.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "shapes/message_table.h"
#include "support/archive_fixtures.h"
#include "support/fuzz_parts.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {
enum Part : size_t { text_flx, textmsg_txt, engine_messages, engine_language, patch_messages, part_count };

const test_support::Temp_dir& folders() {
	static const test_support::Temp_dir dir;
	return dir;
}

// Writes the part to the file (below the folders), or removes the file when
// the input has no such part.
void put(const std::vector<std::string_view>& parts, size_t part, const std::string& path) {
	std::error_code ec;
	std::filesystem::remove(folders().path() / path, ec);
	if (part < parts.size()) {
		folders().write(path, std::string(parts[part]));
	}
}
} // namespace

// The first byte: bits 0 to 2 Serpent Isle, its expansion and its beta; bits
// 3 and 4 the language; bit 5 a patch folder; bit 6 textmsg.txt in the patch
// folder rather than the static one; bit 7 the font map's choice. The rest:
// the parts above, in that order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	const uint8_t flags = data[0];
	const int language = (flags >> 3) & 3;
	const bool have_patch = (flags & 0x20) != 0;
	const auto parts = test_support::split_fuzz_parts(data + 1, size - 1, part_count);

	// The registry would keep the archive of the run before open.
	U7file_registry::clear();
	put(parts, text_flx, "static/text.flx");
	const bool textmsg_in_patch = (flags & 0x40) != 0;
	std::error_code ec;
	std::filesystem::remove(folders().path() / (textmsg_in_patch ? "static" : "patch") / "textmsg.txt", ec);
	put(parts, textmsg_txt, textmsg_in_patch ? "patch/textmsg.txt" : "static/textmsg.txt");
	put(parts, patch_messages, "patch/orvanmsg.txt");
	// Entry 20 holds the English messages; 23, 21 and 22 those of the French,
	// German and Spanish games.
	static const size_t language_entries[] = {0, 23, 21, 22};
	std::vector<test_support::Bytes> entries(24);
	if (engine_messages < parts.size()) {
		entries[20].assign(parts[engine_messages].begin(), parts[engine_messages].end());
	}
	if (engine_language < parts.size() && language != 0) {
		entries[language_entries[language]].assign(parts[engine_language].begin(), parts[engine_language].end());
	}
	folders().write("data/orvan.flx", test_support::flex_file(entries, "engine data"));
	std::filesystem::create_directories(folders().path() / "patch", ec);

	Path_aliases::set_alias("<STATIC>", (folders().path() / "static").string());
	Path_aliases::set_alias("<DATA>", (folders().path() / "data").string());
	Path_aliases::remove_alias("<BUNDLE>");
	if (have_patch) {
		Path_aliases::set_alias("<PATCH>", (folders().path() / "patch").string());
	} else {
		Path_aliases::remove_alias("<PATCH>");
	}
	const bool from_textmsg = textmsg_txt < parts.size() && (have_patch || !textmsg_in_patch);
	try {
		Message_table::load((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, language, (flags & 0x80) != 0);
	} catch (const orvan_exception&) {
		// No engine message could be read: a set-up error of the engine's own.
		return 0;
	}
	const int64_t bound = static_cast<int64_t>(Text_msg_file::max_entry_index) + 1;
	if (from_textmsg ? (Message_table::item_name_count() > bound || Message_table::misc_name_count() > bound)
	                 : (Message_table::item_name_count() > 1024 || Message_table::misc_name_count() > 390)) {
		__builtin_trap();
	}
	if (Message_table::message_count() > bound) {
		__builtin_trap();
	}
	return 0;
}
