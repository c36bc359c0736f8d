/*
 * Loads the numbered interface fonts and decides which font setting the files can support. The
 * setting is checked by opening the patch archive it calls for, while load_fonts builds one Font
 * per entry number and replaces the whole set. Fonts are shared, so a caller may keep one across a
 * reload.
 */
#include "shapes/fonts_vga_file.h"

#include "conf/config_store.h"
#include "files/exceptions.h"
#include "files/flex.h"
#include "files/path_aliases.h"
#include "files/u7file.h"
#include "files/utils.h"
#include "shapes/font.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>

namespace {
constexpr int builtin_hor_leads[10] = {-2, -1, 0, -1, 0, 0, -1, -2, -1, -1};
constexpr int builtin_ver_leads[10] = {};

size_t flex_entries(const File_spec& spec) {
	// The index is the file's own: for a font set inside the engine archive
	// this counts the engine archive's entries.
	U7DataFile<Flex> archive(File_spec(spec.name, -1));
	return archive.entry_count();
}

// False when the file is there but cannot be read as a font archive; each
// such file is named once.
bool patch_fonts_readable(const char* name) {
	if (!file_exists(name)) {
		return true;
	}
	try {
		// Opened only to see whether that throws; the archive is closed again on return.
		const U7DataFile<Flex> archive(File_spec(name, -1));
		return true;
	} catch (const file_exception& e) {
		static std::set<std::string> named;
		// insert reports true only for a path not yet in the set, which limits the message to once
		// per expanded path.
		if (named.insert(Path_aliases::expand_path(name)).second) {
			std::cerr << e.what() << ": the game's static fonts are used instead." << std::endl;
		}
		return false;
	}
}
} // namespace

std::string font_setting_in_use() {
	std::string value = "original";
	if (config != nullptr) {
		config->get_string("config/gameplay/fonts", value, "original");
	}
	std::transform(value.begin(), value.end(), value.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	if (value == "disabled") {
		return value;
	}
	const char* patch = value == "serif" ? "<PATCH>/fonts_serif.vga" : "<PATCH>/fonts_original.vga";
	return patch_fonts_readable(patch) ? value : "disabled";
}

Fonts_vga_file::~Fonts_vga_file() = default;

void Fonts_vga_file::load_fonts(const File_spec& spec, const File_spec& patch_spec, const int* ver_leads, int count) {
	// The larger count is used so that fonts found only in the patch are loaded too: 10 entries
	// and 12 give fonts 0 to 11, the last two with leads of 0 unless ver_leads reaches them.
	const size_t n = std::max(flex_entries(spec), flex_entries(patch_spec));
	fonts.resize(n);
	for (size_t i = 0; i < n; ++i) {
		const int hor_lead = i < 10 ? builtin_hor_leads[i] : 0;
		int ver_lead = i < 10 ? builtin_ver_leads[i] : 0;
		// Compared as signed numbers, so a negative count overrides nothing.
		if (ver_leads != nullptr && static_cast<int64_t>(i) < count) {
			ver_lead = ver_leads[i];
		}
		fonts[i] = std::make_shared<Font>(spec, patch_spec, static_cast<int>(i), hor_lead, ver_lead);
	}
	if (!fonts.empty() && fonts[0] != nullptr) {
		fonts[0]->add_builtin_glyphs();
	}
}

std::shared_ptr<Font> Fonts_vga_file::get_font(int n) const {
	if (n < 0 || static_cast<size_t>(n) >= fonts.size()) {
		return {};
	}
	return fonts[static_cast<size_t>(n)];
}
