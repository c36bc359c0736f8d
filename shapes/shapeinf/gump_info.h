#ifndef LNTF_SHAPES_SHAPEINF_GUMP_INFO_H
#define LNTF_SHAPES_SHAPEINF_GUMP_INFO_H

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The engine's additions to the game's gump shapes, from the gump_info data
// file: a container gump's object area, checkmark and name, its snap zones,
// and the widgets of a data-driven container gump.

// A drop area of a gump: an object dropped inside goes to the snap point.
struct Snap_zone {
	std::string id;
	int32_t x = 0, y = 0, w = 0, h = 0;
	int32_t snap_x = 0, snap_y = 0;
	int32_t priority = 0; // overlapping zones: the higher one wins
	std::string type;     // a free tag for traces
};

struct Dynamic_button_info {
	int32_t shape = 0;
	int32_t x = 0, y = 0;
	int32_t frame = 0;
	int32_t pushed_frame = 0;
	int32_t sfx = 0;         // -1: none
	int32_t usecode = 0;     // the shape whose usecode runs; -1: none
	int32_t action = 0;      // 1 close, 2 toggle
	int32_t global_flag = 0; // shown only while set; -1: always
	int32_t extra = 0;
};

struct Dynamic_text_info {
	int32_t field_id = 0;
	int32_t x = 0, y = 0;
	int32_t font = 0;
	int32_t halign = 0; // 0 left, 1 right, 2 centred
	int32_t valign = 0; // 0 top, 1 bottom, 2 centred
};

struct Dynamic_shape_info {
	int32_t field_id = 0;
	int32_t x = 0, y = 0;
	int32_t shape = 0;
	int32_t frame = 0;
	int32_t file_kind = 0; // 1: the gumps file; else the shapes file
};

struct Dynamic_slider_info {
	int32_t field_id = 0;
	int32_t x = 0, y = 0;
	int32_t dec_shape = 0, inc_shape = 0, knob_shape = 0;
	int32_t min = 0, max = 0, step = 0, value = 0;
	int32_t length = 0;      // negative: 60
	int32_t usecode = 0;     // -1: none
	int32_t orientation = 0; // 0 vertical
};

class Gump_info {
public:
	bool area_from_patch = false;
	bool checkmark_from_patch = false;
	bool special_from_patch = false;
	// A patch entry started the list, so the static list is gone.
	bool snap_zones_patched = false;
	bool buttons_patched = false;
	bool texts_patched = false;
	bool shapes_patched = false;
	bool sliders_patched = false;
	bool name_from_patch = false;
	std::array<int32_t, 4> object_area{}; // x, y, w, h
	int32_t debug_flags = 0;              // trace bits of the dynamic container gump
	int32_t checkmark_x = 0;
	int32_t checkmark_y = 0;
	int32_t checkmark_shape = 0;
	bool has_area = false;
	bool has_checkmark = false;
	bool used_as_checkmark = false;
	bool is_special = false;
	std::vector<Snap_zone> snap_zones;
	std::vector<Dynamic_button_info> dynamic_buttons;
	std::vector<Dynamic_text_info> dynamic_texts;
	std::vector<Dynamic_shape_info> dynamic_shapes;
	std::vector<Dynamic_slider_info> dynamic_sliders;
	std::string name;

	// A data-driven container gump: an object area and some widget or zone.
	bool is_dynamic() const {
		return has_area && (!snap_zones.empty() || !dynamic_buttons.empty() || !dynamic_texts.empty() ||
		                    !dynamic_shapes.empty() || !dynamic_sliders.empty());
	}

	// The record stays alive for whoever holds it, also past clear_tables and
	// a reload, which make new records.
	static std::shared_ptr<const Gump_info> find(int gump_shape);
	static Gump_info& get_or_create(int gump_shape);
	// Empties the gump table and both shortcut-bar tables, so that the next
	// read fills them again.
	static void clear_tables();
	static bool tables_loaded();
};

// Reads the gump_info data file into the gump table and the shortcut-bar
// tables, unless they are loaded already. Black Gate's static text is entry
// 16 of its engine archive, every other engine-archive game's entry 20.
void read_gump_info_text(bool editing, int game);

#endif
