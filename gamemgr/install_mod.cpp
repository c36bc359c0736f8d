/*
 * Installs the mods of one zip archive by walking its entries several times. The first walk
 * gathers description names and folder entries; then, for each description in turn, the settings
 * are read, a game is chosen and a further walk unpacks the entries of that mod. Mod_zip carries
 * the zip handle, the buffers and the byte budget through these steps, and because the handle has
 * one current entry, a step places it before reading. Files gather in a staging folder until
 * move_into_place puts them among the installed mods. A negative code from a step stops the whole
 * install and goes back to the caller.
 */
#include "gamemgr/install_mod.h"

#include "app/zip_install.h"
#include "conf/config_store.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "files/zip_reader.h"
#include "gamemgr/game_identity.h"
#include "gamemgr/modmgr.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <system_error>
#include <unzip.h>
#include <vector>

namespace {
namespace fs = std::filesystem;

// Stands at the end of a file's name while its bytes arrive; the rename that drops it happens only
// after the entry was read, closed and written without error.
constexpr const char* temporary_suffix = ".lntf-unzip";
// The fresh folder a mod is unpacked into, inside the mods folder.
constexpr const char* staging_prefix = ".lntf-install-";
// A description is a few settings; a larger one is no description but a
// way to make the installer hold it whole.
constexpr uint64_t description_bound = uint64_t{4} << 20;

void error_line(const std::string& text) {
	std::cerr << text << std::endl;
}
void output_line(const std::string& text) {
	std::cout << text << std::endl;
}
std::string in_quotes(const std::string& text) {
	return "\"" + text + "\"";
}

struct Entry {
	std::string name;
	uint64_t size = 0;
	unsigned long external = 0;
};

bool current_entry(unzFile zip, Entry& out, std::vector<char>& name_buffer) {
	unz_file_info64 info{};
	if (unzGetCurrentFileInfo64(zip, &info, name_buffer.data(), static_cast<uLong>(name_buffer.size() - 1), nullptr,
	                            0, nullptr, 0) != UNZ_OK) {
		return false;
	}
	// The stated name length is held to what the buffer can contain, and strnlen ends the name at
	// a zero byte inside it, so comparisons and file calls later see the same text.
	const size_t stored = std::min<size_t>(info.size_filename, name_buffer.size() - 1);
	out.name.assign(name_buffer.data(), strnlen(name_buffer.data(), stored));
	out.size = info.uncompressed_size;
	out.external = info.external_fa;
	return true;
}

// "a.cfg" and "A.CFG" pass. ".cfg" fails because no mod name would be left in front of it, and
// "a/b.cfg" fails because it is not at the root of the archive.
bool is_description_name(const std::string& name) {
	if (name.size() <= 4 || name.find('/') != std::string::npos) {
		return false;
	}
	const char* tail = name.c_str() + name.size() - 4;
	return tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'c' &&
	       std::tolower(static_cast<unsigned char>(tail[2])) == 'f' &&
	       std::tolower(static_cast<unsigned char>(tail[3])) == 'g';
}

// A mod name names one folder of the mods folder, nothing above or beside it.
bool is_plain_folder_name(const std::string& name) {
	// The colon is refused as well because on Windows it can name a drive.
	return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The patch folder is emptied on every install, so it must be the mod's own
// folder or one inside it, every step of the way a plain folder name.
bool is_inside_mod_folder(const std::string& patch, const std::string& mod) {
	// The prefix includes the slash: for the mod "foo", "foo/patch" passes but "foobar/patch" does
	// not.
	if (patch != mod && patch.rfind(mod + "/", 0) != 0) {
		return false;
	}
	// Checks the pieces between slashes one by one. "foo/../x" fails at its second piece, and
	// "foo//x" or "foo/" fails because an empty piece is no plain name.
	size_t start = 0;
	for (;;) {
		const size_t end = patch.find('/', start);
		if (!is_plain_folder_name(patch.substr(start, end == std::string::npos ? std::string::npos : end - start))) {
			return false;
		}
		if (end == std::string::npos) {
			return true;
		}
		start = end + 1;
	}
}

std::string lower(std::string text) {
	for (char& c : text) {
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	}
	return text;
}

// "foo/patch/music" gives "foo"; a folder without a slash is its own top folder.
std::string top_folder(std::string_view folder) {
	const size_t slash = folder.find('/');
	return std::string(slash == std::string_view::npos ? folder : folder.substr(0, slash));
}

// Whether a folder on the way from `base` to base/relative (the last
// component too when `last_too`) is a symbolic link.
bool leads_through_link(const fs::path& base, const fs::path& relative, bool last_too) {
	fs::path at = base;
	auto it = relative.begin();
	for (; it != relative.end(); ++it) {
		auto next = it;
		++next;
		if (next == relative.end() && !last_too) {
			break;
		}
		at /= *it;
		std::error_code ec;
		// symlink_status looks at the link itself and not at its target. A component that does not
		// exist yet is no link, so a path still to be created passes.
		if (fs::is_symlink(fs::symlink_status(at, ec))) {
			return true;
		}
	}
	return false;
}

// Reads the current entry whole into `out`: open it, read it in pieces,
// close it.
enum class Small_read { whole, failed, close_failed, over_bound, no_memory };
// Once the entry is open, each way out closes it, since the handle cannot go on to another entry's
// data otherwise. On any result but whole, `out` may hold part of the data.
Small_read read_whole(unzFile zip, uint64_t size, std::vector<char>& piece, uint64_t& budget, std::string& out) {
	if (open_zip_entry(zip) != UNZ_OK) {
		return Small_read::failed;
	}
	int code = 0;
	Zip_read_end end = Zip_read_end::read_error;
	try {
		end = read_zip_entry(zip, size, piece, budget, code, [&out](const char* data, size_t n) {
			out.append(data, n);
			return true;
		});
	} catch (const std::bad_alloc&) {
		// Growing `out` inside the callback can throw; the entry is closed here too before the
		// failure is reported.
		unzCloseCurrentFile(zip);
		return Small_read::no_memory;
	}
	if (end != Zip_read_end::whole) {
		unzCloseCurrentFile(zip);
		return end == Zip_read_end::over_budget || end == Zip_read_end::past_stated ? Small_read::over_bound
		                                                                             : Small_read::failed;
	}
	// Closing is where minizip reports a checksum mismatch. Data that runs on past the stated size
	// can surface here as well, so that case is asked for before calling it a failed close.
	if (unzCloseCurrentFile(zip) != UNZ_OK) {
		return zip_entry_runs_past_stated(zip, size) ? Small_read::over_bound : Small_read::close_failed;
	}
	return Small_read::whole;
}

void report_bomb(const std::string& name) {
	error_line("InstallMod: unpacking " + in_quotes(name) +
	           " passes the size it states or the bound of what a mod may unpack. This mod will not be installed.");
}

// The game a mod's identity asks for.
struct Expected_game {
	// Null when no game in the list fits; fixed_title then stands in for the menu title in the
	// messages.
	ModManager* game = nullptr;
	std::string fixed_title = "Unknown Game";
	bool wants_expansion = false;
	// Set only for identities that want an expansion. It decides between the codes -11 and -12
	// when no game was found.
	bool base_present = false;
};

// A base game's identity falls back to the entry with the expansion, while an expansion's identity
// accepts only its own entry. An identity that matches no branch keeps the defaults: no game and
// "Unknown Game".
Expected_game expected_for(const std::string& identity, Game_list& games) {
	Expected_game e;
	if (identity == "ULTIMA7") {
		e.game = games.get_bg() ? games.get_bg() : games.get_fov();
		e.fixed_title = "ULTIMA VII\nTHE BLACK GATE";
	} else if (identity == "FORGE") {
		e.game = games.get_fov();
		e.fixed_title = "ULTIMA VII\nTHE FORGE OF VIRTUE";
		e.wants_expansion = true;
		e.base_present = games.get_bg() != nullptr || games.get_fov() != nullptr;
	} else if (identity == "SERPENT ISLE") {
		e.game = games.get_si() ? games.get_si() : games.get_ss();
		e.fixed_title = "ULTIMA VII PART 2\nSERPENT ISLE";
	} else if (identity == "SILVER SEED") {
		e.game = games.get_ss();
		e.fixed_title = "ULTIMA VII PART 2\nTHE SILVER SEED";
		e.wants_expansion = true;
		e.base_present = games.get_si() != nullptr || games.get_ss() != nullptr;
	} else if (identity == "DEVEL GAME") {
		e.game = games.get_devel();
		e.fixed_title = "ORVAN\nDEMO GAME";
	}
	return e;
}

// Removes a folder tree without following links inside it.
void remove_tree(const fs::path& path) {
	std::error_code ec;
	// A missing path counts as done and a failure is dropped; unpack notices a leftover staging
	// folder because creating it again then gives false.
	fs::remove_all(path, ec);
}

// Puts what was unpacked into the fresh folder in its place in the mods
// folder: the earlier description and patch folder go first. Nothing is
// moved when a place lies behind a link or a file stands where a folder
// must (or the other way round); false then, after its line.
bool move_into_place(const fs::path& staging, const fs::path& mods, const std::string& mods_alias,
                     const std::string& description, const std::string& patch) {
	std::error_code ec;
	// The list is complete before anything moves, because renaming files would change the tree
	// under the iterator. A folder is listed before its contents, so the moving loop creates it
	// first.
	std::vector<fs::path> entries;
	for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
	     it.increment(ec)) {
		entries.push_back(fs::relative(it->path(), staging, ec));
	}
	const auto refuse = [&](const fs::path& relative) {
		error_line("InstallMod: error trying to write file " +
		           in_quotes(Path_aliases::expand_path(mods_alias + "/" + relative.generic_string())));
		return false;
	};
	if (ec) {
		return refuse(fs::path());
	}
	// The patch folder itself may be a link here, since remove_tree takes away the link and not
	// its target. Entries inside such a folder are still refused by the loop below.
	if (leads_through_link(mods, patch, false)) {
		return refuse(patch);
	}
	for (const fs::path& relative : entries) {
		const bool folder = fs::is_directory(fs::symlink_status(staging / relative, ec));
		// For a folder the last component counts too, because files will be placed beneath it. For
		// a file it does not: the rename replaces a link standing at that name instead of writing
		// through it.
		if (leads_through_link(mods, relative, folder)) {
			return refuse(relative);
		}
		const fs::file_status there = fs::symlink_status(mods / relative, ec);
		if (fs::exists(there) && folder != fs::is_directory(there)) {
			const std::string rel = relative.generic_string();
			// A file in place of a folder, or the reverse, does no harm inside the patch folder,
			// as that tree is removed before the moves begin.
			const bool in_patch = rel == patch || rel.rfind(patch + "/", 0) == 0;
			if (!in_patch) {
				return refuse(relative);
			}
		}
	}
	// From here on the earlier copy is being taken apart, so the checks that can refuse beforehand
	// must stay above this line.
	fs::remove(mods / description, ec);
	remove_tree(mods / patch);
	// Outside the patch folder, a new file replaces one of the same name, and other files already
	// in the mod's folder stay. Folders are created anew and not renamed, so an existing one keeps
	// its contents.
	for (const fs::path& relative : entries) {
		const fs::path from = staging / relative;
		const fs::path to = mods / relative;
		if (fs::is_directory(fs::symlink_status(from, ec))) {
			fs::create_directories(to, ec);
		} else {
			fs::rename(from, to, ec);
		}
		if (ec) {
			return refuse(relative);
		}
	}
	return true;
}

class Mod_zip {
public:
	Mod_zip(unzFile zip, ModManager* target, Game_list& games, uint64_t budget)
	    : zip_(zip), target_(target), games_(games), piece_(zip_copy_piece), name_buffer_(65536 + 1),
	      budget_(budget) {}

