/*
 * Joins the friend session to the rest of the game: it answers whether this game hosts, visits or
 * plays alone, for whom an action runs, which actor a network id means, and how positional blows
 * and shields work. Role 0 of the session means that there is none, and role 1 the host. Settings
 * and one-time requests sit in a single Friend_play_state made at its first use, while the acting
 * actor, the conversation companion and the held world are variables of this file. Code that
 * changes the acting actor must put the previous one back.
 */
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
#include "friend/player_records.h"
#include "friend/companion_classes.h"
#include "actors/monster_actor.h"
#include "app/friend_duties.h"
#include "app/item_rules.h"
#include "app/key_actions.h"
#include "app/party_queries.h"
#include "gamemgr/game.h"
#include "shapes/shapeinf/shape_info.h"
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

bool friend_session_connected() {
	const Friend_session& session = friend_session();
	return session.get_role() != 0 && session.connected();
}

Friend_play_state& friend_play_state() {
	static Friend_play_state state;
	return state;
}

// A host with hosting_stopping set no longer counts as hosting, although its session role is still
// 1.
bool is_hosting() {
	return friend_session().get_role() == 1 && !friend_play_state().hosting_stopping;
}

bool accepting_guests() {
	return !friend_play_state().guests_closed;
}

bool has_friend_password() {
	return !friend_play_state().password.empty();
}

// The password is kept in two places that must change together: has_friend_password and
// friend_password read the state, while the session checks newcomers against its own.
void set_friend_password(const std::string& text) {
	friend_play_state().password = text;
	friend_session().set_password(text);
}

std::string friend_password() {
	return friend_play_state().password;
}

// A lobby code left in the state is hidden as soon as the role is no longer that of the host.
std::string hosted_lobby_code() {
	return friend_session().get_role() == 1 ? friend_play_state().lobby_code : std::string();
}

void reload_friendbar() {
	load_friendbar();
	if (friend_session().get_role() == 1) {
		friend_play_state().world_reloaded = true;
	}
}

void relay_bark(Game_object*, const std::string&) {}

void relay_shape_change(Game_object*, int, int) {}

namespace {
Actor* acting_actor = nullptr;
} // namespace

// Returns the former actor so that the caller can restore it. Nested uses work only if each one
// puts back exactly what it was given.
Actor* swap_acting_actor(Actor* actor) {
	Actor* previous = acting_actor;
	acting_actor = actor;
	return previous;
}

Actor* get_acting_actor() {
	return acting_actor;
}

bool acting_for_guest_actor() {
	const Game_window* gwin = Game_window::get_instance();
	if (friend_session().get_role() != 1 || acting_actor == nullptr || gwin == nullptr) {
		return false;
	}
	const auto& guests = gwin->get_guest_actors();
	return std::any_of(guests.begin(), guests.end(),
	                   [](const Game_window::Guest_actor& g) { return g.actor == acting_actor; });
}

// Replaces an object carried by an actor with the actor for whom the action runs: the acting actor
// first, then the controlled one, then the main actor, and the object itself if there is none of
// these. Objects with no actor as top owner, and everything outside a session, come back
// unchanged.
Game_object* resolve_acting_actor(Game_object* obj) {
	if (!friend_mode_active() || obj == nullptr) {
		return obj;
	}
	Game_object* top = obj->get_top_owner();
	if (top == nullptr || top == obj || top->to_actor() == nullptr) {
		return obj;
	}
	if (acting_actor != nullptr) {
		return acting_actor;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return obj;
	}
	if (Actor* controlled = gwin->get_controlled_actor()) {
		return controlled;
	}
	return gwin->get_main_actor() != nullptr ? gwin->get_main_actor() : obj;
}

void activate_for_actor(Game_object* obj, Actor* actor) {
	if (obj == nullptr) {
		return;
	}
	// The use may run a request of its own, which keeps and puts back the
	// acting actor in turn; the object may leave the world meanwhile.
	struct Restore {
		// Restoring in the destructor covers both returns below and an exception as well.
		Actor* previous;
		~Restore() { swap_acting_actor(previous); }
	} restore{swap_acting_actor(actor)};
	// Keeps the object alive through activate, so that get_chunk can still be asked afterwards.
	const Game_object_shared held = obj->shared_from_this();
	if (!obj->get_info().is_door()) {
		obj->activate(1);
		return;
	}
	const int quality = obj->get_quality();
	// A door is activated with quality 0 and gets its own value back afterwards. If the use took
	// it out of its chunk, the 0 stays.
	obj->set_quality(0);
	obj->activate(1);
	if (obj->get_chunk() != nullptr) {
		obj->set_quality(quality);
	}
}

