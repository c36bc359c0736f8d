/*
 * Parses the sections of the gump_info data into local maps, then publishes the gumps as shared
 * records keyed by shape. Each gump section has a functor that fills its own part of a Gump_info,
 * so several sections can build up one record. Loading happens once and is repeated only after
 * clear_tables drops the loaded flag. Lookups share ownership of a record, which lets it outlive
 * the table.
 */
#include "shapes/shapeinf/gump_info.h"

#include "shapes/shapeinf/data_files.h"
#include "shapes/shapeinf/data_readers.h"
#include "shapes/shapeinf/shortcutbar_info.h"
#include "shapes/shapeinf/text_fields.h"

#include <iostream>
#include <istream>
#include <iterator>

namespace {
std::map<int, std::shared_ptr<Gump_info>> gump_table;
bool gump_tables_loaded = false;

// Takes all that is left of the entry, inner spaces included, and trims spaces and line ends from
// the end only. An entry that has already ended gives an empty string.
std::string rest_of_line(std::istream& in) {
	std::string text;
	if (!text_entry_ended(in)) {
		text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
		text.pop_back();
	}
	return text;
}

// The first patch entry of a gump for a list replaces the static list.
template <class T> void start_list(std::vector<T>& list, bool& patched, bool patch) {
	// The flag stays set after the first clearing, so later patch entries append: static A, B
	// followed by patch C, D leaves C, D. This relies on the static entries being read before the
	// patch ones.
	if (patch && !patched) {
		list.clear();
		patched = true;
	}
}

struct Container_area_functor {
	void operator()(std::istream& in, int, bool patch, int, Gump_info& info) const {
		for (int32_t& v : info.object_area) {
			v = read_text_int(in, 0);
		}
		// The fifth field is optional. Without it debug_flags keeps its earlier value, so a patch
		// entry that gives just the four area numbers leaves a static entry's flags in place.
		if (!text_entry_ended(in) && in.peek() != '\n' && in.peek() != '\r') {
			info.debug_flags = read_text_int(in, 63);
		}
		info.has_area = true;
		if (patch) {
			info.area_from_patch = true;
		}
	}
};

struct Checkmark_pos_functor {
	void operator()(std::istream& in, int, bool patch, int, Gump_info& info) const {
		info.checkmark_x = read_text_int(in, 0);
		info.checkmark_y = read_text_int(in, 0);
		info.checkmark_shape = read_text_int(in, 0);
		info.has_checkmark = true;
		if (patch) {
			info.checkmark_from_patch = true;
		}
	}
};

// The entry's presence alone sets the flag. No field is read, so a patch can add the mark but not
// take it away.
struct Special_functor {
	void operator()(std::istream&, int, bool patch, int, Gump_info& info) const {
		info.is_special = true;
		if (patch) {
			info.special_from_patch = true;
		}
	}
};

struct Snap_zones_functor {
	void operator()(std::istream& in, int, bool patch, int, Gump_info& info) const {
		Snap_zone zone;
		zone.id = read_text_field(in);
		for (int32_t* v : {&zone.x, &zone.y, &zone.w, &zone.h, &zone.snap_x, &zone.snap_y, &zone.priority}) {
			*v = read_text_int(in, 0);
		}
		// The type runs to the end of the entry and may hold spaces, so it has to be read after
		// all the numbers.
		zone.type = rest_of_line(in);
		std::cerr << "[SnapZone] Parsed: id='" << zone.id << "' zone=(" << zone.x << "," << zone.y << "," << zone.w
		          << "," << zone.h << ")"
		          << " snap=(" << zone.snap_x << "," << zone.snap_y << ")"
		          << " priority=" << zone.priority << " type='" << zone.type << "'" << std::endl;
		// Runs before the size check, so a patch zone of zero width still empties the static list
		// although the zone itself is not added.
		start_list(info.snap_zones, info.snap_zones_patched, patch);
		if (zone.w < 1 || zone.h < 1) {
			std::cerr << "[SnapZone] REJECTED - invalid dimensions" << std::endl;
			return;
		}
		info.snap_zones.push_back(std::move(zone));
		std::cerr << "[SnapZone] Added to gump" << std::endl;
	}
};

// A widget of a list section: its fields in order, each 0 when missing.
template <class R, auto list, auto patched, auto... fields> struct Widget_list_functor {
	// The fold over the comma operator reads strictly left to right, so the order of the member
	// pointers in the aliases below is the field order of the file. Reordering them changes the
	// format.
	void operator()(std::istream& in, int, bool patch, int, Gump_info& info) const {
		R rec;
		((rec.*fields = read_text_int(in, 0)), ...);
		start_list(info.*list, info.*patched, patch);
		(info.*list).push_back(rec);
	}
};

using B = Dynamic_button_info;
using Dynamic_buttons_functor =
    Widget_list_functor<B, &Gump_info::dynamic_buttons, &Gump_info::buttons_patched, &B::shape, &B::x, &B::y, &B::frame,
                        &B::pushed_frame, &B::sfx, &B::usecode, &B::action, &B::global_flag, &B::extra>;
using T = Dynamic_text_info;
using Dynamic_texts_functor = Widget_list_functor<T, &Gump_info::dynamic_texts, &Gump_info::texts_patched, &T::field_id,
                                                  &T::x, &T::y, &T::font, &T::halign, &T::valign>;
using S = Dynamic_shape_info;
using Dynamic_shapes_functor = Widget_list_functor<S, &Gump_info::dynamic_shapes, &Gump_info::shapes_patched,
                                                   &S::field_id, &S::x, &S::y, &S::shape, &S::frame, &S::file_kind>;
using L = Dynamic_slider_info;
using Dynamic_sliders_functor =
    Widget_list_functor<L, &Gump_info::dynamic_sliders, &Gump_info::sliders_patched, &L::field_id, &L::x, &L::y,
                        &L::dec_shape, &L::inc_shape, &L::knob_shape, &L::min, &L::max, &L::step, &L::value, &L::length,
                        &L::usecode, &L::orientation>;

struct Gump_name_functor {
	void operator()(std::istream& in, int, bool patch, int, Gump_info& info) const {
		info.name = rest_of_line(in);
		if (patch) {
			info.name_from_patch = true;
		}
	}
};

template <class Info, class Reader>
using Gump_reader = Functor_multidata_reader<Info, Reader, Null_functor, ID_reader_functor>;
} // namespace

