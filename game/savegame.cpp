/*
 * Packs the gamedat folder into one save file and unpacks it again. A save is either a Flex, in
 * which each map other than map 0 is a nested Flex, or a title followed by a zip, which holds
 * plain files at compression level 1 and packs many of them into records from level 2 up.
 * Restoring tries the zip way first and the Flex way when that declines. Both unpack into a
 * staging folder and commit it only once the whole save has been read, so a save that proves
 * unreadable throws while the running game's files are still in place.
 */
#include "game/savegame.h"

#include "app/run_program.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/local_time.h"
#include "files/path_aliases.h"
#include "files/replacing_file.h"
#include "files/utils.h"
#include "files/zip_reader.h"
#include "files/zip_writer.h"
#include "game/gamewin.h"
#include "game/layer_groups.h"
#include "game/restore_staging.h"
#include "gamemgr/game.h"
#include "gamemgr/game_identity.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_window8.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <unzip.h>

namespace {
// Every file in a Flex save starts with a name field of this many bytes, filled up with nulls; the
// file's own bytes follow.
constexpr size_t flex_name_size = 13;
// The name field of a record inside a zip entry; four bytes of size come behind it.
constexpr size_t record_name_size = 12;
constexpr size_t title_size = 80;
constexpr int superchunk_count = 144;
// No gamedat file comes near this; a zip entry claiming more is damaged or
// hostile, and is refused before anything is inflated.
constexpr uint64_t max_save_entry_size = 256u << 20;
// Saves nest map archives one level deep; deeper nesting is never written,
// and is refused before it can exhaust the stack.
constexpr int max_map_nesting = 4;
constexpr size_t copy_chunk = 64 * 1024;

const char* const unsafe_name_message = "Skipped a file with an unsafe name in a saved game";

// A damaged zip save is refused like any unreadable save: the game that
// runs goes on, and the staged files are thrown away.
[[noreturn]] void refuse_damaged_zip(const std::string& message, const std::string& path) {
	std::cerr << "Orvan: " << message << " '" << path << "'." << std::endl;
	LNTF_THROW(file_read_exception, path);
}

// A file that cannot be written while a save unpacks lands in the staging
// folder only: the gamedat folder is still whole, so the game goes on and
// the caller hears of the failure.
[[noreturn]] void refuse_unwritable(const std::string& message, const std::string& path) {
	std::cerr << message << std::endl;
	LNTF_THROW(file_write_exception, path);
}

std::string after_last_separator(std::string_view path) {
	const auto sep = path.find_last_of("/\\");
	return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// Zip entry names keep the map folder: "<GAMEDAT>/map01/u7ireg1a" is
// "map01/u7ireg1a".
std::string after_first_separator(std::string_view path) {
	// A backslash counts only when the path has no '/' at all.
	auto sep = path.find('/');
	if (sep == std::string_view::npos) {
		sep = path.find('\\');
	}
	return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// Record names: after the last '/', else after the first '\'.
std::string record_name_of(std::string_view path) {
	auto sep = path.rfind('/');
	if (sep == std::string_view::npos) {
		sep = path.find('\\');
	}
	return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// Cuts a longer text and fills a shorter one with nulls, so the result is exactly size bytes. A
// text that fills the field has no null at its end, and readers must bring their own.
std::string padded(std::string_view text, size_t size) {
	std::string out(text.substr(0, std::min(text.size(), size)));
	out.resize(size, '\0');
	return out;
}

// The number is in hexadecimal: map 10 becomes "map0a".
std::string map_entry_name(int map) {
	char name[16];
	std::snprintf(name, sizeof name, "map%02x", static_cast<unsigned>(map));
	return name;
}

// Opens a gamedat file to be saved. Null in editing mode when it cannot be
// opened (it is then left out); otherwise file_read_exception.
std::unique_ptr<std::istream> open_saved_file(const std::string& path) {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, path);
	} catch (const file_open_exception&) {
		if (game_is_editing) {
			return nullptr;
		}
		LNTF_THROW(file_read_exception, path);
	}
	return in;
}

std::vector<char> read_whole(std::istream& in, const std::string& path) {
	std::vector<char> bytes;
	char buf[copy_chunk];
	while (in) {
		in.read(buf, sizeof buf);
		bytes.insert(bytes.end(), buf, buf + in.gcount());
	}
	// Reaching the end of the file sets the eof and fail bits as well, so only the bad bit tells
	// of a real read error.
	if (in.bad()) {
		LNTF_THROW(file_read_exception, path);
	}
	return bytes;
}

void write_title(ODataSource& out, const std::string& title, const std::string& save_name) {
	out.write_string(padded(title, title_size));
	if (!out.good()) {
		LNTF_THROW(file_write_exception, save_name);
	}
}

// Takes off the null padding first and then one trailing dot. A name of "." alone becomes empty;
// its target is then the folder itself, which save_target_is_inside refuses.
std::string trimmed_target_name(std::string name) {
	while (!name.empty() && name.back() == '\0') {
		name.pop_back();
	}
	if (!name.empty() && name.back() == '.') {
		name.pop_back();
	}
	return name;
}

// Creates every folder along a path below the root ("a/b/c" makes a and a/b).
void make_directories_along(const std::string& root, const std::string& relative) {
	// What stands behind the last slash is taken for a file and not made. A caller that wants the
	// whole path as folders ends it with a slash.
	for (size_t i = relative.find('/'); i != std::string::npos; i = relative.find('/', i + 1)) {
		make_directory(root + "/" + relative.substr(0, i), 0755);
	}
}

// Takes the loading screen down however the restore ends.
class Loading_screen_shown {
public:
	explicit Loading_screen_shown(Game_window& gwin) : gwin_(gwin) { gwin_.show_loading_screen(); }
	~Loading_screen_shown() { gwin_.hide_loading_screen(); }
	Loading_screen_shown(const Loading_screen_shown&) = delete;
	Loading_screen_shown& operator=(const Loading_screen_shown&) = delete;

private:
	Game_window& gwin_;
};

void report_not_flex(const std::string& path) {
	std::cerr << "Error reading flex: file '" << path
	          << "' is not a valid flex file. This probably means a corrupt save game." << std::endl;
}

// The offset counts from the start of the source that holds the index; the size includes the name
// field. Both are 32 bits in the file and are kept wider here.
struct Flex_entry {
	uint64_t offset;
	uint64_t size;
};

// Entry i of a Flex save's index.
Flex_entry index_entry(IDataSource& src, uint64_t i) {
	// The index begins right behind the header, with 8 bytes for each entry: the offset, then the
	// size.
	src.seek(Flex_header::size + 8 * i);
	Flex_entry e;
	e.offset = src.read_u32();
	e.size = src.read_u32();
	return e;
}

// The entry count of a Flex save, each entry that will be read checked
// against the bytes really there; false when the count or an entry runs past
// them.
bool check_save_index(IDataSource& src, uint64_t& count) {
	const uint64_t size = src.get_size();
	// The check at the end is to speak for the index reads alone, not for an error left from
	// before.
	src.clear_error();
	if (size < Flex_header::size) {
		return false;
	}
	src.seek(84);
	count = src.read_u32();
	// Each entry needs 8 bytes of index, so this bounds the loop below by the real length of the
	// source, whatever count the header claims.
	if (count > (size - Flex_header::size) / 8) {
		return false;
	}
	for (uint64_t i = 0; i < count; ++i) {
		// The offset is compared first, because size - offset would wrap if the offset lay beyond
		// the end. In a source of 1000 bytes, an entry of 20 bytes at offset 990 has only 10 left
		// and is refused.
		const Flex_entry e = index_entry(src, i);
		// Entries of a name or less hold no file and are passed over unread.
		if (e.size > flex_name_size && (e.offset > size || e.size > size - e.offset)) {
			return false;
		}
	}
	return !src.has_failed();
}

// Copies len bytes of the source to the stream; false when the source runs
// short.
bool copy_bytes(IDataSource& src, std::ostream& out, uint64_t len) {
	char buf[copy_chunk];
	// Also ends, and returns true, when the stream fails with bytes still to go; the caller has to
	// look at the stream itself.
	while (len > 0 && out) {
		const size_t part = static_cast<size_t>(std::min<uint64_t>(len, sizeof buf));
		src.read_bytes(buf, part);
		if (src.has_failed()) {
			return false;
		}
		out.write(buf, static_cast<std::streamsize>(part));
		len -= part;
	}
	return true;
}

// Unpacks one Flex and calls itself for the maps nested in it. False means that this level's index
// is bad or its bytes run short; a file that cannot be written throws instead and ends all levels
// at once.
bool extract_flex_level(Game_window& gwin, IDataSource& src, const std::string& prefix, int depth) {
	uint64_t count = 0;
	if (!check_save_index(src, count)) {
		return false;
	}
	const std::string directory = prefix.substr(0, prefix.size() - (prefix.ends_with('/') ? 1 : 0));
	for (uint64_t i = 0; i < count; ++i) {
		// copy_bytes would take an error left by an earlier entry for a source that runs short.
		src.clear_error();
		const Flex_entry e = index_entry(src, i);
		// save_gamedat writes an empty entry for a superchunk that has no file; those end here.
		if (e.size <= flex_name_size) {
			continue;
		}
		// One byte more than the name field, and zero, so that a name filling all 13 bytes, such
		// as "friendbar.dat", still ends.
		char raw[flex_name_size + 1] = {};
		src.seek(e.offset);
		src.read_bytes(raw, flex_name_size);
		const std::string name = raw;
		if (!is_safe_save_entry_name(name, false)) {
			std::cerr << unsafe_name_message << std::endl;
			continue;
		}
		const uint64_t len = e.size - flex_name_size;
		if (name.starts_with("map")) {
			// Only "map" and the two digits behind it name the folder.
			const std::string map_dir = prefix + name.substr(0, 5);
			// The source stands just behind the name here, which is where the nested Flex begins.
			std::unique_ptr<IDataSource> data = src.make_sub_source(static_cast<size_t>(len));
			bool unpacked = false;
			// The save itself is depth 0, so nested archives are opened down to depth 4. A map
			// that lies deeper, is no Flex or turns out damaged is reported and passed over, and
			// the remaining entries are still unpacked.
			if (depth < max_map_nesting && data && Flex::is_flex(*data)) {
				make_directory(map_dir, 0755);
				unpacked = extract_flex_level(gwin, *data, map_dir + "/", depth + 1);
			}
			if (!unpacked) {
				report_not_flex(map_dir);
			}
			continue;
		}
		const std::string target = prefix + trimmed_target_name(name);
		if (!save_target_is_inside(directory, target)) {
			std::cerr << unsafe_name_message << std::endl;
			continue;
		}
		std::unique_ptr<std::ostream> out;
		try {
			open_ostream(out, target);
		} catch (const file_open_exception&) {
			refuse_unwritable("Error opening '" + target + "'.", target);
		}
		// With the stream still good, the source was the one to run short, and the save is
		// damaged. A failed stream goes on to the check below, which reports it as a write error.
		if (!copy_bytes(src, *out, len) && out->good()) {
			return false;
		}
		out->flush();
		if (!out->good()) {
			refuse_unwritable("Error writing '" + target + "'.", target);
		}
		gwin.loading_animation_step();
	}
	return true;
}

// Reads exactly len bytes of the zip's current entry; false when fewer come.
bool read_entry_bytes(unzFile zip, void* buf, size_t len) {
	auto* bytes = static_cast<char*>(buf);
	while (len > 0) {
		// One call may deliver less than it was asked for, hence the loop. The cap keeps the
		// length within the unsigned int that the library takes.
		const int got = unzReadCurrentFile(zip, bytes, static_cast<unsigned>(std::min<size_t>(len, copy_chunk)));
		// Zero is the end of the entry and a negative number an error; with bytes still wanted,
		// both mean a short entry.
		if (got <= 0) {
			return false;
		}
		bytes += got;
		len -= static_cast<size_t>(got);
	}
	return true;
}

// Compressed bytes can only be passed over by reading them, so this inflates them into a scratch
// buffer.
bool skip_entry_bytes(unzFile zip, uint64_t len) {
	char buf[copy_chunk];
	while (len > 0) {
		const size_t part = static_cast<size_t>(std::min<uint64_t>(len, sizeof buf));
		if (!read_entry_bytes(zip, buf, part)) {
			return false;
		}
		len -= part;
	}
	return true;
}

// Closes the zip's current entry on the ways out that do not close it
// themselves.
class Current_entry {
public:
	explicit Current_entry(unzFile zip) : zip_(zip) {}
	~Current_entry() {
		if (zip_ != nullptr) {
			unzCloseCurrentFile(zip_);
		}
	}
	Current_entry(const Current_entry&) = delete;
	Current_entry& operator=(const Current_entry&) = delete;
	// true when the entry's check passed.
	bool close() {
		// The handle is given up before closing, so that the destructor does not close the entry a
		// second time.
		unzFile zip = zip_;
		zip_ = nullptr;
		// The library compares the checksum here, and only when the entry has been read to its
		// end.
		return unzCloseCurrentFile(zip) == UNZ_OK;
	}

private:
	unzFile zip_;
};

// Unpacks one zip entry that is a file of its own. An entry whose target falls outside the root is
// skipped with a message; a damaged entry or a failed write throws and so ends the restore.
void restore_plain_zip_entry(Game_window& gwin, unzFile zip, const std::string& save_path, const std::string& root,
                             const std::string& name, uint64_t size) {
	const std::string relative = trimmed_target_name(name);
	const std::string target = root + "/" + relative;
	if (!save_target_is_inside(root, target)) {
		std::cerr << unsafe_name_message << std::endl;
		return;
	}
	make_directories_along(root, relative);
	if (open_zip_entry(zip) != UNZ_OK) {
		refuse_damaged_zip("Error opening current from zipfile", save_path);
	}
	// Made only after the entry has opened; from here on each throw closes it.
	Current_entry entry(zip);
	std::unique_ptr<std::ostream> out;
	try {
		open_ostream(out, target);
	} catch (const file_open_exception&) {
		refuse_unwritable("Error opening '" + target + "'.", target);
	}
	char buf[copy_chunk];
	for (uint64_t left = size; left > 0;) {
		const size_t part = static_cast<size_t>(std::min<uint64_t>(left, sizeof buf));
		if (!read_entry_bytes(zip, buf, part)) {
			refuse_damaged_zip("Error reading current from zip", save_path);
		}
		out->write(buf, static_cast<std::streamsize>(part));
		left -= part;
	}
	// Written bytes may still wait in the stream's buffer. Without the flush, a full disk could go
	// unnoticed until after the check.
	out->flush();
	if (!out->good()) {
		refuse_unwritable("Error writing to '" + target + "'.", target);
	}
	if (!entry.close()) {
		refuse_damaged_zip("Error closing current in zip", save_path);
	}
	gwin.loading_animation_step();
}

// false when nothing could be opened (while map editing only).
bool restore_flex_save(Game_window& gwin, const std::string& path) {
	// The render layer groups stay hidden while a Flex save unpacks.
	const Visible_layer_groups hidden(gwin.get_win(), 0);
	Loading_screen_shown loading(gwin);
	make_directory("<GAMEDAT>", 0755);
	std::unique_ptr<IDataSource> src = open_save_source(path);
	if (!src) {
		if (!game_is_editing && game_type != DEV_GAME) {
			LNTF_THROW(file_read_exception, path);
		}
		std::cerr << "Warning (map-editing): Couldn't open '" << path << "'" << std::endl;
		return false;
	}
	// Whatever is no zip is read as a Flex; one without its magic would
	// unpack nothing and so wipe the game's files.
	if (!Flex::is_flex(*src)) {
		report_not_flex(path);
		LNTF_THROW(file_read_exception, path);
	}
	// Made only once the source is known to be a Flex. A throw from here on removes the folder
	// with all it holds.
	Restore_staging staging;
	std::cout.flush();
	if (!gwin.extract_flex_save(*src, staging.root() + "/")) {
		report_not_flex(path);
		LNTF_THROW(file_read_exception, path);
	}
	std::cout.flush();
	staging.commit();
	return true;
}

void write_identity(const std::string& identity) {
	Replacing_file file("<GAMEDAT>/identity");
	file.out().write_string(identity);
	file.commit();
}
} // namespace

const char* save_game_suffix() {
	switch (game_type) {
	case BLACK_GATE:
		return "bg";
	case SERPENT_ISLE:
		return "si";
	default:
		return "dev";
	}
}

// Slot 3 of Black Gate is "<SAVEGAME>/orvan03bg.sav". The suffix keeps the slots of different
// games apart.
std::string save_slot_file_name(int slot) {
	char name[64];
	std::snprintf(name, sizeof name, "<SAVEGAME>/orvan%02d%s.sav", slot, save_game_suffix());
	return name;
}

// The files a save must hold: outside editing mode, one that cannot be opened makes the save fail.
// Black Gate's key ring is therefore left out here, and the save functions add it when it exists.
std::vector<std::string> save_file_list() {
	std::vector<std::string> list{"<GAMEDAT>/orvan.ver",    "<GAMEDAT>/newgame.ver",  "<GAMEDAT>/npc.dat",
	                              "<GAMEDAT>/monsnpcs.dat", "<GAMEDAT>/usecode.var",  "<GAMEDAT>/usecode.dat",
	                              "<GAMEDAT>/flaginit",     "<GAMEDAT>/gamewin.dat",  "<GAMEDAT>/schedule.dat",
	                              "<GAMEDAT>/keyring.dat",  "<GAMEDAT>/notebook.xml"};
	if (game_type == BLACK_GATE) {
		// The name has to be in the list above, since erasing at the end position is undefined.
		list.erase(std::find(list.begin(), list.end(), "<GAMEDAT>/keyring.dat"));
	}
	return list;
}

// The superchunk is in hexadecimal, so the last one, 143, is "u7ireg8f".
std::string save_object_file_name(int map, int superchunk) {
	char name[32];
	std::snprintf(name, sizeof name, "<GAMEDAT>/u7ireg%02x", static_cast<unsigned>(superchunk));
	return mapped_file_path(name, map);
}

std::string save_map_directory(int map) {
	return mapped_file_path("<GAMEDAT>/", map);
}

// These files go even when the save holds none to replace them, so that, say, the running game's
// screenshot does not live on in the restored one. Restore_staging::commit knows gamedat files by
// the "<GAMEDAT>/" in front; the one under <STATIC> it removes only after all renames have
// succeeded.
std::vector<std::string> restore_cleanup_list() {
	return {"<GAMEDAT>/usecode.dat", "<GAMEDAT>/usecode.var",  "<GAMEDAT>/u7nbuf.dat",   "<GAMEDAT>/npc.dat",
	        "<GAMEDAT>/monsnpcs.dat", "<GAMEDAT>/flaginit",    "<GAMEDAT>/gamewin.dat",  "<GAMEDAT>/identity",
	        "<GAMEDAT>/schedule.dat", "<STATIC>/flags.flg",    "<GAMEDAT>/scrnshot.shp", "<GAMEDAT>/saveinfo.dat",
	        "<GAMEDAT>/newgame.ver",  "<GAMEDAT>/orvan.ver",   "<GAMEDAT>/keyring.dat",  "<GAMEDAT>/notebook.xml",
	        "<GAMEDAT>/friendbar.dat"};
}

std::unique_ptr<IDataSource> open_save_source(const std::string& path) {
	// Saves are read through whole, so reading them at once costs no more
	// and spares the stream a seek for every small read.
	constexpr uint64_t in_memory_limit = 64u << 20;
	std::unique_ptr<IFileDataSource> file;
	try {
		file = std::make_unique<IFileDataSource>(File_spec(path));
	} catch (const file_open_exception&) {
		return nullptr;
	}
	const uint64_t size = file->get_size();
	// A size of 0 is an error only when the source is no longer good; an empty file that can be
	// read passes on to the callers.
	if (size == 0 && !file->good()) {
		return nullptr;
	}
	if (size > in_memory_limit) {
		return file;
	}
	auto bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(size) + 1);
	file->seek(0);
	file->read_bytes(bytes.get(), static_cast<size_t>(size));
	if (file->has_failed()) {
		return nullptr;
	}
	return std::make_unique<IBufferDataSource>(std::move(bytes), static_cast<size_t>(size));
}

