#include "friend/friend_play.h"
#include "app/friend_relays.h"
#include "objs/ireg_game_object.h"

#include "conf/config_store.h"
#include "friend/friend_session.h"
#include "files/path_aliases.h"
#include "files/random.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "app/main_loop.h"
#include "actors/actor.h"
#include "friend/combat_orders.h"
#include "friend/coop_interface.h"
#include "friend/object_tests.h"
#include "friend/positional_hits.h"
#include "friend/player_orders.h"
#include "input/corner_minimap.h"
#include "input/game_controller.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include <algorithm>

#include <iostream>

bool combat_walk_pace = false;

int walk_pace_delay() {
	return combat_walk_pace ? 200 : 150;
}

bool use_matching_key(Game_object*) {
	return false;
}

namespace {
int switch_party_control_calls = 0;
}

void switch_party_control() {
	++switch_party_control_calls;
}

int switch_party_control_count() {
	return switch_party_control_calls;
}

bool friend_mode_active() {
	return friend_session().get_role() != 0;
}

void relay_bark(Game_object*, const std::string&) {}

void relay_shape_change(Game_object*, int, int) {}

namespace {
Actor* acting_actor = nullptr;
bool unpaused_modal_requested = false;
} // namespace

void request_unpaused_modal() {
	if (friend_mode_active()) {
		unpaused_modal_requested = true;
	}
}

bool take_unpaused_modal_request() {
	const bool requested = unpaused_modal_requested;
	unpaused_modal_requested = false;
	return requested;
}

Actor* swap_acting_actor(Actor* actor) {
	Actor* previous = acting_actor;
	acting_actor = actor;
	return previous;
}

Actor* get_acting_actor() {
	return acting_actor;
}

namespace {
std::weak_ptr<Game_object> conversation_companion;
} // namespace

void hand_party_lead(Actor* companion) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr) {
		gwin->set_controlled_actor(companion);
	}
}

void remember_conversation_companion(Actor* companion) {
	if (companion == nullptr) {
		conversation_companion.reset();
	} else {
		conversation_companion = companion->shared_from_this();
	}
}

Actor* remembered_conversation_companion() {
	const Game_object_shared held = conversation_companion.lock();
	return held != nullptr ? held->to_actor() : nullptr;
}

void end_shared_conversation() {
	Actor* companion = remembered_conversation_companion();
	conversation_companion.reset();
	// A companion that died or left the party meanwhile is not steered again.
	if (companion != nullptr && !companion->get_flag(Ireg_game_object::dead) &&
	    companion->get_flag(Ireg_game_object::in_party)) {
		hand_party_lead(companion);
	}
}

void relay_sound_effect(int, Game_object*, const Tile_pos*) {}

void relay_sprite_effect(int, const Tile_pos&, int, int) {}

void relay_projectile(const Tile_pos&, const Tile_pos&, int, int, int) {}

bool friendly_fire_enabled() {
	return combat_options().friendly_fire;
}

bool bg_keyring_use(Game_object*) {
	return false;
}

int player_of_companion(const Actor*) {
	return -1;
}

std::string display_name_with_player(const Game_object*, const std::string& name) {
	return name;
}

void companions_follow_riding() {}

void request_activate_object(Game_object*) {}

bool shows_text_on_use(const Game_object* obj) {
	// The sign of shape 820 with quality 48 is used, not read.
	return obj != nullptr && readable_shape(obj->get_shapenum(), obj->get_framenum()) &&
	       !(obj->get_shapenum() == 820 && obj->get_quality() == 48);
}

bool guest_party_item_allowed(const Game_object*) {
	return false;
}

void relay_hit_text(Actor*, int, int) {}

int positional_damage_bonus() {
	return current_hit_kind() == 2 ? 2 : 0;
}

std::string positional_damage_name() {
	switch (current_hit_kind()) {
	case 2:
		return " back stab";
	case 1:
		return " flanked";
	default:
		return "";
	}
}

bool is_blocking_shield(const Actor* actor, const Game_object* item) {
	return combat_options().shield_blocking && item != nullptr && item == readied_shield(actor);
}