	// Names are collected before anything is installed, because install moves the handle's current
	// entry and would upset the walk. The sets drop duplicate names and make the mods install in
	// sorted order.
	int install_all() {
		std::set<std::string> descriptions;
		std::set<std::string> folders;
		if (unzGoToFirstFile(zip_) != UNZ_OK) {
			error_line("InstallMod: Error calling unzGoToFirstFile");
			return -3;
		}
		for (;;) {
			Entry entry;
			if (!current_entry(zip_, entry, name_buffer_)) {
				error_line("InstallMod: Error calling unzGetCurrentFileInfo");
				return -3;
			}
			if (is_description_name(entry.name)) {
				descriptions.insert(entry.name);
			} else if (entry.name.size() >= 2 && entry.name.back() == '/') {
				// A folder is known only by an entry of its own, "foo/", kept here without the
				// slash. An archive that holds just "foo/a.txt" adds nothing, and install then
				// answers -5 for foo.cfg.
				folders.insert(entry.name.substr(0, entry.name.size() - 1));
			}
			// Any code but UNZ_OK ends this walk; the walk in unpack_into tells the end of the
			// list from an error.
			if (unzGoToNextFile(zip_) != UNZ_OK) {
				break;
			}
		}
		if (descriptions.empty()) {
			error_line("InstallMod: No cfg file found in mod. Unable to install");
			return -4;
		}
		for (const std::string& description : descriptions) {
			const int rc = install(description, folders);
			if (rc != 0) {
				return rc;
			}
		}
		return 0;
	}

private:
	// Takes one description through its checks and on to unpack. Nothing is written to disk before
	// unpack, so a refusal here leaves the mods folder as it was. "foo.cfg" gives the mod name
	// "foo", which must also have a folder entry.
	int install(const std::string& description, const std::set<std::string>& folders) {
		const std::string mod = description.substr(0, description.size() - 4);
		output_line("InstallMod: Found cfg file " + in_quotes(description) + " in modzip. ");
		if (!is_plain_folder_name(mod) || folders.count(mod) == 0) {
			error_line("InstallMod: Directory " + in_quotes(mod) + " for mod not found in zipfile. Unable to install ");
			return -5;
		}
		Config_store config("modinfo");
		if (int rc = read_description(description, config); rc != 0) {
			return rc;
		}
		const auto value = [&config](const char* key, const char* default_value) {
			std::string text;
			config.get_string_cstr(key, text, default_value);
			return text;
		};
		const std::string required = value("mod_info/required_version", "");
		// A missing or unsuitable version only warns; the install goes on.
		if (required.empty()) {
			error_line("InstallMod: Warning Mod is missing required_version value in mod cfg. This mod will be "
			           "installed but may not appear in the mod menu.");
		} else if (!mod_version_ok(required)) {
			error_line("InstallMod: Warning Mod is not compatible with this version of orvan. Orvan v" + required +
			           " is required. This mod will be installed but may not appear in the mod menu.");
		}
		std::string patch = value("mod_info/patch", "__MOD_PATH__/patch");
		// For foo.cfg the default becomes "foo/patch". Only the first occurrence is replaced.
		if (const size_t at = patch.find("__MOD_PATH__"); at != std::string::npos) {
			patch.replace(at, std::strlen("__MOD_PATH__"), mod);
		}
		if (patch.empty()) {
			error_line("InstallMod: Didn't find patch path in mod cfg");
			return -8;
		}
		if (!is_inside_mod_folder(patch, mod)) {
			error_line("InstallMod: patch path " + in_quotes(patch) +
			           " in mod cfg is not a folder inside the mod's own " + in_quotes(mod) + ". Unable to install");
			return -8;
		}
		std::string identity = value("mod_info/game_identity", "");
		// Runs after the patch path is known, since that is where initgame.dat is looked for, and
		// before the game is chosen, since it may change the identity.
		if (int rc = read_initgame_identity(patch, identity); rc != 0) {
			return rc;
		}

		const Expected_game expected = expected_for(identity, games_);
		std::string shown = expected.game ? expected.game->get_menu_title() : expected.fixed_title;
		// Titles break over two lines for the menu; on the console "ULTIMA VII\nTHE BLACK GATE"
		// becomes "ULTIMA VII: THE BLACK GATE".
		if (const size_t at = shown.find('\n'); at != std::string::npos) {
			shown.replace(at, 1, ": ");
		}
		// A given target takes the mod whatever its identity says, with at most warnings. Without
		// one, a game that was not found ends the install.
		if (target_ == nullptr && expected.game == nullptr) {
			error_line("InstallMod: Correct Game for mod not found. " + in_quotes(shown) +
			           " required. This mod will not be installed. ");
			// -11 means the base game is there but the expansion the mod wants is not; -12 covers
			// the other cases.
			return expected.wants_expansion && expected.base_present ? -11 : -12;
		}
		output_line("InstallMod: Mod wants to install to game: " + shown);
		ModManager* destination = expected.game;
		if (target_ != nullptr) {
			output_line("InstallMod: Installing mod to Game : " + target_->get_menu_title());
			if (expected.wants_expansion && !target_->have_expansion()) {
				output_line("InstallMod: Warning: trying to install a mod that wants an expansion into a game that "
				            "does not have the expansion");
			}
			if (expected.game != nullptr && expected.game != target_) {
				output_line("InstallMod: Warning: This mod is being installed to a different game than it expects. "
				            "Mod wont be playable");
			}
			destination = target_;
		}
		// Not null here: with no target_, the check above has already returned when expected.game
		// was null.
		return unpack(*destination, mod, description, patch);
	}

