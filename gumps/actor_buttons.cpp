/*
 * Buttons that act at once on a click: some open a gump through the game window's handler, the
 * others change combat, the halo or the attack mode and then show the new state. Each activate()
 * turns down buttons other than 1 before it does anything, and reports true for button 1 even when
 * there is no window, handler or actor to act on. The pushed look or the frame is read from the
 * game or the actor in the constructor, so a clone starts with the present state and not with a
 * copy of the old button's look.
 */
#include "gumps/actor_buttons.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gamemenu_gump.h"
#include "gumps/gump_handler.h"

#include <memory>

namespace {
Gump_handler* handler() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_gump_handler() : nullptr;
}

bool in_combat() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->in_combat();
}

void repaint(Gump_Base* parent) {
	if (parent != nullptr) {
		parent->paint();
	}
}
} // namespace

Heart_button::Heart_button(Gump_Base* parent, int px, int py) : Gump_button(parent, game_shape("gumps/heart"), px, py) {}

Gump_widget* Heart_button::clone(Gump_Base* new_parent) {
	return new Heart_button(new_parent, get_x(), get_y());
}

bool Heart_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	// The gump is opened for the object whose gump holds this button; a button without a parent
	// passes null instead.
	if (Gump_handler* gumps = handler()) {
		gumps->add_object_gump(get_parent() != nullptr ? get_parent()->get_container() : nullptr,
		                       game_shape("gumps/statsdisplay"), false);
	}
	return true;
}

Disk_button::Disk_button(Gump_Base* parent, int px, int py) : Gump_button(parent, game_shape("gumps/disk"), px, py) {}

Gump_widget* Disk_button::clone(Gump_Base* new_parent) {
	return new Disk_button(new_parent, get_x(), get_y());
}

bool Disk_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	// The menu is owned here and not by the handler: it lives through the modal call and is freed
	// when this function returns.
	auto menu = std::make_unique<Gamemenu_gump>();
	if (Gump_handler* gumps = handler()) {
		gumps->do_modal_gump(menu.get(), 0, nullptr);
	}
	return true;
}

Combat_button::Combat_button(Gump_Base* parent, int px, int py)
    : Gump_button(parent, game_shape("gumps/combat"), px, py) {
	set_pushed(in_combat());
}

Gump_widget* Combat_button::clone(Gump_Base* new_parent) {
	return new Combat_button(new_parent, get_x(), get_y());
}

bool Combat_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->toggle_combat();
	}
	// Read back from the game instead of flipped, so the look stays right even if toggle_combat()
	// left the state as it was.
	set_pushed(in_combat());
	repaint(get_parent());
	return true;
}

void Combat_button::paint() {
	if (in_combat() != is_pushed()) {
		set_pushed(in_combat());
	}
	Gump_button::paint();
}

Halo_button::Halo_button(Gump_Base* parent, int px, int py, Actor* actor)
    : Gump_button(parent, game_shape("gumps/halo"), px, py), actor(actor) {
	set_pushed(actor != nullptr && actor->get_halo());
}

// The clone points to the same actor. The button does not own it, so the actor must outlive both.
Gump_widget* Halo_button::clone(Gump_Base* new_parent) {
	return new Halo_button(new_parent, get_x(), get_y(), actor);
}

bool Halo_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (actor == nullptr) {
		return true;
	}
	const bool on = !actor->get_halo();
	actor->set_halo(on);
	set_pushed(on);
	repaint(get_parent());
	// Switching on takes the halo from the other listed members; switching off changes this actor
	// alone. The array has nine entries, so the loop stops there even if the count is larger.
	if (on) {
		if (const Game_window* gwin = Game_window::get_instance()) {
			Actor* party[9] = {};
			const int count = gwin->list_party_members(party, true);
			for (int i = 0; i < count && i < 9; ++i) {
				if (party[i] != nullptr && party[i] != actor && party[i]->get_halo()) {
					party[i]->set_halo(false);
				}
			}
		}
	}
	return true;
}

Combat_mode_button::Combat_mode_button(Gump_Base* parent, int px, int py, Actor* actor)
    : Gump_button(parent, game_shape("gumps/combatmode"), px, py), actor(actor) {
	set_frame(actor != nullptr ? actor->get_attack_mode() : 0);
}

Gump_widget* Combat_mode_button::clone(Gump_Base* new_parent) {
	return new Combat_mode_button(new_parent, get_x(), get_y(), actor);
}

bool Combat_mode_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	// The frame number is the mode, and the step wraps: NPC 0 goes from 8 to 9 and then to 0,
	// while another actor goes from 8 straight to 0, since (8 + 1) % 9 is 0.
	const int modes = actor != nullptr && actor->get_npc_num() == 0 ? 10 : 9;
	const int mode = (get_framenum() + 1) % modes;
	// Marked dirty before and after the frame changes, because two frames may cover different
	// areas and the old one must be redrawn too.
	add_rect_dirty();
	set_frame(mode);
	if (actor != nullptr) {
		actor->set_attack_mode(mode, true);
	}
	add_rect_dirty();
	paint();
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
	return true;
}

Cstats_button::Cstats_button(Gump_Base* parent, int px, int py)
    : Gump_button(parent, game_shape("gumps/combat_stats"), px, py) {}

Gump_widget* Cstats_button::clone(Gump_Base* new_parent) {
	return new Cstats_button(new_parent, get_x(), get_y());
}

bool Cstats_button::activate(int button) {
	if (button != 1) {
		return false;
	}
	if (Gump_handler* gumps = handler()) {
		gumps->add_object_gump(nullptr, gump_shape(), false);
	}
	return true;
}

// The shapes for the party sizes must follow one another: a count of 3 gives the base shape plus
// 3, and no game window gives the base shape itself.
int Cstats_button::gump_shape() {
	const Game_window* gwin = Game_window::get_instance();
	const int members = gwin != nullptr ? gwin->get_party_roster().get_count() : 0;
	return game_shape("gumps/cstats/1") + members;
}