bool try_shield_block(Actor* defender, Game_object* attacker, int damage_type) {
	Game_object* shield = readied_shield(defender);
	const Actor* striker = attacker != nullptr ? attacker->to_actor() : nullptr;
	if (striker == nullptr || !combat_options().shield_blocking || shield == nullptr || striker == defender ||
	    damage_type != 0 || !defender->is_able_to_act()) {
		return false;
	}
	// Blows from behind and from the rear diagonals pass the shield.
	if (positional_offset(striker, defender) > 2) {
		return false;
	}
	if (Random::below(100) >= shield_block_chance(defender, striker, shield->get_shapenum())) {
		return false;
	}
	const std::string text = Message_table::message_text(3328);
	if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->remove_text(defender);
		gwin->get_effects()->add_text(text, defender);
	}
	relay_bark(defender, text);
	return true;
}

void prepare_world_for_save(bool) {}

namespace {
constexpr const char builtin_lobby_url[] = "https://lobby.lanterfel.org";
} // namespace

std::string lobby_url() {
	std::string url = builtin_lobby_url;
	if (config != nullptr) {
		config->get_string("config/friend/lobby_url", url, builtin_lobby_url);
	}
	return url == "off" ? std::string() : url;
}

std::string coop_save_name() {
	return Path_aliases::expand_path("<GAMEDAT>") + ".coop";
}

bool start_hosting(int port) {
	std::cout << "Friend Mode: hosting on port " << port << std::endl;
	std::cout << "Friend Mode: could not listen on port " << port << std::endl;
	return false;
}

void relay_player_states(bool) {}
void update_chat() {}
void update_frame_overlays() {
	// Outside a session: the steered actor in white and the party-hold
	// caption (none while a controller drives the interface).
	constexpr int combat_order_caption = 6158;
	constexpr int holding_caption = 6159;
	constexpr int following_caption = 6160;
	if (play_paused()) {
		clear_minimap_highlights();
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	std::vector<Minimap_marker> markers;
	if (Actor* steered = gwin->player_actor()) {
		const Screen_palette* pal = gwin->get_pal();
		const int white = pal != nullptr ? std::max(pal->closest_colour(63, 63, 63, 224), 0) : 0;
		const Tile_pos tile = steered->get_tile_pos();
		markers.push_back({tile.x, tile.y, tile.z, white});
	}
	std::string caption;
	if (!controller_in_use()) {
		if (combat_orders_active()) {
			caption = Message_table::message_text(combat_order_caption);
		} else if (!is_friend_guest() && gwin->get_party_roster().get_count() > 0) {
			caption = Message_table::message_text(party_hold_active() ? holding_caption : following_caption);
		}
	}
	paint_corner_minimap(markers, caption);
}
void paint_players_overlay() {}
void settle_released_companion() {}

Actor* controlled_companion() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return nullptr;
	}
	Actor* actor = gwin->get_controlled_actor();
	return actor != gwin->get_main_actor() ? actor : nullptr;
}

namespace {
bool hosting_on = false;

std::string& join_address() {
	static std::string address;
	return address;
}
} // namespace

bool hosting_wanted() {
	return hosting_on;
}

void set_hosting_wanted(bool on) {
	hosting_on = on;
}

const std::string& friend_join_address() {
	return join_address();
}

void set_friend_join_address(const std::string& address) {
	join_address() = address;
}

namespace {
bool party_hold_asked = false;
} // namespace

void guest_modal_hold(bool hold) {
	party_hold_asked = hold && is_friend_guest();
}

bool guest_modal_hold_held() {
	return party_hold_asked;
}

void serve_guests_during_modal() {
	if (friend_session().get_role() == 1) {
		friend_session().poll();
	}
}

void request_live_modal() {
	request_unpaused_modal();
}

bool modal_keeps_world_running() {
	const bool requested = take_unpaused_modal_request();
	return requested && friend_mode_active() && !main_loop_state().in_modal_pass;
}

namespace {
bool world_held = false;
} // namespace

// Of the world transfer only the parts that exist go out: the NPC table in
// full and the music after it.
void send_world(int) {
	world_held = true;
	send_actor_table_diff(true);
	send_music_state();
}

bool guest_holds_world() {
	return world_held;
}

void set_guest_holds_world(bool on) {
	world_held = on;
}

void end_guest_attack(Friend_player_record&, const std::string&) {}

Game_object* find_request_object(const Tile_pos& place, int shape, int frame) {
	Game_object_vector found;
	find_objects_in_rect(found, Tile_rect{place.x, place.y, 1, 1}, shape, frame);
	for (Game_object* obj : found) {
		if (obj->get_lift() == place.z) {
			return obj;
		}
	}
	return nullptr;
}