	int read_description(const std::string& description, Config_store& config) {
		unz_file_info64 info{};
		// The 2 makes minizip ignore case, so the entry found may be spelled differently from the
		// name asked for.
		if (unzLocateFile(zip_, description.c_str(), 2) != UNZ_OK ||
		    unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
			// Not found again: the mod goes on with an empty description.
			return 0;
		}
		// The stated size is checked before any byte is read; read_whole then holds the data to
		// that size and to the budget.
		if (info.uncompressed_size > description_bound) {
			error_line("InstallMod: mod cfg " + in_quotes(description) + " is larger than " +
			           std::to_string(description_bound >> 20) + " MiB. Unable to install");
			return -6;
		}
		std::string text;
		switch (read_whole(zip_, info.uncompressed_size, piece_, budget_, text)) {
		case Small_read::whole:
			break;
		case Small_read::over_bound:
			report_bomb(description);
			return -15;
		// Covers a failed read, a failed close and a lack of memory alike.
		default:
			error_line("InstallMod: Error unzipping mod cfg");
			return -6;
		}
		if (!config.parse_text(text)) {
			error_line("InstallMod: Error parsing mod cfg");
			return -7;
		}
		return 0;
	}

	// The identity in the mod's own initgame.dat, when it has one that can
	// be read; else the description's stays.
	int read_initgame_identity(const std::string& patch, std::string& identity) {
		const std::string name = patch + "/initgame.dat";
		unz_file_info64 info{};
		// No such entry, no readable header or too large a size all keep the identity from the
		// description.
		if (unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK ||
		    unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
		    info.uncompressed_size > description_bound) {
			return 0;
		}
		std::string bytes;
		switch (read_whole(zip_, info.uncompressed_size, piece_, budget_, bytes)) {
		case Small_read::whole:
			break;
		case Small_read::close_failed:
			error_line("InstallMod: Error unzipping mod initgame. Not installing mod");
			return -10;
		case Small_read::no_memory:
			error_line("ExtractZip: Failed to allocate extract buffer of size " +
			           std::to_string(info.uncompressed_size) + " for file " + name);
			return -9;
		case Small_read::over_bound:
			report_bomb(name);
			return -15;
		// An entry that cannot be opened or read to its end only leaves the description's identity
		// in force, whereas a failed close above stops the install.
		case Small_read::failed:
			return 0;
		}
		try {
			IBufferDataView view(bytes.data(), bytes.size());
			identity = read_identity_from_source(name, &view, identity);
		} catch (const file_exception&) {
			// An identity that cannot be read leaves the description's.
		}
		return 0;
	}

