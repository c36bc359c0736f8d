/*
 * Keeps the settings tree in memory and ties it to one file. Reading picks the path, replaces the
 * whole tree and decides whether the file may be written later; bound_to_file carries that
 * decision to write_back. The getters look a key up in the tree and convert its text, while the
 * setters and removals change the tree and save only when asked to. Saving goes through a
 * temporary file and a rename where it can, so a read has to come first to set the file name and
 * the binding.
 */
#include "conf/config_store.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "platform/error_text.h"
#include "platform/file_write.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>
#include <system_error>

// Starts null, and nothing here creates or frees the store it points to.
Config_store* config = nullptr;

namespace {
bool is_white(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Digits past the 32-bit range saturate instead of wrapping.
int32_t read_int(const std::string& text) {
	std::size_t i = 0;
	while (i < text.size() && is_white(text[i])) {
		++i;
	}
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
		negative = text[i] == '-';
		++i;
	}
	constexpr int64_t limit = int64_t{1} << 31;
	int64_t magnitude = 0;
	for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
		// Capping at 2^31 on each digit keeps the next multiplication by ten far inside 64 bits,
		// however many digits follow.
		magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
	}
	if (negative) {
		// The cap of 2147483648 fits a 32-bit integer only when negated; the positive side is cut
		// to 2147483647 below.
		return static_cast<int32_t>(-magnitude);
	}
	return static_cast<int32_t>(std::min(magnitude, limit - 1));
}

// Only "1" and "yes" in any letter case are true; all other text, "true" included, is false.
bool read_bool(const std::string& text) {
	if (text == "1") {
		return true;
	}
	if (text.size() != 3) {
		return false;
	}
	return std::toupper(static_cast<unsigned char>(text[0])) == 'Y' &&
	       std::toupper(static_cast<unsigned char>(text[1])) == 'E' &&
	       std::toupper(static_cast<unsigned char>(text[2])) == 'S';
}

bool starts_with_drive(const std::string& path) {
	// "C:/x" counts, but "C:x" does not, since a separator must follow the colon.
	return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
	       (path[2] == '/' || path[2] == '\\');
}

bool is_explicit_path(const std::string& path) {
	for (const char* start : {"./", "../", ".\\", "..\\", "/", "\\"}) {
		if (path.starts_with(start)) {
			return true;
		}
	}
	return starts_with_drive(path);
}

void report_write_failure(const std::filesystem::path& file, const std::string& reason) {
	std::cerr << "Failed to write configuration file: " << file.string() << ": " << reason << std::endl;
}

// The file a chain of links ends at, which need not exist yet: a settings
// file kept as a link elsewhere stays a link, and its target is written.
bool final_target(std::filesystem::path& path, std::error_code& ec) {
	constexpr int max_links = 40;
	for (int hops = 0; hops < max_links; ++hops) {
		const auto status = std::filesystem::symlink_status(path, ec);
		if (status.type() != std::filesystem::file_type::symlink) {
			// A file that does not exist has the type not_found and passes as a valid end of the
			// chain; none means the status could not be read, and ec then holds the reason.
			if (status.type() == std::filesystem::file_type::none) {
				return false;
			}
			// Looking up a missing file may leave an error in ec even though the answer is a
			// success.
			ec.clear();
			return true;
		}
		const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
		if (ec) {
			return false;
		}
		// A relative link counts from the folder that holds the link, not from the working
		// directory.
		path = link.is_absolute() ? link : path.parent_path() / link;
	}
	// Links that point at each other end here too. A chain of 39 links still resolves, as the
	// fortieth pass must find something that is not a link.
	ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
	return false;
}

// A name beside the target that nothing holds yet; a name already taken, by
// whatever, is passed over and left as it is.
std::FILE* create_temporary(const std::filesystem::path& target, unsigned mode, std::string& name, int& error) {
	constexpr int tries = 100;
	for (int i = 0; i < tries; ++i) {
		// The names tried are the target's with ".new", then ".new1", up to ".new99".
		name = target.string() + ".new" + (i == 0 ? std::string() : std::to_string(i));
		if (std::FILE* file = platform::create_new_file(name, mode, error)) {
			return file;
		}
		// Any error but a taken name ends the search at once. The caller reads error to choose
		// between giving up and writing in place.
		if (error != EEXIST) {
			return nullptr;
		}
	}
	return nullptr;
}