// Gives the folder without trailing separators. An undefined alias or the root of the file system
// gives an empty string, which Restore_staging refuses.
std::string gamedat_directory_path() {
	if (!Path_aliases::is_defined("<GAMEDAT>")) {
		return {};
	}
	std::string path = Path_aliases::expand_path("<GAMEDAT>");
	while (path.size() > 1 && (path.back() == '/' || path.back() == Path_aliases::directory_separator)) {
		path.pop_back();
	}
	if (path.empty() || path == "/" || path == std::string(1, Path_aliases::directory_separator)) {
		return {};
	}
	return path;
}

// Looks at the text of the name alone. The callers also pass the finished target to
// save_target_is_inside, since names are trimmed after this check.
bool is_safe_save_entry_name(std::string_view name, bool subdirectories_allowed) {
	if (name.empty() || name.front() == '/') {
		return false;
	}
	// The length is spelled out because the set contains a null, where a plain literal would end.
	// Backslash and colon have a meaning in Windows paths.
	if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) {
		return false;
	}
	// Two dots are refused wherever they stand, so a name such as "a..b" is turned away too.
	if (name.find("..") != std::string_view::npos) {
		return false;
	}
	return subdirectories_allowed || name.find('/') == std::string_view::npos;
}

bool save_target_is_inside(const std::string& directory, const std::string& path) {
	namespace fs = std::filesystem;
	// Compares normalized paths without looking at the disk. Below "r", the path "r/map01/npc.dat"
	// leaves "map01/npc.dat" and passes; "r/../x" leaves "../x" and fails; "r" itself leaves "."
	// and fails.
	const fs::path base = fs::path(directory).lexically_normal();
	const fs::path target = fs::path(path).lexically_normal();
	const fs::path relative = target.lexically_relative(base);
	// Empty when no relative path exists, as between an absolute and a relative one.
	if (relative.empty() || relative == ".") {
		return false;
	}
	const auto first = *relative.begin();
	return first != ".." && first != "." && !first.empty();
}