	int unpack(ModManager& destination, const std::string& mod, const std::string& description,
	           const std::string& patch) {
		const std::string mods_alias = "<" + destination.get_alias_prefix() + "_MODS>";
		make_directory(mods_alias, 0755, false);
		const fs::path mods(Path_aliases::expand_path(mods_alias));
		const fs::path staging = mods / (staging_prefix + mod);
		// A run that was cut short may have left this folder behind; its files would otherwise be
		// moved along with the new ones.
		remove_tree(staging);
		std::error_code ec;
		// Gives false for a folder that still exists as well as for an error, so unpacking starts
		// only in an empty one.
		if (!fs::create_directory(staging, ec)) {
			error_line("InstallMod: exception trying open file " + in_quotes(staging.string()) + " for writing");
			return -16;
		}
		const int rc = unpack_into(staging, mods_alias, destination, mod, description, patch);
		if (rc == 0) {
			const bool moved = move_into_place(staging, mods, mods_alias, description, patch);
			// Removed whether or not the move succeeded. After a success it holds only empty
			// folders, because the files were renamed out of it.
			remove_tree(staging);
			if (!moved) {
				return -17;
			}
			output_line("InstallMod: " + in_quotes(mod) + " sucessfully installed into game: " +
			            destination.get_menu_title());
			return 0;
		}
		remove_tree(staging);
		return rc == done_without_files ? 0 : rc;
	}

