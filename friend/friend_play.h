#ifndef LNTF_FRIEND_FRIEND_PLAY_H
#define LNTF_FRIEND_FRIEND_PLAY_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <string>
#include <vector>

class Actor;
class Game_object;
struct Tile_pos;

// Friend Mode runs, as host or as guest.
bool friend_mode_active();
// A session runs and its link is up; off, the session is not asked.
bool friend_session_connected();
// Hosting and not stopping; the host still takes new guests (whatever the
// role).
bool is_hosting();
bool accepting_guests();

// What the co-op layer keeps beside the session for the whole run; none of
// it is saved with a game.
struct Friend_play_state {
	bool hosting_wanted = false;
	std::string join_address;
	bool hosting_stopping = false;
	bool guests_closed = false;
	std::string password; // the settings copy; the session holds its own
	// The host restored a game: every guest gets the world again.
	bool world_reloaded = false;
	// Guest: this guest asked its host to hold the party for a modal dialog.
	bool hold_asked = false;
	bool live_modal_requested = false;
	// The party stands still instead of following, and the members told to.
	bool party_holds_position = false;
	std::vector<int> holding_members;
	// Host: the join code the lobby gave it.
	std::string lobby_code;
};
Friend_play_state& friend_play_state();

// The admission password: the settings copy, also handed to the session.
bool has_friend_password();
void set_friend_password(const std::string& text);
std::string friend_password();
// A host's lobby join code; empty elsewhere.
std::string hosted_lobby_code();
// After a saved game was restored: the skill-bar layout is read again and a
// host sends its guests the world once more.
void reload_friendbar();

// A text shown above an object goes to the other players: a guest sends its
// companion's barks to the host, a host the barks of everything else to its
// guests. Nothing without a session.
void relay_bark(Game_object* obj, const std::string& text);
// An object in the world took another shape or frame (the old ones given):
// the guests see it too. Nothing without a session.
void relay_shape_change(Game_object* obj, int old_shape, int old_frame);
// A sound effect started at an object (or at a tile, when given) is played
// for the guests too. Nothing without a session.
void relay_sound_effect(int sfx, Game_object* obj, const Tile_pos* pos);
// A sprite effect made, and a missile launched (start, end of its path,
// weapon, sprite, speed), shown to the guests as well. Nothing without a
// session.
void relay_sprite_effect(int sprite, const Tile_pos& pos, int frame, int repeat);
void relay_projectile(const Tile_pos& from, const Tile_pos& to, int weapon, int sprite, int speed);
// Whether ammunition of drop type 1 that missed lies on the ground: one time
// in two without the companions' skills.
bool ammo_recovery_chance(int projectile);
// A dropped missile recorded for the companions' ammunition recovery; none
// is kept without a session.
void queue_ammo_recovery(Game_object* dropped, Game_object* attacker);
// "config/friend/combat/friendly_fire": explosions of the party also hurt
// the party.
bool friendly_fire_enabled();

// Makes the actor the one on whose behalf usecode runs, and answers the one
// before, for the caller to put back. None is set outside a co-op
// session's requests.
Actor* swap_acting_actor(Actor* actor);
Actor* get_acting_actor();
// Host: a guest's actor is the acting one.
bool acting_for_guest_actor();
// The actor that speaks for an object carried by some actor (at any
// depth): the acting actor, else the controlled one, else the Avatar. An
// object on the map or in a container there speaks for itself, as every
// object does outside Friend Mode.
Game_object* resolve_acting_actor(Game_object* obj);
// Uses the object on behalf of the actor; a door is used as if unlocked
// (quality 0) and gets its quality back while it is still in the world.
// The acting actor is what it was afterwards.
void activate_for_actor(Game_object* obj, Actor* actor);
// A usecode run left no frames: the guests sharing its conversation hear
// that it ended. Nothing without a session.
void end_shared_conversation();
// The party lead passes to the companion, or back to the Avatar with none:
// the controlled actor of the game window.
void hand_party_lead(Actor* companion);
// The companion the local player steered when the conversation began; the
// end of the conversation hands the lead back to it.
void remember_conversation_companion(Actor* companion);
Actor* remembered_conversation_companion();

// Object tests of Black Gate; in other games each gives false, 0 or -1.
// How a companion uses the shape (the use kinds of shape_use_kind).
int bg_use_kind(int shape, int frame);
// The object shows a text when used: a readable shape, but a shape 820
// with quality 48 is used, not read.
bool shows_text_on_use(const Game_object* obj);
// The keyring (shape 1100), whose double click tries the party's keys on a
// clicked lock instead of running its usecode.
bool is_bg_shape_1100(const Game_object* obj);
bool bg_shape_1100_try_keys(Game_object* obj);
// An item of shape 377 or 616 whose outermost owner is the Avatar or a
// party member, and not a dead one.
bool held_by_party(const Game_object* item);
// The shape a two-click tool is used on; -1 for the tools without one.
int two_click_target_shape(int shape);

