#include "friend/companion_classes.h"

#include "actors/actor.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "input/corner_minimap.h"
#include "friend/format_message.h"
#include "input/ring_menu.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"

#include <filesystem>
#include <system_error>

Companion_class_options companion_class_options;
bool friendbar_layout_stored = false;

void read_class_options() {
	Companion_class_options o;
	if (config != nullptr) {
		const std::string root = "config/friend/class/";
		config->get_bool(root + "enabled", o.enabled, o.enabled);
		config->get_bool(root + "ai", o.ai, o.ai);
		config->get_string(root + "bar_position", o.bar_position, o.bar_position);
		config->get_bool(root + "show_ranges", o.show_ranges, o.show_ranges);
		config->get_bool(root + "auto_foe", o.auto_foe, o.auto_foe);
		config->get_bool(root + "class_items", o.class_items, o.class_items);
		config->get_bool(root + "shared_exp", o.shared_exp, o.shared_exp);
		config->get_string(root + "icon_style", o.icon_style, o.icon_style);
	}
	companion_class_options = o;
}

void load_friendbar() {
	if (is_friend_guest()) {
		return;
	}
	std::error_code ec;
	friendbar_layout_stored = std::filesystem::is_regular_file(Path_aliases::expand_path("<GAMEDAT>/friendbar.dat"), ec);
}

int companion_class_bonus(const Actor*, int) {
	return 0;
}

bool is_listed_companion(const Actor*) {
	return false;
}

int class_state_of_actor(const Actor*) {
	return 0;
}

void paint_portrait_marks(int, int, int) {}

Actor* find_guarding_companion(Actor*, Game_object*) {
	return nullptr;
}

void apply_class_combat_modifiers(Game_object*, Actor*, int&, int&) {}

void award_combat_experience(Actor* attacker, int experience) {
	if (attacker != nullptr && experience > 0) {
		attacker->set_property_value(Actor::exp, attacker->property_value(Actor::exp) + experience);
	}
}

void update_skill_bar() {}

std::optional<std::vector<Skill_bar_entry>> skill_bar_entries;

std::vector<Companion_class>& class_table() {
	static std::vector<Companion_class> table;
	return table;
}

int skill_icon_index(int skill) {
	int index = 0;
	for (const Companion_class& entry : class_table()) {
		for (const int listed : entry.skills) {
			if (listed == skill) {
				return index;
			}
			++index;
		}
	}
	return -1;
}

int selected_bar_slot = -1;
std::array<int, 3> avatar_bar_slots = {-1, -1, -1};

bool select_bar_slot(int slot) {
	if (!skill_bar_entries || slot < 0 || slot > 2 || slot >= static_cast<int>(skill_bar_entries->size())) {
		return false;
	}
	selected_bar_slot = slot;
	return true;
}

bool bar_entry_info(int slot, Bar_entry_info& info) {
	if (!skill_bar_entries || slot < 0 || slot >= static_cast<int>(skill_bar_entries->size())) {
		return false;
	}
	const Skill_bar_entry& entry = (*skill_bar_entries)[static_cast<size_t>(slot)];
	info.name = skill_name_text(entry.id);
	info.wait = entry.wait;
	info.hidden = entry.hidden;
	return true;
}

bool cast_spell_from_ring(Spellbook_object* book, int spell) {
	Game_window* gwin = Game_window::get_instance();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	return book != nullptr && avatar != nullptr && book->cast_spell(avatar, spell);
}

std::vector<Controller_ring_entry> avatar_bar_rows(int spell) {
	constexpr int slot_row_text = 5042;
	std::vector<Controller_ring_entry> rows;
	for (int i = 0; i < 3; ++i) {
		Controller_ring_entry row;
		row.label = format_message(message_id(slot_row_text),
		                           {std::to_string(i + 1), skill_name_text(avatar_bar_slots[static_cast<size_t>(i)])});
		row.kind = 2;
		row.action = [i, spell] { set_avatar_bar_slot(i, spell); };
		rows.push_back(std::move(row));
	}
	return rows;
}

void set_avatar_bar_slot(int slot, int skill) {
	if (is_friend_guest() || slot < 0 || slot > 2) {
		return;
	}
	avatar_bar_slots[static_cast<size_t>(slot)] = skill;
}

std::map<std::string, Skill_icon_shape>& skill_icon_shapes() {
	static std::map<std::string, Skill_icon_shape> shapes;
	return shapes;
}

int portrait_row_top() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_game_height() : 0;
}

std::string skill_name_text(int n) {
	constexpr int first_skill_text = 5120;
	return n < 0 ? std::string() : std::string(Message_table::message_text(static_cast<uint32_t>(first_skill_text + n)));
}

void close_skill_bar() {
	hide_corner_minimap();
}

void open_class_options() {}
