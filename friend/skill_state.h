#ifndef LNTF_FRIEND_SKILL_STATE_H
#define LNTF_FRIEND_SKILL_STATE_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Actor;
class Monster_actor;
struct Class_skill;

// What a skill use leaves behind for seconds, kept on the class clock and
// retired by class_effects_tick. Every entry holds its actors weakly.

// The actor a weak reference still names, or null.
Actor* held_actor(const std::weak_ptr<Game_object>& ref);
// Object flag 4.
bool is_dead_object(const Game_object* obj);
// The number of the map the object is on, -1 for none.
int map_number_of(const Game_object* obj);

// Milliseconds of the class clock, the one time every class timer reads.
uint32_t class_clock();
// Whether time t has come at now, and whether it still lies ahead. Class
// times are 32-bit and wrap after 49.7 days.
bool class_time_reached(uint32_t now, uint32_t t);
bool class_time_ahead(uint32_t t, uint32_t now);

struct Range_ring {
	int32_t npc = -1;
	int32_t radius = 0;
	uint8_t colour = 0;
	uint32_t until = 0;
	// (-1, -1, -1): a ring round the actor npc.
	Tile_pos centre{-1, -1, -1};
};
struct Delayed_action {
	uint32_t due = 0;
	std::function<void()> action;
};
// Kinds: 0 strength, 1 dexterity, 4 combat; 1001 armour when hit, 1002
// extra damage taken, 1003 armour the actor's hits ignore, 1004 counter
// stance (tag: the skill whose sprite the attacker gets).
struct Stat_bonus {
	std::weak_ptr<Game_object> actor;
	int32_t kind = 0;
	int32_t amount = 0;
	uint32_t expiry = 0;
	int32_t tag = -1;
};
struct Timed_flag {
	std::weak_ptr<Game_object> actor;
	int32_t flag = 0;
	uint32_t expiry = 0;
};
struct Summon_owner {
	std::weak_ptr<Game_object> creature;
	int32_t npc = -1;
};
struct Taunt_entry {
	std::weak_ptr<Game_object> target;
	std::weak_ptr<Game_object> user;
	uint32_t expiry = 0;
};
struct Slow_entry {
	std::weak_ptr<Game_object> target;
	uint32_t expiry = 0;
};
struct Guard_entry {
	std::weak_ptr<Game_object> ward;
	std::weak_ptr<Game_object> guard;
	int32_t reach = 6;
	uint32_t expiry = 0;
};

// {NPC number, skill id} to the time the skill is ready again.
extern std::map<std::pair<int32_t, int32_t>, uint32_t> skill_cooldowns;
// NPC number to the time its skills are ready again.
extern std::map<int32_t, uint32_t> shared_cooldowns;
extern std::vector<Range_ring> range_rings;
extern std::vector<Delayed_action> delayed_actions;
extern std::vector<Stat_bonus> stat_bonuses;
extern std::vector<Timed_flag> timed_flags;
// Owns its creatures, unlike every other list.
extern std::vector<std::shared_ptr<Monster_actor>> summoned_creatures;
extern std::vector<Summon_owner> summon_owners;
extern std::vector<Taunt_entry> taunts;
extern std::vector<Slow_entry> slowed_actors;
extern std::vector<Guard_entry> guards;
// The reach of the skill strike now running, 0 for none.
extern int32_t skill_strike_range;
// The portrait mark bits of objects, rebuilt every frame.
extern std::map<const Game_object*, int32_t> class_marks;
// Empties every list and map above without running or undoing anything.
void clear_class_state();

// The colour of a skill's range marks by its purpose.
uint8_t range_colour(int purpose);

// Seconds until the skill (or the NPC's shared wait) is ready, rounded up;
// 0 when it is.
int skill_wait_seconds(int npc, int id);
int shared_wait_seconds(int npc);
void set_skill_ready(int npc, int id, uint32_t time);
void set_shared_ready(int npc, uint32_t time);
// A ring round the NPC for ms (replacing its earlier ring), or the skill's
// ground at a tile for the skill's duration (beside earlier ones).
void mark_skill_range(int npc, const Class_skill& skill, uint32_t ms);
void mark_skill_ground(int npc, const Class_skill& skill, const Tile_pos& tile);
// Runs the action after delay_ms; it holds actors weakly.
void schedule_action(uint32_t delay_ms, std::function<void()> action);
// Throws std::bad_weak_ptr for an actor no shared owner holds.
void add_stat_bonus(Actor* actor, int kind, int amount, uint32_t duration_ms, int tag);
int stat_bonus(const Game_object* actor, int kind);
// Strength and its bonuses, at least 1.
int max_health(const Actor* actor);
// Tries to put the flag on the target for a while; barks how it went.
bool apply_timed_flag(Actor* user, Actor* target, int flag, uint32_t duration_ms, int text);
// Combat experience with the summoner rule and the party's sharing.
void award_experience(Actor* earner, Game_object* source, int amount);
bool strike_with_readied_weapon(Actor* user, Game_object* target);
// Walks the actor towards the tile, kept within 12 tiles of the Avatar.
bool walk_near_avatar(Actor* actor, const Tile_pos& tile, int distance);
bool skill_user_can_act(const Game_object* object);
bool holds_shield(const Actor* actor);
// Barks message id (the +1024 form) over the object and relays it.
void bark_message(Game_object* object, int id);
void sprite_at_tile(const Tile_pos& tile, int sprite);
void sprite_on_object(Game_object* object, int sprite);
// The delayed actions skills schedule, each a no-op once its actors are gone.
std::function<void()> charge_strike_action(Actor* target, Actor* user, int target_sprite);
std::function<void()> on_hit_action(Actor* target, Actor* user, const Class_skill& skill);
std::function<void()> daze_blast_action(Actor* user, const Tile_pos& tile, const Class_skill& skill);
std::function<void()> spark_action(const Tile_pos& tile);
std::function<void()> blast_action(Actor* user, const Tile_pos& tile, const Class_skill& skill);
std::function<void()> dismissal_action(Actor* creature);
std::function<void()> healing_tick_action(int map, const Tile_pos& tile, const Class_skill& skill, bool show_sprite);
std::function<void()> damage_tick_action(Actor* user, const Tile_pos& tile, const Class_skill& skill);

// Runs the due delayed actions and retires what has run out; never on a
// guest.
void class_effects_tick();
// The taunt is over (true) or its foe was turned on the user again (false).
bool enforce_forced_target(uint32_t now, const Taunt_entry& entry);
// The actor was summoned by a skill and is still listed as such.
bool is_class_summon(const Actor* actor);

#endif