bool write_text(std::FILE* file, const std::string& text, int& error) {
	// Cleared first so that an old errno is not taken for the reason of a short write; EIO stands
	// in when none is set.
	errno = 0;
	if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
		error = errno != 0 ? errno : EIO;
		return false;
	}
	return platform::finish_file(file, text.size(), error);
}

// Closes the file in every case. Closing can fail because it flushes buffered bytes, but after an
// earlier failure its error is ignored so that the first reason is the one reported.
bool close_file(std::FILE* file, bool written, int& error) {
	errno = 0;
	if (std::fclose(file) != 0 && written) {
		error = errno != 0 ? errno : EIO;
		return false;
	}
	return written;
}
// Whether the file's bytes are exactly the text.
bool file_holds(const std::filesystem::path& file, const std::string& text) {
	std::error_code ec;
	// The cheap size test spares reading a file that cannot match.
	if (std::filesystem::file_size(file, ec) != text.size() || ec) {
		return false;
	}
	std::ifstream in(file, std::ios::binary);
	std::string held(text.size(), '\0');
	// The peek catches a file that has grown since its size was taken.
	return in.read(held.data(), static_cast<std::streamsize>(held.size())) && in.peek() == EOF && held == text;
}
} // namespace

Config_store::Config_store(std::string root_name)
    : root(std::make_unique<Config_node>(root_name)), root_name(std::move(root_name)) {}

// An empty name keeps the current one. The old tree is destroyed, so node pointers taken from it
// become invalid.
void Config_store::reset_root(const std::string& new_root_name) {
	if (!new_root_name.empty()) {
		root_name = new_root_name;
	}
	root = std::make_unique<Config_node>(root_name);
}

bool Config_store::parse_text(std::string_view text) {
	std::size_t pos = 0;
	while (pos < text.size() && is_white(text[pos])) {
		++pos;
	}
	if (pos >= text.size() || text[pos] != '<') {
		std::cerr << "Warning: configuration text does not begin with an element; it is ignored" << std::endl;
		return false;
	}
	++pos;
	// The parser appends to the name, so the one given by reset_root must go first; the root is
	// then called whatever the file calls it.
	root->name.clear();
	return root->parse(text, pos);
}

bool Config_store::refuse_file(const std::string& why) {
	// Settings stay usable in memory, but write_back now returns without touching the file. The
	// fixed false lets callers return this call directly.
	bound_to_file = false;
	std::cerr << "Configuration file '" << filename << "' " << why << "; settings will not be saved to it" << std::endl;
	return false;
}

bool Config_store::read_config_file(const std::string& file_name, const std::string& new_root_name) {
	// The name is expanded only for this test; read_file receives it as it was given.
	if (is_explicit_path(Path_aliases::expand_path(file_name))) {
		return read_file(file_name, new_root_name);
	}
	const std::string new_name = "<CONFIG>/" + file_name;
	// An old file under the bare name matters only where the home folder is something other than
	// the current one. It is copied only if the new place holds none yet.
	if (file_exists(file_name) && Path_aliases::expand_path("<HOME>") != ".") {
		if (file_exists(new_name)) {
			std::cerr << "Warning: configuration file '" << file_name << "' is being ignored in favor of file '"
			          << new_name << "'." << std::endl;
		} else {
			std::cerr << "Warning: configuration file '" << file_name << "' is being copied to file '" << new_name
			          << "' and will no longer be used." << std::endl;
			try {
				const std::size_t sep = new_name.find_last_of("/\\");
				make_directory(new_name.substr(0, sep), 0755, true);
				copy_file(file_name, new_name);
			} catch (const file_exception&) {
				// A failed copy is not fatal: the read below goes on with the new name.
				std::cerr << "File copy FAILED. Old settings will be lost" << std::endl;
			}
		}
	}
	return read_file(new_name, new_root_name);
}