std::shared_ptr<const Gump_info> Gump_info::find(int gump_shape) {
	const auto it = gump_table.find(gump_shape);
	return it == gump_table.end() ? nullptr : it->second;
}

// A new shape first gets an empty pointer from operator[], which is filled here. The reference
// leads to the same record that find shares out, so changes made through it are seen by all its
// holders.
Gump_info& Gump_info::get_or_create(int gump_shape) {
	std::shared_ptr<Gump_info>& slot = gump_table[gump_shape];
	if (!slot) {
		slot = std::make_shared<Gump_info>();
	}
	return *slot;
}

// Dropping the table releases only its own share of each record. The flag must fall too, or the
// next read would return at once and leave the tables empty.
void Gump_info::clear_tables() {
	gump_table.clear();
	clear_shortcutbar_tables();
	gump_tables_loaded = false;
}

bool Gump_info::tables_loaded() {
	return gump_tables_loaded;
}

void read_gump_info_text(bool editing, int game) {
	if (gump_tables_loaded) {
		return;
	}
	// Read into tables of their own and handed over whole, so that records
	// already handed out are never changed under their holders.
	std::map<int, Gump_info> gumps;
	std::map<int, Shortcutbar_icon_info> icons;
	std::map<int, Shortcutbar_action_entry> actions;
	Data_readers readers;
	// The readers keep references to these maps, so the maps must outlive the reading and be moved
	// from only afterwards.
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Container_area_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Checkmark_pos_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Special_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Snap_zones_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Dynamic_buttons_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Dynamic_texts_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Dynamic_shapes_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Dynamic_sliders_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Gump_info, Gump_name_functor>>(gumps));
	readers.push_back(std::make_unique<Gump_reader<Shortcutbar_icon_info, Shortcutbar_icon_functor>>(icons));
	readers.push_back(std::make_unique<Gump_reader<Shortcutbar_action_entry, Shortcutbar_action_functor>>(actions));
	// The names stand in the same order as the readers pushed above. Keep the two lists in step
	// when adding a section.
	const Data_sections sections{"container_area",  "checkmark_pos",    "special",           "snap_zones",
	                             "dynamic_buttons", "dynamic_texts",    "dynamic_shapes",    "dynamic_sliders",
	                             "gump_name",       "shortcutbar_icon", "shortcutbar_action"};
	read_text_data_file("gump_info", readers, sections, editing, game, game == 1 ? 16 : 20);
	// Waits until all entries are read, so that the final checkmark shape counts and not one a
	// patch has replaced. operator[] may add a record for a shape with no entry of its own, which
	// is harmless here because inserting into a std::map leaves its iterators valid.
	for (auto& [shape, info] : gumps) {
		if (info.has_checkmark && info.checkmark_shape > 0) {
			gumps[info.checkmark_shape].used_as_checkmark = true;
		}
	}
	// Puts a new pointer in the slot instead of assigning through the old one, which would alter a
	// record somebody still holds.
	for (auto& [shape, info] : gumps) {
		gump_table[shape] = std::make_shared<Gump_info>(std::move(info));
	}
	set_shortcutbar_tables(std::move(icons), std::move(actions));
	gump_tables_loaded = true;
}