void flex_save_add_file(Flex_writer& writer, ODataSource& out, const std::string& path, const std::string& save_name) {
	std::unique_ptr<std::istream> in = open_saved_file(path);
	if (!in) {
		return;
	}
	IStreamDataSource source(in.get());
	flex_save_add_buffer(writer, out, source, path, save_name);
}

void flex_save_add_buffer(Flex_writer& writer, ODataSource& out, IDataSource& source, const std::string& name_path,
                          const std::string& save_name) {
	// A map folder may come with a separator at its end; with it left on, the name behind the last
	// separator would be empty.
	std::string_view trimmed = name_path;
	if (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) {
		trimmed.remove_suffix(1);
	}
	out.write_string(padded(after_last_separator(trimmed), flex_name_size));
	char buf[copy_chunk];
	for (uint64_t left = source.remaining(); left > 0;) {
		const size_t part = static_cast<size_t>(std::min<uint64_t>(left, sizeof buf));
		source.read_bytes(buf, part);
		if (source.has_failed()) {
			LNTF_THROW(file_read_exception, name_path);
		}
		out.write_bytes(buf, part);
		left -= part;
	}
	// Ends the entry begun by the name above, so the name and all bytes must be out by now.
	writer.end_entry();
	if (!out.good()) {
		LNTF_THROW(file_write_exception, save_name);
	}
}