	// Positive, so it cannot be mistaken for a failure code. unpack turns it into 0 without moving
	// anything, which leaves an earlier copy in place.
	static constexpr int done_without_files = 1;

	int unpack_into(const fs::path& staging, const std::string& mods_alias, ModManager& destination,
	                const std::string& mod, const std::string& description, const std::string& patch) {
		// Maps the lower-case name of a file in the game's static folder to its actual spelling.
		// emplace keeps the first when two names differ only in case.
		std::map<std::string, std::string> static_names;
		std::vector<std::string> listed;
		list_files("<" + destination.get_alias_prefix() + "_STATIC>/*", listed, true);
		for (const std::string& path : listed) {
			const std::string file(path_file_name(path));
			static_names.emplace(lower(file), file);
		}
		if (unzGoToFirstFile(zip_) != UNZ_OK) {
			return done_without_files;
		}
		int walk = UNZ_OK;
		while (walk == UNZ_OK) {
			Entry entry;
			if (!current_entry(zip_, entry, name_buffer_)) {
				// Any value other than UNZ_OK and the end of the list will do; it leads to the -18
				// below.
				walk = UNZ_ERRNO;
				break;
			}
			if (int rc = unpack_entry(staging, mods_alias, entry, mod, description, patch, static_names); rc != 0) {
				return rc;
			}
			walk = unzGoToNextFile(zip_);
		}
		if (walk != UNZ_END_OF_LIST_OF_FILE) {
			error_line("InstallMod: error extracting files  from mod zip");
			return -18;
		}
		return 0;
	}

