#include "files/program_folders.h"

#include "conf/config_node.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "platform/home_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {
const char* const product_folder_name = "Lanterfel";
const char* const old_folder_name = "Orvan";
const char* const old_config_name = "orvan.cfg";

bool home_known = false;
std::string home_directory;

bool home_alias_is_working_folder() {
	return Path_aliases::is_defined("<HOME>") && Path_aliases::expand_path("<HOME>") == ".";
}

bool ends_a_path_at(const std::string& text, std::size_t pos) {
	if (pos >= text.size()) {
		return true;
	}
	const char c = text[pos];
	return c == '/' || c == '\\' || c == '<' || static_cast<unsigned char>(c) <= 32;
}

bool starts_a_path_at(const std::string& text, std::size_t pos) {
	if (pos == 0) {
		return true;
	}
	const char c = text[pos - 1];
	return c == '>' || static_cast<unsigned char>(c) <= 32;
}

// Replaces the old folder only where a value's path begins with it as whole
// components: "/x/Orvan" turns "/x/Orvan/saves" over but leaves "/x/Orvan2"
// and "/backup/x/Orvan" alone. Both paths are matched and written as the
// file writes its values, so a "&" in a folder name cannot break the file.
std::string replace_path_prefix(const std::string& text, const std::string& old_path, const std::string& new_path) {
	const std::string from = xml_escape(old_path);
	const std::string to = xml_escape(new_path);
	if (from.empty()) {
		return text;
	}
	std::string out;
	std::size_t done = 0;
	for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
		if (at < done || !starts_a_path_at(text, at) || !ends_a_path_at(text, at + from.size())) {
			continue;
		}
		out.append(text, done, at - done);
		out += to;
		done = at + from.size();
	}
	out.append(text, done, std::string::npos);
	return out;
}

std::string forward_slashes(std::string path) {
	for (char& c : path) {
		if (c == '\\') {
			c = '/';
		}
	}
	return path;
}

// Builds the copy under a temporary name and renames it into place only when
// complete, so an interrupted move is started over on the next run.
void move_old_settings(const fs::path& product) {
	const fs::path old_folder = product.parent_path() / old_folder_name;
	const fs::path old_config = old_folder / old_config_name;
	std::error_code ec;
	const bool old_is_folder = fs::is_directory(old_folder, ec);
	const bool old_config_is_file = fs::is_regular_file(old_config, ec);
	if (!old_is_folder && !old_config_is_file) {
		return;
	}
	fs::path temporary = product;
	temporary += ".copying";
	fs::remove_all(temporary, ec);

	if (old_is_folder) {
		fs::copy(old_folder, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
		if (ec) {
			std::cerr << "Couldn't copy Orvan's folder " << old_folder.string() << ": " << ec.message() << std::endl;
			fs::remove_all(temporary, ec);
			return;
		}
	} else {
		fs::create_directories(temporary, ec);
	}

	const fs::path source = old_config_is_file ? old_config : temporary / old_config_name;
	const fs::path converted = temporary / old_config_name;
	std::ifstream in(source, std::ios::binary);
	std::string text;
	if (in) {
		text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	// A configuration that cannot be read whole stays as it was copied.
	if (in && !in.bad()) {
		in.close();
		const std::string old_path = old_folder.string();
		const std::string new_path = product.string();
		text = replace_path_prefix(text, old_path, new_path);
		text = replace_path_prefix(text, forward_slashes(old_path), forward_slashes(new_path));
		std::ofstream out(converted, std::ios::binary | std::ios::trunc);
		out.write(text.data(), static_cast<std::streamsize>(text.size()));
		out.close();
		if (!out) {
			std::cerr << "Couldn't write " << converted.string() << std::endl;
			fs::remove_all(temporary, ec);
			return;
		}
	}

	fs::rename(temporary, product, ec);
	if (ec) {
		std::cerr << "Couldn't finish copying Orvan's folder: " << ec.message() << std::endl;
		fs::remove_all(temporary, ec);
		return;
	}
	std::cout << "Copied Orvan's settings and saves to " << product.string() << std::endl;
}
} // namespace

std::string get_home_directory() {
	if (home_known) {
		return home_directory;
	}
	// Built whole and moved in: GCC 12 takes a literal assigned to a string
	// it cannot see the size of for an overlapping copy (-Wrestrict).
	std::string home;
	if (!home_alias_is_working_folder()) {
		home = platform::local_app_data_folder();
		if (!home.empty()) {
			home += '/';
			home += product_folder_name;
		}
	}
	if (home.empty()) {
		home.push_back('.');
	}
	home_directory = std::move(home);
	home_known = true;
	return home_directory;
}

void setup_home_directories() {
	const std::string home = get_home_directory();
	const std::string config_folder = home;
	const std::string save_folder = home;
	if (!home_alias_is_working_folder()) {
		Path_aliases::set_alias("<HOME>", home);
	}
	if (home != ".") {
		std::error_code ec;
		if (!fs::exists(fs::status(home, ec))) {
			move_old_settings(fs::path(home));
		}
	}
	Path_aliases::set_alias("<CONFIG>", config_folder);
	Path_aliases::set_alias("<SAVEHOME>", save_folder);
	Path_aliases::set_alias("<GAMEHOME>", ".");
	// They usually exist already; a failure shows later, when a file is written.
	make_directory("<HOME>", 0755, false);
	make_directory("<CONFIG>", 0755, false);
	make_directory("<SAVEHOME>", 0755, false);
}

void find_data_directory(const std::string& configured_path, const char* program_path) {
	auto holds_data = [](const std::string& folder) {
		Path_aliases::set_alias("<DATA>", folder);
		return file_exists("<DATA>/orvan.flx");
	};
	if (holds_data(configured_path)) {
		return;
	}
	if (configured_path != "data" && holds_data("data")) {
		return;
	}
	const std::string program = program_path != nullptr ? program_path : "";
	std::size_t sep = program.rfind('/');
	if (sep == std::string::npos) {
		sep = program.rfind('\\');
	}
	if (holds_data(sep == std::string::npos ? std::string("data") : program.substr(0, sep + 1) + "data")) {
		return;
	}
	if (!Path_aliases::is_defined("<BUNDLE>")) {
		std::cerr << "Could not find 'orvan.flx' anywhere." << std::endl
		          << "Please make sure Orvan is correctly installed," << std::endl
		          << "and the Orvan data path is specified in the configuration file." << std::endl
		          << "(See the README file for more information)" << std::endl;
		std::exit(-1);
	}
	Path_aliases::set_alias("<DATA>", configured_path);
}