// Host: the player who steers the companion (the first by number, skipping
// players whose companion follows the Avatar), -1 for none; whether the
// player's companion obeys its player rather than following the Avatar.
int player_of_companion(const Actor* actor);
bool companion_not_following(const Actor* actor);
// The party holds its position (and this actor was told to hold).
bool party_holds_position();
bool is_holding_position(const Actor* actor);
// Guest: the host follows this guest's companion with the Avatar's party.
bool companion_following_avatar();
// Guest: the NPC's schedule type as the host last reported it; -1 for none.
int guest_schedule_type(const Actor* npc);
// An actor's identity between machines: kind 0 an NPC number, kind 1 a
// monster's serial number (0 none yet). False when the actor has none.
bool actor_net_id(const Actor* actor, int& kind, uint32_t& id);
Actor* actor_from_net_id(int kind, uint32_t id);
// The attacker may attack the target, and it is hostile (alignment 2 or
// 3); may attack at all; may attack it as a foe (any: whatever it is).
bool is_hostile_target(Game_object* attacker, Game_object* target);
bool may_attack(Game_object* attacker, Game_object* target);
bool may_attack_foe(Game_object* attacker, Game_object* target, bool any);
std::string display_name_with_player(const Game_object* obj, const std::string& name);
void companions_follow_riding();
void request_activate_object(Game_object* obj);
// Around the writing of the gamedat files (true before, false after): a
// host puts its guests' companions in the state a save keeps. Nothing
// without a session.
void prepare_world_for_save(bool before);

// The hit of the moment as the companions' combat skills see it. Without a
// session: the hit text goes to nobody, no hit is a back stab or flanked
// (bonus 0, name ""), and shield blocking is off, so no shield blocks.
void relay_hit_text(Actor* actor, int damage, int health_left);
int positional_damage_bonus();
std::string positional_damage_name();
bool is_blocking_shield(const Actor* actor, const Game_object* item);
bool try_shield_block(Actor* defender, Game_object* attacker, int damage_type);

// The per-pass duties of a session, called by the main loop: the players'
// state flags when they changed (all of them when forced), the chat line's
// traffic, the companions fighting under orders for their players, and the
// overlays of the frame (minimap, hints, players). Nothing without a
// session, and no overlay is on yet.
void relay_player_states(bool force);
void update_chat();
void companion_fight_update();
void update_frame_overlays();
void paint_players_overlay();
// The world's upkeep everywhere but on a guest, once a pass: idle NPCs,
// the party's remarks, recovered ammunition and released companions. None
// of them has anything to do before the companions' skills exist.
void idle_npc_behaviour();
void ambient_party_remark();
void place_recovered_ammo();
void settle_released_companion();
// The party member the local player steers instead of the Avatar; null
// while the Avatar is steered, on a guest and under the override of
// companion control.
Actor* controlled_companion();
// The party member this machine's player steers, whatever the role and the
// override: the controlled actor when it is not the Avatar. A guest's own
// companion is this one.
Actor* steered_companion();
// Host: the world goes to the player (-1 every player), after which a
// guest holds it. The snapshots themselves come with the world sync; until
// then the NPC table (forced) and the music state go.
void send_world(int player);
bool guest_holds_world();
void set_guest_holds_world(bool on);
struct Friend_player_record;
// Guest: the object the host means by its place, shape and frame (null
// when none lies there).
Game_object* find_request_object(const Tile_pos& place, int shape, int frame);
// Host: the guest's attack for its companion ends (the reason is printed
// with it). No attack is kept before the companions' combat exists.
void end_guest_attack(Friend_player_record& record, const std::string& reason);
// Hosting is on: the main loop runs the host's duties. Setting it (either
// way) opens the host to new guests again; turning it on also forgets the
// join address.
bool hosting_wanted();
void set_hosting_wanted(bool on);
// The host address or lobby code to join (--friend-join or the connect
// dialog); while it is set and hosting is off, the guest's duties run.
const std::string& friend_join_address();
void set_friend_join_address(const std::string& address);

// The step delay of party walking in combat: 200 ms when the companions'
// combat walk-pace option is on, else 150 ms. The option is off until the
// companion-class settings read it.
extern bool combat_walk_pace;
int walk_pace_delay();

// A guest's last try at a lock: a key of the lock's quality that the host's
// world gives it. Without a session no key is found.
bool use_matching_key(Game_object* locked);
// The co-op key that hands the controlled party member on. Without a
// session there is nobody to hand to; the asking is counted.
void switch_party_control();
int switch_party_control_count();
// The lobby that joins by code go through: "config/friend/lobby_url", the
// built-in address when unset, empty for "off".
std::string lobby_url();
// The folder that holds the host's world of the last co-op session: the
// gamedat folder's path with ".coop" appended.
std::string coop_save_name();
// Starts hosting on the port with the session's player name and the lobby.
// There is no network transport yet: the attempt and its failure are logged
// and the session stays off. False when not hosting.
bool start_hosting(int port);

// Around modal runs. A connected guest that holds the party lead asks the
// host to hold the party while its outermost modal run is open (true) and
// releases it when that ends (false): one request each way, sent at once.
// A host serves its guests from inside the run.
void guest_modal_hold(bool opening);
bool guest_modal_hold_held();
void serve_guests_during_modal();
// A guarded main-loop pass runs inside a modal dialog.
bool in_modal_pass();
// Raised just before a modal run that must not stop the world (the item
// quantity prompt, the choice list); the next run takes it, granted or
// not: the world runs on only in a session, outside a guarded pass, while
// the host has not told its guests it is paused, no conversation is shared
// and no usecode hold is set.
void request_live_modal();
bool take_live_modal();
// What a prompt needs to let the world run on: a session, no guarded pass,
// no pause told to the guests, no shared conversation, no usecode hold.
bool world_may_run_on();

#endif