	int unpack_entry(const fs::path& staging, const std::string& mods_alias, const Entry& entry,
	                 const std::string& mod, const std::string& description, const std::string& patch,
	                 const std::map<std::string, std::string>& static_names) {
		std::string name = entry.name;
		const std::string folder(path_directory(name));
		// Other mods in the same archive are passed over here and unpacked by their own install
		// call. The description lies at the root, outside the mod's folder, so it is let through
		// by name.
		if (top_folder(folder) != mod && name != description) {
			return 0;
		}
		const auto extract_error = [&name]() {
			error_line("InstallMod: error trying to extract file " + in_quotes(name) + " from mod zip");
			return -16;
		};
		// Must come before the name becomes part of a path, since create_directories and the
		// rename below act on that path.
		if (!zip_entry_name_is_safe(name) || zip_entry_is_link(entry.external)) {
			return extract_error();
		}
		// Only files directly in the patch folder are matched. If the static folder has
		// "SHAPES.VGA" and the mod brings "shapes.vga", the file is written as "SHAPES.VGA", so
		// both have one name on a case-sensitive file system.
		if (folder == patch) {
			const std::string file(path_file_name(name));
			const auto found = static_names.find(lower(file));
			if (found != static_names.end() && found->second != file) {
				output_line("InstallMod: Mod file " + in_quotes(name) + " being renamed to " + in_quotes(found->second));
				name = folder + "/" + found->second;
			}
		}
		const fs::path out = staging / name;
		std::error_code ec;
		// An archive need not list a folder before its files. An error is not looked at here; it
		// shows when the file below cannot be opened.
		fs::create_directories(out.parent_path(), ec);
		if (name.back() == '/') {
			fs::create_directories(out, ec);
			return 0;
		}
		const std::string shown_path = Path_aliases::expand_path(mods_alias + "/" + name);
		if (open_zip_entry(zip_) != UNZ_OK) {
			return extract_error();
		}
		const std::string temporary = out.string() + temporary_suffix;
		std::unique_ptr<std::ostream> stream;
		try {
			open_ostream(stream, temporary, false);
		} catch (const file_exception&) {
			unzCloseCurrentFile(zip_);
			error_line("InstallMod: exception trying open file " + in_quotes(shown_path) + " for writing");
			return -16;
		}
		int code = 0;
		const Zip_read_end end =
		    read_zip_entry(zip_, entry.size, piece_, budget_, code, [&stream](const char* data, size_t n) {
			    stream->write(data, static_cast<std::streamsize>(n));
			    return stream->good();
		    });
		// Closed before the result is judged, because a checksum mismatch comes to light only now.
		const bool closed = unzCloseCurrentFile(zip_) == UNZ_OK;
		if (end == Zip_read_end::whole) {
			stream->flush();
		}
		// The stream's state has to be read before reset destroys it. The reset closes the file,
		// which Windows needs before a rename.
		const bool written = end != Zip_read_end::sink_refused && stream->good();
		stream.reset();
		if (end == Zip_read_end::whole && closed && written) {
			fs::rename(temporary, out, ec);
			if (!ec) {
				return 0;
			}
		}
		fs::remove(temporary, ec);
		// A whole entry arrives here when its close, write or rename failed. It passes the switch,
		// and with a good close it ends at the -17 below.
		switch (end) {
		case Zip_read_end::past_stated:
		case Zip_read_end::over_budget:
			report_bomb(name);
			return -15;
		case Zip_read_end::read_error:
		case Zip_read_end::short_data:
			return extract_error();
		default:
			break;
		}
		if (!closed) {
			if (end == Zip_read_end::whole && zip_entry_runs_past_stated(zip_, entry.size)) {
				report_bomb(name);
				return -15;
			}
			return extract_error();
		}
		error_line("InstallMod: error trying to write file " + in_quotes(shown_path));
		return -17;
	}