void zip_save_add_file(Zip_writer& writer, const std::string& path) {
	std::unique_ptr<std::istream> in = open_saved_file(path);
	if (!in) {
		return;
	}
	// Read in full before the entry is opened, so a file that fails to read leaves no half-written
	// entry.
	const std::vector<char> bytes = read_whole(*in, path);
	writer.open_entry(after_first_separator(path), 9, Local_time::now());
	writer.write(bytes.data(), bytes.size());
	writer.close_entry();
}

// Adds a file to the zip entry that is open: 12 bytes of name, 4 bytes of size, then the contents.
// extract_zip_records reads this same layout.
void zip_save_append_record(Zip_writer& writer, const std::string& path) {
	std::unique_ptr<std::istream> in = open_saved_file(path);
	if (!in) {
		return;
	}
	const std::vector<char> bytes = read_whole(*in, path);
	writer.write(padded(record_name_of(path), record_name_size).data(), record_name_size);
	const auto size = static_cast<uint32_t>(bytes.size());
	// Lowest byte first on every machine: a size of 300 is written as 44, 1, 0, 0.
	const uint8_t size_bytes[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
	                               static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
	writer.write(size_bytes, sizeof size_bytes);
	writer.write(bytes.data(), bytes.size());
}

// A name field of nulls ends the records, with no size behind it. This also closes the entry, so
// another has to be opened before more records are added.
void zip_save_end_records(Zip_writer& writer) {
	const char end[record_name_size] = {};
	writer.write(end, sizeof end);
	writer.close_entry();
}

// ---- the game window's side

const std::string& Game_window::get_save_name(int slot) const {
	// The result is a reference, so a slot out of range needs an empty string that outlives the
	// call.
	static const std::string none;
	return slot >= 0 && slot < static_cast<int>(save_names.size()) ? save_names[static_cast<size_t>(slot)] : none;
}

void Game_window::save_to_slot(int slot, const std::string& title) {
	// A save that throws leaves the old title in the list.
	save_gamedat(save_slot_file_name(slot), title);
	if (slot >= 0 && slot < static_cast<int>(save_names.size())) {
		save_names[static_cast<size_t>(slot)] = title;
	}
}

bool Game_window::restore_slot(int slot) {
	return restore_gamedat(save_slot_file_name(slot));
}

void Game_window::save_gamedat(const std::string& path, const std::string& title) {
	if (save_compression_level > 0 && save_gamedat_zip(path, title)) {
		return;
	}
	Replacing_file file(path);
	ODataSource& out = file.out();
	const std::vector<int> maps = list_map_numbers();
	const std::vector<std::string> list = save_file_list();
	{
		// The number covers the fullest save: the list, 5 extra files, 144 superchunks of map 0
		// and one entry for each other map. Black Gate with map 0 alone has 10 + 5 + 144 = 159
		// entries, which is 10 + 148 + 1.
		Flex_writer writer(out, title, list.size() + 148 + maps.size(), 0);
		for (const char* optional : {"<GAMEDAT>/scrnshot.shp", "<GAMEDAT>/saveinfo.dat"}) {
			// Asked first because a missing file would otherwise make the save fail outside
			// editing mode.
			if (file_exists(optional)) {
				flex_save_add_file(writer, out, optional, path);
			}
		}
		flex_save_add_file(writer, out, "<GAMEDAT>/identity", path);
		for (const std::string& name : list) {
			flex_save_add_file(writer, out, name, path);
		}
		if (file_exists("<GAMEDAT>/friendbar.dat")) {
			flex_save_add_file(writer, out, "<GAMEDAT>/friendbar.dat", path);
		}
		if (game_type == BLACK_GATE && file_exists("<GAMEDAT>/keyring.dat")) {
			flex_save_add_file(writer, out, "<GAMEDAT>/keyring.dat", path);
		}
		for (const int map : maps) {
			if (map == 0) {
				// The superchunk files of map 0 lie directly in the save, beside the other files.
				for (int sc = 0; sc < superchunk_count; ++sc) {
					const std::string name = save_object_file_name(0, sc);
					if (file_exists(name)) {
						flex_save_add_file(writer, out, name, path);
					} else {
						writer.end_entry();
					}
				}
				continue;
			}
			const std::string map_dir = save_map_directory(map);
			// A nested Flex is built in memory first, so that its offsets count from its own start
			// and not from that of the save.
			std::ostringstream memory;
			{
				OStreamDataSource map_out(&memory);
				Flex_writer map_writer(map_out, map_dir, superchunk_count, 0);
				for (int sc = 0; sc < superchunk_count; ++sc) {
					const std::string name = save_object_file_name(map, sc);
					if (file_exists(name)) {
						flex_save_add_file(map_writer, map_out, name, path);
					} else {
						map_writer.end_entry();
					}
				}
				// Has to come before the bytes are taken from the stream below.
				map_writer.close();
			}
			const std::string bytes = memory.str();
			IBufferDataView map_source(bytes.data(), bytes.size());
			flex_save_add_buffer(writer, out, map_source, map_dir, path);
		}
		writer.close();
	}
	file.commit();
}

bool Game_window::save_gamedat_zip(const std::string& path, const std::string& title) {
	if (save_compression_level < 1) {
		return false;
	}
	Replacing_file file(path);
	// The title stands in front of the zip, at the very start of the file, where read_slot_titles
	// looks for it.
	write_title(file.out(), title, path);
	{
		Zip_writer zip(file.out(), path);
		if (file_exists("<GAMEDAT>/scrnshot.shp")) {
			zip_save_add_file(zip, "<GAMEDAT>/scrnshot.shp");
		}
		zip_save_add_file(zip, "<GAMEDAT>/saveinfo.dat");
		zip_save_add_file(zip, "<GAMEDAT>/identity");
		const std::vector<int> maps = list_map_numbers();
		const bool friendbar = file_exists("<GAMEDAT>/friendbar.dat");
		const bool keyring = game_type == BLACK_GATE && file_exists("<GAMEDAT>/keyring.dat");
		// Level 1 gives every file an entry under its own name; higher levels join the small files
		// of a map into one entry of records.
		if (save_compression_level == 1) {
			for (const std::string& name : save_file_list()) {
				zip_save_add_file(zip, name);
			}
			if (friendbar) {
				zip_save_add_file(zip, "<GAMEDAT>/friendbar.dat");
			}
			if (keyring) {
				zip_save_add_file(zip, "<GAMEDAT>/keyring.dat");
			}
			for (const int map : maps) {
				for (int sc = 0; sc < superchunk_count; ++sc) {
					const std::string name = save_object_file_name(map, sc);
					if (file_exists(name)) {
						zip_save_add_file(zip, name);
					}
				}
			}
		} else {
			// A record name holds 12 bytes, one too few for friendbar.dat:
			// it goes in as a file of its own, before the records.
			if (friendbar) {
				zip_save_add_file(zip, "<GAMEDAT>/friendbar.dat");
			}
			// Restoring takes each entry behind this one for the records of a map, so no plain
			// file may follow it.
			zip.open_entry("GAMEDAT", 9, Local_time::now());
			for (const std::string& name : save_file_list()) {
				zip_save_append_record(zip, name);
			}
			if (keyring) {
				zip_save_append_record(zip, "<GAMEDAT>/keyring.dat");
			}
			for (const int map : maps) {
				// Map 0 opens no entry, as its records belong in "GAMEDAT"; it therefore has to
				// come first in the list. With maps 0 and 1, "GAMEDAT" is ended here, "map01" is
				// opened, and the call after the loop ends "map01".
				if (map != 0) {
					zip_save_end_records(zip);
					zip.open_entry(map_entry_name(map), 9, Local_time::now());
				}
				for (int sc = 0; sc < superchunk_count; ++sc) {
					const std::string name = save_object_file_name(map, sc);
					if (file_exists(name)) {
						zip_save_append_record(zip, name);
					}
				}
			}
			zip_save_end_records(zip);
		}
		zip.close(title);
	}
	file.commit();
	return true;
}

bool Game_window::restore_gamedat(const std::string& path) {
	control_avatar_again();
	const std::string identity = read_game_identity(path, game_config_name);
	const std::string initgame_identity = read_game_identity("<STATIC>/initgame.dat", game_config_name);
	bool wrong_identity = false;
	// An identity that begins with '*' fits any game. An empty one is asked about like a wrong
	// one, and testing for it first keeps front() from being called on an empty string.
	if (identity.empty() || (identity.front() != '*' && identity != initgame_identity)) {
		const std::string question = "Wrong identity '" + identity + "'.  Open anyway?";
		if (!Yesno_gump::ask(question.c_str(), nullptr, "SMALL_BLACK_FONT")) {
			return false;
		}
		wrong_identity = true;
	}
	// False from the zip way means that the file is not for it, and the Flex way is tried. A
	// damaged zip throws instead and is never read as a Flex.
	if (!restore_gamedat_zip(path) && !restore_flex_save(*this, path)) {
		return false;
	}
	// Has to follow the restore, whose commit takes out the old identity file and puts in the one
	// from the save.
	if (wrong_identity) {
		write_identity(initgame_identity);
	}
	return true;
}

bool Game_window::restore_gamedat_zip(const std::string& path) {
	try {
		if (Flex::is_flex_file(File_spec(path))) {
			return false;
		}
	} catch (const file_exception&) {
		return false;
	}
	Loading_screen_shown loading(*this);
	std::unique_ptr<IDataSource> src = open_save_source(path);
	if (!src) {
		return false;
	}
	Zip_reader reader(*src);
	if (!reader.is_open()) {
		return false;
	}
	unzFile zip = reader.handle();
	make_directory("<GAMEDAT>", 0755);
	Restore_staging staging;
	std::cout.flush();
	bool records_seen = false;
	int status = unzGoToFirstFile(zip);
	for (; status == UNZ_OK; status = unzGoToNextFile(zip)) {
		char raw[1024];
		unz_file_info64 info{};
		if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK) {
			refuse_damaged_zip("Error reading current from zip", path);
		}
		// Folder entries have no bytes; folders are made when a file needs them.
		if (info.uncompressed_size == 0) {
			continue;
		}
		if (info.uncompressed_size > max_save_entry_size) {
			refuse_damaged_zip("Error reading current from zip", path);
		}
		// Built from the stored length, so a null inside the name survives and is refused below;
		// only nulls at the end are dropped.
		std::string name(raw, std::min<size_t>(info.size_filename, sizeof raw - 1));
		while (!name.empty() && name.back() == '\0') {
			name.pop_back();
		}
		// A name of 1024 bytes or more did not fit the buffer and is known only in part, so it is
		// skipped.
		if (info.size_filename >= sizeof raw || !is_safe_save_entry_name(name, true)) {
			std::cerr << unsafe_name_message << std::endl;
			continue;
		}
		if (records_seen || name == "GAMEDAT") {
			// Behind "GAMEDAT" every entry holds the records of one map.
			std::string directory = staging.root();
			if (records_seen) {
				directory += "/" + name;
				if (!save_target_is_inside(staging.root(), directory)) {
					std::cerr << unsafe_name_message << std::endl;
					continue;
				}
				// The slash at the end makes the map's own folder too, not just those above it.
				make_directories_along(staging.root(), name + "/");
			}
			if (!extract_zip_records(reader, directory)) {
				refuse_damaged_zip("Error reading level2 from zip", path);
			}
			// Set after the first entry of records, so "GAMEDAT" itself unpacks into the root and
			// later entries into folders of their own names.
			records_seen = true;
			continue;
		}
		restore_plain_zip_entry(*this, zip, path, staging.root(), name, info.uncompressed_size);
	}
	// A directory that breaks off before its end would restore half a game.
	if (status != UNZ_END_OF_LIST_OF_FILE) {
		refuse_damaged_zip("Error reading current from zip", path);
	}
	std::cout.flush();
	// Reached only when every entry has been read or skipped and the list came to its proper end.
	staging.commit();
	return true;
}

