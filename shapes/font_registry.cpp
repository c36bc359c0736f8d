/*
 * Keeps one table of fonts by name and hands out shared pointers, so removing or replacing a name
 * does not destroy a font somebody still holds. The table is created on first use.
 */
#include "shapes/font_registry.h"

#include "shapes/font.h"

#include <string>
#include <unordered_map>

namespace {
// Names are copied in, so a caller may pass a text it does not keep.
using Font_table = std::unordered_map<std::string, std::shared_ptr<Font>>;

Font_table& fonts() {
	static Font_table table = [] {
		Font_table t;
		t.max_load_factor(1.0f);
		return t;
	}();
	return table;
}
} // namespace

void Font_registry::add_font(const char* name, const File_spec& spec, const File_spec& patch_spec, int entry,
                             int hor_lead, int ver_lead) {
	// The old font leaves the table before the new one is read. A font that fails to load is still
	// registered, without glyphs.
	fonts().erase(name);
	fonts()[name] = std::make_shared<Font>(spec, patch_spec, entry, hor_lead, ver_lead);
}

void Font_registry::add_font_from_entry(const char* name, const File_spec& spec, int entry, int hor_lead,
                                        int ver_lead) {
	fonts().erase(name);
	fonts()[name] = std::make_shared<Font>(spec, entry, hor_lead, ver_lead);
}

std::shared_ptr<Font> Font_registry::get_font(const char* name) {
	// Looking up an unknown name also adds it to the table with an empty pointer.
	return fonts()[name];
}

void Font_registry::remove_font(const char* name) {
	fonts().erase(name);
}

void Font_registry::clear() {
	fonts().clear();
}

void Font_registry::reset() {
	Font_table empty;
	empty.max_load_factor(1.0f);
	// The old table, buckets included, is freed with the local one on return.
	fonts().swap(empty);
}