// True means that settings were parsed. False covers a missing, empty or refused file, and
// bound_to_file tells these apart: it stays set for the first two, so that a later save can write
// the file.
bool Config_store::read_file(const std::string& file_name, const std::string& new_root_name) {
	// Name, tree and binding are set before anything can fail, so no setting of a previous file
	// lingers and refuse_file reports the right name.
	filename = file_name;
	reset_root(new_root_name);
	bound_to_file = true;

	// Only a file that is not there at all may be created by a write-back;
	// anything else under the name is refused rather than replaced.
	std::error_code ec;
	const auto status = std::filesystem::status(Path_aliases::expand_path(file_name), ec);
	const auto type = status.type();
	if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
		return refuse_file(type == std::filesystem::file_type::none ? "cannot be examined (" + ec.message() + ")"
		                                                            : "is not a regular file");
	}

	std::unique_ptr<std::istream> in;
	int reason = 0;
	try {
		open_istream(in, file_name, true);
	} catch (const file_exception& e) {
		reason = e.get_errno();
		in.reset();
	}
	if (!in || !in->good()) {
		// A regular file that will not open has contents a save could destroy, so it is refused.
		// With no file there, the plain false leaves the binding in place.
		if (type == std::filesystem::file_type::regular) {
			return refuse_file("cannot be read (" + platform::system_error_text(reason != 0 ? reason : EIO) + ")");
		}
		return false;
	}

	std::string text;
	std::string line;
	while (std::getline(*in, line)) {
		text += line;
		// Puts back the newline getline removes, and adds one to a last line that had none.
		text += '\n';
	}
	if (in->bad()) {
		// What was read before the error is still used, but the binding is dropped so that a
		// partial tree never replaces the whole file.
		parse_text(text);
		return refuse_file("could not be read to its end");
	}
	// Blank lines alone hold no settings to lose: treated as an empty file.
	if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
		// The binding stays set, so the next save may fill the file.
		return false;
	}
	// Fails when the text does not start with an element or nests too deeply. Saving such a tree
	// would lose the part that was not taken in.
	if (!parse_text(text)) {
		return refuse_file("could not be read as settings");
	}
	return true;
}

// Answers true when the file holds the current tree on return, even if nothing had to be written.
// Failures go to the error stream; a store without a bound file answers false silently.
bool Config_store::write_back() {
	if (!bound_to_file) {
		return false;
	}
	namespace fs = std::filesystem;
	fs::path target(Path_aliases::expand_path(filename));
	std::error_code ec;
	if (!final_target(target, ec)) {
		report_write_failure(target, ec.message());
		return false;
	}
	const auto old_status = fs::status(target, ec);
	const bool exists = old_status.type() != fs::file_type::not_found;
	if (old_status.type() == fs::file_type::none) {
		report_write_failure(target, ec.message());
		return false;
	}
	if (exists && old_status.type() != fs::file_type::regular) {
		report_write_failure(target, "not a regular file");
		return false;
	}
	const std::string text = root->dump(0) + '\n';
	int error = 0;

	// A file its user may not write is never replaced, whatever its folder
	// allows; opening it for writing asks the system exactly that.
	std::FILE* existing = nullptr;
	bool in_place = false;
	if (exists) {
		// The handle stays open as the way to write in place, so each return below has to close it
		// first.
		existing = platform::open_existing_file(target.string(), error);
		if (existing == nullptr) {
			report_write_failure(target, platform::system_error_text(error));
			return false;
		}
		// Replacing the file would cut its other names off the new text, or
		// take it from its owner.
		in_place = fs::hard_link_count(target, ec) > 1 || !platform::owned_by_current_user(target.string());
		// A file that already holds the text stays as it is: writing it
		// again changes nothing but its time, and the sync is a wait on the
		// disk, several times over at every start.
		if (file_holds(target, text)) {
			std::fclose(existing);
			return true;
		}
	}

	if (!in_place) {
		// The new text goes to a file beside the old one and replaces it only
		// once it is complete, so a failed or interrupted write keeps the old one.
		std::string temporary;
		// A replacement starts readable by its owner alone and takes over the old file's
		// permissions before any text is written to it.
		std::FILE* file = create_temporary(target, exists ? 0600 : 0666, temporary, error);
		if (file != nullptr) {
			if (existing != nullptr) {
				std::fclose(existing);
			}
			// The mode, the text and the close must each succeed before the rename; the first
			// failure skips the rest and leaves its reason in error.
			bool written = (!exists || platform::set_file_mode(file, static_cast<unsigned>(old_status.permissions()),
			                                                  error)) &&
			               write_text(file, text, error);
			written = close_file(file, written, error);
			if (written) {
				fs::rename(temporary, target, ec);
				if (ec) {
					// Copied at once, because removing the temporary file below reuses ec.
					error = ec.value();
					written = false;
				}
			}
			if (!written) {
				report_write_failure(target, platform::system_error_text(error));
				fs::remove(temporary, ec);
			}
			return written;
		}
		// A folder closed to new files around a file that is open to its
		// user: that file is written in place.
		if (!exists || (error != EACCES && error != EPERM)) {
			if (existing != nullptr) {
				std::fclose(existing);
			}
			report_write_failure(target, platform::system_error_text(error));
			return false;
		}
	}
	// Here existing is never null: in_place is set only for a file that exists, and the other way
	// down requires one too.
	bool written = write_text(existing, text, error);
	written = close_file(existing, written, error);
	if (!written) {
		report_write_failure(target, platform::system_error_text(error));
	}
	return written;
}

