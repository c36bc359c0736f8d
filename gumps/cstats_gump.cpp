/*
 * Shows the fighting figures of the whole party side by side, one column per member. The
 * constructor takes the party list once, picks the gump shape by its size and hangs three buttons
 * in each column. Painting goes over the same stored list but reads the figures afresh each time,
 * so the numbers follow the game while the columns stay as they were at opening.
 */
#include "gumps/cstats_gump.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/actor_buttons.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"

namespace {
constexpr int text_font = 2;
constexpr int check_x = 23;
constexpr int check_y = 83;
constexpr int number_offset = 13;
constexpr int hidden_offset = -6;
constexpr int combat_y = 29;
constexpr int health_y = 42;
constexpr int magic_y = 93;
constexpr int mana_y = 106;
} // namespace

CombatStats_gump::CombatStats_gump(int px, int py) : Gump(nullptr, px, py, game_shape("gumps/cstats/1")) {
	set_object_area(Rect{}, check_x, check_y, true);
	if (const Game_window* gwin = Game_window::get_instance()) {
		member_count = gwin->list_party_members(members.data(), true);
	}
	// The shapes for the party sizes follow one another: three members take the shape 2 after the
	// first. The count must be known before this.
	set_shape(game_shape("gumps/cstats/1") + member_count - 1, 0);
	for (int i = 0; i < member_count; ++i) {
		Actor* member = members[static_cast<size_t>(i)];
		// Column 2 starts at 97 + 29 * 2 = 155, so its halo button sits at x 168.
		const int c = first_column + column_step * i;
		add_elem(std::make_unique<Halo_button>(this, c + 13, 87, member));
		add_elem(std::make_unique<Combat_mode_button>(this, c + 14, 73, member));
		add_elem(std::make_unique<Face_button>(this, c, 15, member));
	}
}

void CombatStats_gump::paint() {
	Gump::paint();
	Game_window* gwin = Game_window::get_instance();
	const int x = get_x();
	const int y = get_y();
	const int right = first_column + number_offset;
	// Hidden figures give way to one message, drawn 6 pixels left of the column start instead of
	// 13 right of it: at 91 and not 110 in the first column.
	if (gwin != nullptr && gwin->stats_hidden()) {
		Shape_library* shapes = Shape_library::get_instance();
		if (shapes == nullptr) {
			return;
		}
		const char* hidden = Message_table::message_text(hidden_message);
		const int left = first_column + hidden_offset;
		for (int i = 0; i < member_count; ++i) {
			shapes->draw_font_text(text_font, hidden, x + left + column_step * i, y + combat_y);
			shapes->draw_font_text(text_font, hidden, x + left + column_step * i, y + health_y);
		}
		shapes->draw_font_text(text_font, hidden, x + left, y + magic_y);
		shapes->draw_font_text(text_font, hidden, x + left, y + mana_y);
		return;
	}
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return;
	}
	for (int i = 0; i < member_count; ++i) {
		const Actor* member = members[static_cast<size_t>(i)];
		if (member == nullptr) {
			continue;
		}
		const int nx = x + right + column_step * i;
		gumps->paint_num(member->effective_property(Actor::combat), nx, y + combat_y, number_font);
		gumps->paint_num(member->property_value(Actor::health), nx, y + health_y, number_font);
	}
	// The array starts out null, so a party that was never listed has no first member and gets no
	// magic or mana.
	if (const Actor* avatar = members[0]) {
		gumps->paint_num(avatar->property_value(Actor::magic), x + right, y + magic_y, number_font);
		gumps->paint_num(avatar->property_value(Actor::mana), x + right, y + mana_y, number_font);
	}
}
