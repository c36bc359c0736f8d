/*
 * Keeps a process-wide table that maps names in angle brackets to path prefixes, and turns paths
 * written with them into real ones. expand_path reads the current table at each call, so a changed
 * alias affects later expansions at once. A second table holds the one snapshot that save_current
 * and restore_saved copy. The map functions at the end work on unexpanded paths.
 */
#include "files/path_aliases.h"

#include "files/utils.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <stdexcept>

namespace {
using Alias_table = std::map<std::string, std::string, std::less<>>;

Alias_table& current_table() {
	static Alias_table table;
	return table;
}

Alias_table& saved_table() {
	static Alias_table table;
	return table;
}

constexpr int max_replacements = 9;
} // namespace

namespace Path_aliases {
void set_alias(const std::string& name, const std::string& value) {
	if (value.empty()) {
		remove_alias(name);
		return;
	}
	// Catches only a value that names its own alias; a cycle through two or more aliases comes to
	// light in expand_path, by its limit on replacements.
	if (value.find(name) != std::string::npos) {
		std::cerr << "Error: system path '" << name << "' is being defined in terms of itself: '" << value << "'."
		          << std::endl;
		std::exit(1);
	}
	std::string stored = value;
	if (stored.back() == '/' || stored.back() == '\\') {
		stored.pop_back();
	}
	current_table()[name] = std::move(stored);
}

void remove_alias(const std::string& name) {
	current_table().erase(name);
}

bool is_defined(const std::string& name) {
	return current_table().count(name) != 0;
}

void clone_alias(const std::string& name, const std::string& source) {
	auto& table = current_table();
	const auto it = table.find(source);
	if (it == table.end()) {
		table.erase(name);
		return;
	}
	std::string value = it->second;
	table[name] = std::move(value);
}

std::string expand_path(std::string_view path) {
	return expand_path(path, directory_separator);
}

std::string expand_path(std::string_view path, char separator) {
	const auto& table = current_table();
	std::string text(path);
	int replacements = 0;
	while (!text.empty() && text.front() == '<') {
		const auto close = text.find('>');
		if (close == std::string::npos) {
			break;
		}
		// Tested before the lookup, so after nine replacements a further bracketed prefix ends the
		// program even when it is not a defined alias.
		if (replacements == max_replacements) {
			std::cerr << "Could not convert path '" << path
			          << "' into a filesystem path, due to mutually recursive system paths." << std::endl;
			std::cerr << "Expansion resulted in '" << text << "'." << std::endl;
			std::exit(1);
		}
		const auto it = table.find(std::string_view(text).substr(0, close + 1));
		if (it == table.end()) {
			break;
		}
		// Only the front changes, and the result is looked at again: with <STATIC> as
		// "<GAME>/static", "<STATIC>/u7map" becomes "<GAME>/static/u7map", and then <GAME> is
		// looked up.
		text = it->second + text.substr(close + 1);
		++replacements;
	}
	for (char& c : text) {
		if (c == '/') {
			c = separator;
		}
	}
	// "data/" becomes "data/.", which names the folder itself without ending in a separator.
	if (!text.empty() && text.back() == separator) {
		text += '.';
	}
	return text;
}

void save_current() {
	saved_table() = current_table();
}

void restore_saved() {
	current_table() = saved_table();
}
} // namespace Path_aliases

std::string insert_map_directory(std::string_view path, int map) {
	const auto sep = path.rfind('/');
	if (sep == std::string_view::npos) {
		throw std::logic_error("files/utils: assertion failed: sep != nullptr");
	}
	char folder[16];
	// Map 1 turns "<STATIC>/u7map" into "<STATIC>/map01/u7map".
	std::snprintf(folder, sizeof folder, "/map%02x", static_cast<unsigned>(map));
	std::string out(path.substr(0, sep));
	out += folder;
	out += path.substr(sep);
	return out;
}

std::string mapped_file_path(std::string_view path, int map) {
	return map == 0 ? std::string(path) : insert_map_directory(path, map);
}

int find_existing_map(int start, int count) {
	for (int i = 0; i < count; ++i) {
		const int map = start + i;
		// The trailing '/' is the one the map folder goes before: map 2 gives "<STATIC>/map02/",
		// while map 0 tests "<STATIC>/" itself.
		const std::string static_folder = mapped_file_path("<STATIC>/", map);
		const std::string patch_folder = mapped_file_path("<PATCH>/", map);
		if (file_exists(static_folder.c_str()) || file_exists(patch_folder.c_str())) {
			return map;
		}
	}
	return -1;
}