namespace {
// A weak reference: remembering a companion does not keep it alive, and once it is gone the lookup
// gives null.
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
	// Must be read before the reset, which would leave nobody to hand the lead to.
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

namespace {
bool black_gate() {
	return game_type == BLACK_GATE;
}
constexpr int keyring_shape = 1100;
} // namespace

int bg_use_kind(int shape, int frame) {
	return black_gate() ? shape_use_kind(shape, frame) : 0;
}

bool shows_text_on_use(const Game_object* obj) {
	// The sign of shape 820 with quality 48 is used, not read.
	return black_gate() && obj != nullptr && readable_shape(obj->get_shapenum(), obj->get_framenum()) &&
	       !(obj->get_shapenum() == 820 && obj->get_quality() == 48);
}

bool is_bg_shape_1100(const Game_object* obj) {
	return black_gate() && obj != nullptr && obj->get_shapenum() == keyring_shape;
}

bool bg_shape_1100_try_keys(Game_object* obj) {
	if (!black_gate() || obj == nullptr) {
		return false;
	}
	try_keys_action(nullptr);
	return obj->get_shapenum() == keyring_shape;
}

// Looks at the outermost owner, so an item inside a bag that a member carries counts as held. An
// item lying in the world has no actor there and gives false, as does a dead holder. The main
// actor counts even without the in_party flag.
bool held_by_party(const Game_object* item) {
	if (!black_gate() || item == nullptr || (item->get_shapenum() != 377 && item->get_shapenum() != 616)) {
		return false;
	}
	const Game_object* top = item->get_top_owner();
	const Actor* owner = top != nullptr ? top->to_actor_const() : nullptr;
	if (owner == nullptr || owner->get_flag(Ireg_game_object::dead)) {
		return false;
	}
	const Game_window* gwin = Game_window::get_instance();
	return (gwin != nullptr && owner == gwin->get_main_actor()) || owner->get_flag(Ireg_game_object::in_party);
}

// Gives the shape that a tool of this shape is to be used on, or -1 when it is not in the table:
// 653 gives 651, while 652 gives -1.
int two_click_target_shape(int shape) {
	struct Tool {
		int tool;
		int target;
	};
	static constexpr Tool tools[] = {{653, 651}, {654, 261}, {658, 831}, {698, 851}, {771, 914}, {863, 1003}};
	if (!black_gate()) {
		return -1;
	}
	for (const Tool& t : tools) {
		if (t.tool == shape) {
			return t.target;
		}
	}
	return -1;
}

// Gives the player whose companion this actor is, but only while that companion is not following;
// a following one gives -1, just like an actor that no record names.
int player_of_companion(const Actor* actor) {
	if (actor == nullptr) {
		return -1;
	}
	const int npc = actor->get_npc_num();
	for (const auto& [player, record] : friend_player_records()) {
		// The test for >= 0 keeps a record with a negative companion number from matching an actor
		// whose NPC number is negative too.
		if (record.companion_npc >= 0 && record.companion_npc == npc && !record.following) {
			return player;
		}
	}
	return -1;
}

// The first record that names the NPC decides. False therefore has two meanings: the companion
// follows, or the actor is nobody's companion.
bool companion_not_following(const Actor* actor) {
	if (actor == nullptr) {
		return false;
	}
	for (const auto& [player, record] : friend_player_records()) {
		if (record.companion_npc == actor->get_npc_num()) {
			return !record.following;
		}
	}
	return false;
}

bool party_holds_position() {
	return friend_play_state().party_holds_position;
}

// The member list counts only while party_holds_position is set; entries left in it afterwards
// have no effect.
bool is_holding_position(const Actor* actor) {
	const Friend_play_state& state = friend_play_state();
	if (!state.party_holds_position || actor == nullptr) {
		return false;
	}
	const auto& held = state.holding_members;
	return std::find(held.begin(), held.end(), actor->get_npc_num()) != held.end();
}

bool companion_following_avatar() {
	return coop_flags().party_hold;
}

// -1 means that there is no answer: this game is no guest, or the NPC number lies outside the
// table. The sign is tested before the cast, which would turn a negative number into a huge index.
int guest_schedule_type(const Actor* npc) {
	if (npc == nullptr || !is_friend_guest()) {
		return -1;
	}
	const std::vector<int>& table = friend_guest_state().npc_schedule_table;
	const int n = npc->get_npc_num();
	return n >= 0 && static_cast<size_t>(n) < table.size() ? table[static_cast<size_t>(n)] : -1;
}

// Kind 0 carries an NPC number, where 0 is valid; kind 1 carries a monster's creature number,
// where 0 means none and makes the call fail. After such a failure kind and id have already been
// overwritten, so callers must go by the result. actor_from_net_id is the way back.
bool actor_net_id(const Actor* actor, int& kind, uint32_t& id) {
	if (actor == nullptr) {
		return false;
	}
	if (actor->get_npc_num() >= 0) {
		kind = 0;
		id = static_cast<uint32_t>(actor->get_npc_num());
		return true;
	}
	kind = 1;
	const auto* monster = dynamic_cast<const Monster_actor*>(actor);
	id = monster != nullptr ? monster->get_creature_number() : 0;
	return id != 0;
}

Actor* actor_from_net_id(int kind, uint32_t id) {
	if (kind == 0) {
		const Game_window* gwin = Game_window::get_instance();
		// Ids above INT32_MAX are turned away before the cast, as they could come out as negative
		// NPC numbers.
		return gwin != nullptr && id <= static_cast<uint32_t>(INT32_MAX) ? gwin->npc_by_number(static_cast<int>(id))
		                                                                   : nullptr;
	}
	if (kind != 1 || id == 0) {
		return nullptr;
	}
	// Monsters are found by walking the live list, so the id of one that has left it gives null,
	// and the cost grows with the number of live monsters.
	for (Monster_actor* m = Monster_actor::first_live_monster(); m != nullptr; m = m->next_live_monster()) {
		if (m->get_creature_number() == id) {
			return m;
		}
	}
	return nullptr;
}

bool may_attack(Game_object* attacker, Game_object* target) {
	return can_attack_target(attacker, target);
}

bool is_hostile_target(Game_object* attacker, Game_object* target) {
	return is_hostile_attackable(attacker, target);
}

// With any set, whatever can be attacked will do. Without it the target must also be an actor and
// a foe, so plain objects are ruled out.
bool may_attack_foe(Game_object* attacker, Game_object* target, bool any) {
	if (!can_attack_target(attacker, target)) {
		return false;
	}
	if (any) {
		return true;
	}
	const Actor* actor = target != nullptr ? target->to_actor() : nullptr;
	return actor != nullptr && actor->is_foe();
}

std::string display_name_with_player(const Game_object*, const std::string& name) {
	return name;
}

void companions_follow_riding() {}

void request_activate_object(Game_object*) {}

void relay_hit_text(Actor*, int, int) {}

// Only hit kind 2, the back stab, adds damage; a flanking hit gets its name from
// positional_damage_name but no bonus.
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

// Compares the object itself and not its shape, so a second shield of the same kind in the pack is
// not the blocking one.
bool is_blocking_shield(const Actor* actor, const Game_object* item) {
	return combat_options().shield_blocking && item != nullptr && item == readied_shield(actor);
}

// Gives true when the shield stops the blow, and then also shows the text over the defender. The
// random draw comes last, so it is made only for blows that could be blocked at all.
bool try_shield_block(Actor* defender, Game_object* attacker, int damage_type) {
	Game_object* shield = readied_shield(defender);
	const Actor* striker = attacker != nullptr ? attacker->to_actor() : nullptr;
	// Only a blow of damage type 0 struck by another actor can be blocked, and the defender must
	// be able to act.
	if (striker == nullptr || !combat_options().shield_blocking || shield == nullptr || striker == defender ||
	    damage_type != 0 || !defender->is_able_to_act()) {
		return false;
	}
	// Blows from behind and from the rear diagonals pass the shield.
	if (positional_offset(striker, defender) > 2) {
		return false;
	}
	// A draw equal to the chance fails: with a chance of 30, a draw of 29 blocks and a draw of 30
	// does not.
	if (Random::below(100) >= shield_block_chance(defender, striker, shield->get_shapenum())) {
		return false;
	}
	const std::string text = Message_table::message_text(3328);
	if (Game_window* gwin = Game_window::get_instance(); gwin != nullptr && gwin->get_effects() != nullptr) {
		// The older text over the defender goes first, so that quick blocks do not pile up texts.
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

// The built-in address serves both when there is no configuration and as the default of the
// setting. The word "off" gives an empty text, which stands for no lobby.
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
	// While play is paused the old highlights are cleared and nothing new is painted.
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
		// A negative result of the colour search is raised to 0, so the marker always gets a
		// usable index.
		const int white = pal != nullptr ? std::max(pal->closest_colour(63, 63, 63, 224), 0) : 0;
		const Tile_pos tile = steered->get_tile_pos();
		markers.push_back({tile.x, tile.y, tile.z, white});
	}
	std::string caption;
	if (!controller_in_use()) {
		// Combat orders take precedence over the hold state. A guest, or a game whose party roster
		// is empty, gets no caption from the second branch.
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

// Stricter than steered_companion: a guest, or a window with a companion override, gets null even
// if another actor than the main one is controlled.
Actor* controlled_companion() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || is_friend_guest() || gwin->companion_override()) {
		return nullptr;
	}
	return steered_companion();
}

Actor* steered_companion() {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return nullptr;
	}
	Actor* actor = gwin->get_controlled_actor();
	// Null stands for the main actor being steered as well as for no controlled actor.
	return actor != gwin->get_main_actor() ? actor : nullptr;
}

