#include "conf/config_store.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "platform/error_text.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <ostream>
#include <system_error>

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
		magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
	}
	if (negative) {
		return static_cast<int32_t>(-magnitude);
	}
	return static_cast<int32_t>(std::min(magnitude, limit - 1));
}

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

void report_write_failure(const std::string& detail) {
	std::cerr << "Failed to write configuration file: " << detail << std::endl;
}

// The file a write-back really replaces: a settings file kept as a link
// elsewhere stays a link, and its target gets the new text.
std::filesystem::path write_target(const std::string& expanded) {
	std::filesystem::path target(expanded);
	std::error_code ec;
	if (std::filesystem::is_symlink(target, ec)) {
		const auto resolved = std::filesystem::weakly_canonical(target, ec);
		if (!ec) {
			return resolved;
		}
	}
	return target;
}
} // namespace

Config_store::Config_store(std::string root_name)
    : root(std::make_unique<Config_node>(root_name)), root_name(std::move(root_name)) {}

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
	root->name.clear();
	return root->parse(text, pos);
}

bool Config_store::refuse_file(const std::string& why) {
	bound_to_file = false;
	std::cerr << "Configuration file '" << filename << "' " << why << "; settings will not be saved to it" << std::endl;
	return false;
}

bool Config_store::read_config_file(const std::string& file_name, const std::string& new_root_name) {
	if (is_explicit_path(Path_aliases::expand_path(file_name))) {
		return read_file(file_name, new_root_name);
	}
	const std::string new_name = "<CONFIG>/" + file_name;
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
				std::cerr << "File copy FAILED. Old settings will be lost" << std::endl;
			}
		}
	}
	return read_file(new_name, new_root_name);
}

bool Config_store::read_file(const std::string& file_name, const std::string& new_root_name) {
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
	try {
		open_istream(in, file_name, true);
	} catch (const file_exception&) {
		in.reset();
	}
	if (!in || !in->good()) {
		if (type == std::filesystem::file_type::regular) {
			return refuse_file("cannot be read (" + platform::system_error_text(errno) + ")");
		}
		return false;
	}

	std::string text;
	std::string line;
	while (std::getline(*in, line)) {
		text += line;
		text += '\n';
	}
	if (in->bad()) {
		parse_text(text);
		return refuse_file("could not be read to its end");
	}
	// Blank lines alone hold no settings to lose: treated as an empty file.
	if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
		return false;
	}
	if (!parse_text(text)) {
		return refuse_file("could not be read as settings");
	}
	return true;
}

void Config_store::write_back() {
	if (!bound_to_file) {
		return;
	}
	// The new text goes to a file beside the old one and replaces it only
	// once it is complete, so a failed or interrupted write keeps the old one.
	const std::filesystem::path target = write_target(Path_aliases::expand_path(filename));
	std::filesystem::path temporary = target;
	temporary += ".new";

	std::unique_ptr<std::ostream> out;
	try {
		out = ostream_factory(temporary.c_str(), std::ios::out | std::ios::trunc);
	} catch (const std::exception& e) {
		report_write_failure(e.what());
		return;
	}
	if (!out || !out->good()) {
		report_write_failure(platform::system_error_text(errno));
		return;
	}
	*out << root->dump(0) << '\n';
	out->flush();
	bool written = out->good();
	if (auto* file = dynamic_cast<std::ofstream*>(out.get())) {
		file->close();
		written = written && !file->fail();
	}
	const int write_errno = errno;
	out.reset();
	std::error_code ec;
	if (!written) {
		report_write_failure(platform::system_error_text(write_errno));
		std::filesystem::remove(temporary, ec);
		return;
	}
	const auto old_status = std::filesystem::status(target, ec);
	if (std::filesystem::exists(old_status)) {
		std::filesystem::permissions(temporary, old_status.permissions(), ec);
	}
	std::filesystem::rename(temporary, target, ec);
	if (ec) {
		report_write_failure(ec.message());
		std::filesystem::remove(temporary, ec);
	}
}

void Config_store::get_string(const std::string& key, std::string& out, const std::string& default_value) const {
	const Config_node* node = root->find(key);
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

bool Config_store::has_key(const std::string& key) const {
	return root->find(key) != nullptr;
}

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
	root->remove(key, true);
	if (write_out) {
		write_back();
	}
}

std::vector<std::string> Config_store::list_child_keys(const std::string& key, bool full_path) const {
	std::vector<std::string> keys;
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
	root->collect_values(out, key, std::string());
}