bool Game_window::extract_flex_save(IDataSource& source, const std::string& prefix) {
	return extract_flex_level(*this, source, prefix, 0);
}

// Unpacks the records of the zip's current entry into one folder, until a null name or the end of
// the entry. False means a damaged entry, which the caller turns into an exception; a file that
// cannot be written throws from here.
bool Game_window::extract_zip_records(Zip_reader& reader, const std::string& directory) {
	unzFile zip = reader.handle();
	unz_file_info64 info{};
	if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
	    open_zip_entry(zip) != UNZ_OK) {
		std::cerr << "Couldn't open current file" << std::endl;
		return false;
	}
	Current_entry entry(zip);
	// Counts down the bytes the entry claims to hold, as a limit for the sizes inside it.
	uint64_t left = info.uncompressed_size;
	for (;;) {
		if (unzeof(zip) != 0) {
			return entry.close();
		}
		char raw[record_name_size + 1] = {};
		if (!read_entry_bytes(zip, raw, record_name_size)) {
			std::cerr << "Couldn't read for filename" << std::endl;
			return false;
		}
		// The smaller of the two is taken so that the unsigned count stops at 0 and does not wrap.
		left -= std::min<uint64_t>(left, record_name_size);
		if (raw[0] == '\0') {
			return entry.close();
		}
		uint8_t size_bytes[4];
		if (!read_entry_bytes(zip, size_bytes, sizeof size_bytes)) {
			std::cerr << "Couldn't read for size" << std::endl;
			return false;
		}
		left -= std::min<uint64_t>(left, sizeof size_bytes);
		const auto size = static_cast<int32_t>(static_cast<uint32_t>(size_bytes[0]) | uint32_t{size_bytes[1]} << 8 |
		                                       uint32_t{size_bytes[2]} << 16 | uint32_t{size_bytes[3]} << 24);
		// Refused before any memory is set aside. In an entry of 100 bytes the first name and size
		// leave 84, so a record claiming 85 is bad. A size with its top bit set turns negative in
		// the cast and is refused too.
		if (size < 0 || static_cast<uint64_t>(size) > left) {
			std::cerr << "Bad file size in a saved game" << std::endl;
			return false;
		}
		if (size == 0) {
			continue;
		}
		left -= static_cast<uint64_t>(size);
		std::string name = trimmed_target_name(raw);
		// Saves of old cut friendbar.dat to its first 12 characters.
		if (name == "friendbar.da") {
			name = "friendbar.dat";
		}
		const std::string target = directory + "/" + name;
		if (!is_safe_save_entry_name(name, false) || !save_target_is_inside(directory, target)) {
			// The contents have to be read past even when they are not wanted, or the next name
			// would be taken from the middle of them.
			if (!skip_entry_bytes(zip, static_cast<uint64_t>(size))) {
				std::cerr << "Couldn't read for buf" << std::endl;
				return false;
			}
			std::cerr << unsafe_name_message << std::endl;
			continue;
		}
		std::vector<char> bytes(static_cast<size_t>(size));
		if (!read_entry_bytes(zip, bytes.data(), bytes.size())) {
			std::cerr << "Couldn't read for buf" << std::endl;
			return false;
		}
		std::unique_ptr<std::ostream> out;
		try {
			open_ostream(out, target);
		} catch (const file_open_exception&) {
			refuse_unwritable("couldn't open " + target, target);
		}
		out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		out->flush();
		if (!out->good()) {
			refuse_unwritable("out was bad", target);
		}
		loading_animation_step();
	}
}

// Fills the list of titles from the slot files. A slot whose file is missing or cannot be read
// keeps the empty title set at the start, and the loop goes on.
void Game_window::read_slot_titles() {
	for (size_t slot = 0; slot < save_names.size(); ++slot) {
		save_names[slot].clear();
		try {
			std::unique_ptr<std::istream> in;
			open_istream(in, save_slot_file_name(static_cast<int>(slot)));
			char title[title_size] = {};
			// Reads one byte less than the title field; the last byte of the buffer stays zero and
			// ends a title that fills it.
			in->read(title, title_size - 1);
			// A file too short to hold a title is treated like an empty slot.
			if (in->gcount() == static_cast<std::streamsize>(title_size - 1)) {
				save_names[slot] = title;
			}
		} catch (const file_exception&) {
		}
	}
}