bool hosting_wanted() {
	return friend_play_state().hosting_wanted;
}

// Wanting to host drops the address of a game to join, so the two wishes do not stand side by
// side. Either setting opens the game to guests again.
void set_hosting_wanted(bool on) {
	Friend_play_state& state = friend_play_state();
	state.hosting_wanted = on;
	if (on) {
		state.join_address.clear();
	}
	state.guests_closed = false;
}

const std::string& friend_join_address() {
	return friend_play_state().join_address;
}

void set_friend_join_address(const std::string& address) {
	friend_play_state().join_address = address;
}

namespace {
constexpr int kind_hold_request = 30;
constexpr uint8_t hold_menu_open = 2;
constexpr uint8_t hold_menu_closed = 3;
} // namespace

// Asks the host for a hold when a guest opens a menu, and gives it up when the menu closes.
// hold_asked pairs the two messages: a second opening sends nothing, and a closing without an
// opening before it sends nothing either.
void guest_modal_hold(bool opening) {
	Friend_play_state& state = friend_play_state();
	Friend_session& session = friend_session();
	if (!is_friend_guest() || !session.connected()) {
		// Without a connection there is nobody to release the hold, so the flag is dropped and a
		// later session starts clean.
		state.hold_asked = false;
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	bool sent = false;
	if (opening) {
		if (state.hold_asked || companion_following_avatar() || gwin == nullptr || !gwin->companion_override() ||
		    gwin->get_avatar_hold()) {
			return;
		}
		sent = session.send_blob(kind_hold_request, {hold_menu_open});
		// Set even if the sending failed, so the closing message is still tried later.
		state.hold_asked = true;
	} else if (state.hold_asked) {
		sent = session.send_blob(kind_hold_request, {hold_menu_closed});
		state.hold_asked = false;
	}
	// The session is polled at once instead of waiting for the next regular pass.
	if (sent) {
		session.poll();
	}
}

bool guest_modal_hold_held() {
	return friend_play_state().hold_asked;
}

// Lets a host go on handling its session while a modal window has the main loop; for a guest, or
// alone, it does nothing.
void serve_guests_during_modal() {
	if (friend_session().get_role() == 1) {
		friend_session().poll();
	}
}

bool in_modal_pass() {
	return main_loop_state().in_modal_pass;
}

void request_live_modal() {
	friend_play_state().live_modal_requested = true;
}

// True only in a session, and only if no modal pass, host pause, shared conversation or usecode
// hold stands against it. A missing game window does not count as a hold.
bool world_may_run_on() {
	const Coop_flags& flags = coop_flags();
	const Game_window* gwin = Game_window::get_instance();
	return friend_mode_active() && !in_modal_pass() && !flags.host_told_paused && !flags.shared_conversation &&
	       (gwin == nullptr || !gwin->usecode_hold());
}

bool take_live_modal() {
	Friend_play_state& state = friend_play_state();
	const bool requested = state.live_modal_requested;
	// The request is used up whatever the answer, so one made while the world may not run is lost
	// and does not take effect later.
	state.live_modal_requested = false;
	return requested && world_may_run_on();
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

// Searches the single tile of the place and then compares the lift, which the rectangle does not
// cover. If several matching objects share tile and lift, the first one found is taken.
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
