#ifndef LNTF_SHAPES_SHAPEINF_SHORTCUTBAR_INFO_H
#define LNTF_SHAPES_SHAPEINF_SHORTCUTBAR_INFO_H

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

// The slot definitions of the shortcut bar and the controller's ring menu,
// from two sections of the gump_info data file, keyed by a definition id.

struct Shortcutbar_icon_variant {
	int32_t file_code = 0; // 1 shapes, 2 gumps, 3 paperdolls; else the shortcut-bar file
	int32_t shape = 0;
	int32_t frame = 0;
	int32_t active_frame = -1;       // shown while combat is on for TOGGLE_COMBAT; -1: none
	bool tracks_item = false;        // the slot stands for an item of the party's
	int32_t fallback_file_code = -1; // the icon when the item is missing; -1: none
	int32_t fallback_shape = 0;
	int32_t fallback_frame = 0;
	int32_t extra = -1;
	bool present = false; // an entry gave this variant
};

class Shortcutbar_icon_info {
public:
	// Variant 0 normally; 1 and 2 in the bar's other display situations.
	std::array<Shortcutbar_icon_variant, 3> variants{};

	// The record stays alive for whoever holds it, also past a clear.
	static std::shared_ptr<const Shortcutbar_icon_info> find(int id);
};

class Shortcutbar_action_entry {
public:
	std::string action; // "activate_item(n)", "activate_item" or a key action
	bool needs_cheats = false;
	std::string alt_action; // empty: the alternative activation runs action
	bool alt_needs_cheats = false;
	bool present = false;

	// Null unless an entry gave the id an action.
	static std::shared_ptr<const Shortcutbar_action_entry> find(int id);
};

using Shortcutbar_icon_table = std::map<int, std::shared_ptr<const Shortcutbar_icon_info>>;
using Shortcutbar_action_table = std::map<int, std::shared_ptr<const Shortcutbar_action_entry>>;

// In id order; the shortcut bar makes its slots from it.
const Shortcutbar_icon_table& get_shortcutbar_icon_table();
const Shortcutbar_action_table& get_shortcutbar_action_table();

// The gump_info read hands its two shortcut-bar sections' records over whole.
void set_shortcutbar_tables(std::map<int, Shortcutbar_icon_info> icons,
                            std::map<int, Shortcutbar_action_entry> actions);
void clear_shortcutbar_tables();

// The field readers of the two sections.
struct Shortcutbar_icon_functor {
	void operator()(std::istream& in, int version, bool patch, int game, Shortcutbar_icon_info& info) const;
};
struct Shortcutbar_action_functor {
	void operator()(std::istream& in, int version, bool patch, int game, Shortcutbar_action_entry& entry) const;
};

#endif
