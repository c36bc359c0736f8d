/*
 * Turns shortcut-bar entries into records and keeps the finished ones in two maps shared by the
 * whole program. The functors fill one record from an entry's '/'-separated fields;
 * set_shortcutbar_tables stores records as shared constants, and find hands out a share by id.
 */
#include "shapes/shapeinf/shortcutbar_info.h"

#include "shapes/shapeinf/text_fields.h"

#include <istream>

namespace {
Shortcutbar_icon_table icon_table;
Shortcutbar_action_table action_table;

// The entry has no more fields: its end, or the end of its line.
bool at_line_end(std::istream& in) {
	if (text_entry_ended(in)) {
		return true;
	}
	const int c = in.peek();
	return c == '\n' || c == '\r';
}

// The check comes first because a number read skips a line break as blank space: without it, a
// missing field would take its number from the next line.
int read_field(std::istream& in, int dflt) {
	return at_line_end(in) ? dflt : read_text_int(in, dflt);
}
} // namespace

std::shared_ptr<const Shortcutbar_icon_info> Shortcutbar_icon_info::find(int id) {
	const auto it = icon_table.find(id);
	return it == icon_table.end() ? nullptr : it->second;
}

std::shared_ptr<const Shortcutbar_action_entry> Shortcutbar_action_entry::find(int id) {
	const auto it = action_table.find(id);
	return it == action_table.end() || !it->second->present ? nullptr : it->second;
}

const Shortcutbar_icon_table& get_shortcutbar_icon_table() {
	return icon_table;
}

const Shortcutbar_action_table& get_shortcutbar_action_table() {
	return action_table;
}

void set_shortcutbar_tables(std::map<int, Shortcutbar_icon_info> icons,
                            std::map<int, Shortcutbar_action_entry> actions) {
	for (auto& [id, info] : icons) {
		// An id already in the table gets a new record; ids not among the new ones keep theirs.
		icon_table[id] = std::make_shared<const Shortcutbar_icon_info>(std::move(info));
	}
	for (auto& [id, entry] : actions) {
		action_table[id] = std::make_shared<const Shortcutbar_action_entry>(std::move(entry));
	}
}

void clear_shortcutbar_tables() {
	icon_table.clear();
	action_table.clear();
}

void Shortcutbar_icon_functor::operator()(std::istream& in, int, bool, int, Shortcutbar_icon_info& info) const {
	const int variant = read_field(in, 0);
	Shortcutbar_icon_variant v;
	v.file_code = read_field(in, 0);
	v.shape = read_field(in, 0);
	v.frame = read_field(in, 0);
	v.active_frame = read_field(in, -1);
	v.tracks_item = read_field(in, 0) != 0;
	v.fallback_file_code = read_field(in, -1);
	v.fallback_shape = read_field(in, 0);
	v.fallback_frame = read_field(in, 0);
	v.extra = read_field(in, -1);
	v.present = true;
	// Any other variant number lands in slot 0, so the index stays inside the array. The entry
	// 1/2/30/4 fills slot 1 with file 2, shape 30, frame 4 and defaults for the rest.
	info.variants[variant == 1 || variant == 2 ? static_cast<size_t>(variant) : 0] = v;
}

void Shortcutbar_action_functor::operator()(std::istream& in, int, bool, int, Shortcutbar_action_entry& entry) const {
	entry.action = read_text_field(in);
	entry.needs_cheats = read_field(in, 0) != 0;
	if (!at_line_end(in)) {
		entry.alt_action = read_text_field(in);
		entry.alt_needs_cheats = read_field(in, 0) != 0;
	}
	entry.present = true;
}