	// Borrowed from the Zip_reader in InstallMod, which outlives this object.
	unzFile zip_;
	ModManager* target_;
	Game_list& games_;
	std::vector<char> piece_;
	// A zip entry stores its name length in 16 bits, so the longest name, 65535 bytes, fits with
	// room for a terminator.
	std::vector<char> name_buffer_;
	// One allowance for the whole archive: descriptions, initgame.dat and unpacked files are read
	// against this same member, and it is not reset between mods.
	uint64_t budget_;
};
} // namespace

int InstallMod(const std::string& zip_path, ModManager* target, Game_list& games) {
	return InstallMod(zip_path, target, games, unpack_budget);
}

int InstallMod(const std::string& zip_path, ModManager* target, Game_list& games, uint64_t budget) {
	if (!file_exists(zip_path)) {
		error_line("InstallMod: Mod zipfile " + in_quotes(zip_path) + " not found.");
		return -1;
	}
	std::unique_ptr<IFileDataSource> source;
	try {
		source = std::make_unique<IFileDataSource>(File_spec(zip_path));
	} catch (const file_exception&) {
		source.reset();
	}
	// Declared after the source it is built on, so it is destroyed first.
	std::unique_ptr<Zip_reader> reader;
	if (source && !source->has_failed()) {
		reader = std::make_unique<Zip_reader>(*source);
	}
	// A file that cannot be opened and one that is no zip archive get the same message and code.
	if (!reader || !reader->is_open()) {
		error_line("InstallMod: Unable to open " + in_quotes(zip_path) + " as a zip file");
		return -2;
	}
	Mod_zip mod_zip(reader->handle(), target, games, budget);
	return mod_zip.install_all();
}