void Config_store::get_string(const std::string& key, std::string& out, const std::string& default_value) const {
	const Config_node* node = root->find(key);
	// The default serves only a missing key; a key with an empty value gives the empty string.
	out = node != nullptr ? node->value : default_value;
}

void Config_store::get_string_cstr(const char* key, std::string& out, const char* default_value) const {
	get_string(key, out, default_value);
}

void Config_store::get_string_default_cstr(const std::string& key, std::string& out, const char* default_value) const {
	get_string(key, out, default_value);
}

void Config_store::get_bool(const std::string& key, bool& out, bool default_value) const {
	const Config_node* node = root->find(key);
	// A value that is present but not recognised gives false, not the default.
	out = node != nullptr ? read_bool(node->value) : default_value;
}

void Config_store::get_bool_cstr(const char* key, bool& out, bool default_value) const {
	get_bool(key, out, default_value);
}

void Config_store::get_int(const std::string& key, int32_t& out, int32_t default_value) const {
	const Config_node* node = root->find(key);
	out = node != nullptr ? read_int(node->value) : default_value;
}

void Config_store::get_int_cstr(const char* key, int32_t& out, int32_t default_value) const {
	get_int(key, out, default_value);
}

int32_t Config_store::get_int_in_range(const std::string& key, int32_t default_value, int32_t low,
                                       int32_t high) const {
	int32_t value = default_value;
	get_int(key, value, default_value);
	// The default is clamped as well: 50 with a range of 0 to 10 gives 10. low must not exceed
	// high, or std::clamp is undefined.
	return std::clamp(value, low, high);
}

bool Config_store::has_key(const std::string& key) const {
	// An element that merely holds other elements counts as a key too.
	return root->find(key) != nullptr;
}

// Without write_out the change stays in memory, so a caller can make several and save once with
// the last. The result of the save is not passed on.
void Config_store::set_string_for_key(const std::string& key, const std::string& value, bool write_out) {
	root->set_at(key, value);
	if (write_out) {
		write_back();
	}
}

void Config_store::set_string_value(const char* key, const std::string& value, bool write_out) {
	set_string_for_key(key, value, write_out);
}

void Config_store::set_string(const char* key, const char* value, bool write_out) {
	set_string_for_key(key, value, write_out);
}

void Config_store::set_int_for_key(const std::string& key, int32_t value, bool write_out) {
	set_string_for_key(key, std::to_string(value), write_out);
}

void Config_store::set_int(const char* key, int32_t value, bool write_out) {
	set_int_for_key(key, value, write_out);
}

void Config_store::remove_key(const std::string& key, bool write_out) {
	// Keys below this one survive. If there are none, the element goes, along with any parents
	// left empty below the root.
	root->remove(key, true);
	if (write_out) {
		write_back();
	}
}

std::vector<std::string> Config_store::list_child_keys(const std::string& key, bool full_path) const {
	std::vector<std::string> keys;
	// An unknown key gives an empty list, the same as a key without children.
	if (const Config_node* node = root->find(key)) {
		node->list_child_keys(key, keys, full_path);
	}
	return keys;
}

std::vector<std::string> Config_store::list_child_keys_cstr(const char* key, bool full_path) const {
	return list_child_keys(key, full_path);
}

void Config_store::get_subkey_values(const std::string& key,
                                     std::vector<std::pair<std::string, std::string>>& out) const {
	// Pairs are added to whatever out already holds. Unlike find, this search compares the key's
	// first element with the root's name.
	root->collect_values(out, key, std::string());
}
