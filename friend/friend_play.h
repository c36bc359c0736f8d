#ifndef LNTF_FRIEND_FRIEND_PLAY_H
#define LNTF_FRIEND_FRIEND_PLAY_H

#include "objs/tile_pos.h"

#include <string>

class Actor;
class Game_object;
struct Tile_pos;

// Friend Mode runs, as host or as guest. No session is started yet.
bool friend_mode_active();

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

// An item prompt asks that the next modal gump not pause game time in a
// session, where the other players play on; the modal loop takes the
// request (once). Nothing is asked outside a session.
void request_unpaused_modal();
bool take_unpaused_modal_request();

// Makes the actor the one on whose behalf usecode runs, and answers the one
// before. None is set outside a co-op session's requests.
Actor* swap_acting_actor(Actor* actor);
Actor* get_acting_actor();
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

// Black Gate's keyring (shape 1100) takes a double-click by starting the
// key action that tries the party's keys on a clicked lock. The key actions
// are not bound yet, so the click goes to the keyring's usecode.
bool bg_keyring_use(Game_object* obj);

// What the game window asks of a session. Without one: nobody steers a
// companion, names stay as they are, riders are only the Avatar's, and a
// guest may use no party item.
int player_of_companion(const Actor* actor);
// Whether the party holds its position and this actor is told to hold; no
// party holds without a session.
bool is_holding_position(const Actor* actor);
std::string display_name_with_player(const Game_object* obj, const std::string& name);
void companions_follow_riding();
void request_activate_object(Game_object* obj);
bool shows_text_on_use(const Game_object* obj);
bool guest_party_item_allowed(const Game_object* item);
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
// while the Avatar is steered.
Actor* controlled_companion();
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
// Hosting is on: the main loop runs the host's duties.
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

// Around modal runs. A guest that holds the party lead asks the host to hold
// the party while its first modal run is open (true) and releases it when
// the last one ends (false); with no transport the wish is only kept. A
// host serves its guests from inside the run; nothing arrives without a
// transport, so it only pumps the session.
void guest_modal_hold(bool hold);
bool guest_modal_hold_held();
void serve_guests_during_modal();
// Raised just before a modal run that must not stop the world (the item
// quantity prompt, the choice list); the run takes it once: true only when
// it was raised, a session runs and no reduced main-loop pass is under way.
void request_live_modal();
bool modal_keeps_world_running();

#endif
