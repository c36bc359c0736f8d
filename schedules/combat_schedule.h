#ifndef LNTF_SCHEDULES_COMBAT_SCHEDULE_H
#define LNTF_SCHEDULES_COMBAT_SCHEDULE_H

#include "objs/tile_pos.h"
#include "schedules/schedule.h"

#include <cstdint>
#include <list>
#include <memory>

class Actor;
class Game_object;
class Weapon_info;

// Whether alignment b is hostile to one of alignment a (0 neutral, 1 good,
// 2 evil, 3 chaotic; any other value is hostile to all).
bool alignments_opposed(int a, int b);

// The fight of one actor (schedule type 0): whom it fights, how it closes
// in, strikes, backs off, flees and gives up. Every object it remembers
// between turns is held weakly.
class Combat_schedule : public Schedule {
public:
	// The turn states.
	enum State { start = 0, decide = 1, strike_close = 4, strike_far = 5, rearm = 8 };

	Combat_schedule(Actor* n, int prev_schedule);

	void now_what() override;
	void im_dormant() override;
	void ending(int new_type) override;
	void set_weapon(bool removed) override;
	bool started_battle() const override { return battle_started; }
	// Refills the list of opponents.
	virtual void gather_opponents();

	// The opponent for the attack mode, taken out of the list; none when
	// there is none.
	Game_object* find_foe(int mode);
	using Opponent_list = std::list<std::weak_ptr<Game_object>>;
	Opponent_list::iterator weakest_opponent();
	Opponent_list::iterator strongest_opponent();
	Opponent_list::iterator nearest_opponent();
	Opponent_list::iterator random_opponent();
	Opponent_list::iterator opponent_of_party_member();
	Opponent_list::iterator opponent_engaged_by_ally();

	void unready_hand_object();
	Game_object* hand_spellbook_check();
	void pursue(bool close_in);
	void attack();
	// One blow of the attacker at the object, or at the tile (x -1: none),
	// with the weapon shape (-1 none); true when a shot flew or a blow
	// landed. from_turn: the combat schedule's own turn strikes.
	static bool strike_target(Game_object* attacker, Game_object* target, const Tile_pos& tile, int weapon,
	                          bool from_turn = false);
	void run_away();
	void sidestep_around_target();
	bool teleport_near_target();
	bool vanish();
	void start_battle();
	bool run_spell_usecode();

	// State, for the turn and its tests.
	int get_state() const { return state; }
	void set_state(int s) { state = s; }
	int get_return_schedule() const { return return_schedule; }
	const Opponent_list& get_opponents() const { return opponents; }
	Opponent_list& opponents_list() { return opponents; }
	Game_object* get_practice_target() const { return practice_target.lock().get(); }
	Game_object* get_weapon_object() const { return weapon_object.lock().get(); }
	int get_weapon_shape() const { return weapon_shape; }
	Game_object* get_spellbook() const { return spellbook.lock().get(); }
	bool is_spell_attack() const { return spell_attack; }
	int get_battle_cries() const { return battle_cries; }
	void set_battle_cries(int n) { battle_cries = static_cast<uint8_t>(n); }
	bool is_battle_started() const { return battle_started; }
	int get_flee_count() const { return flee_count; }
	void set_flee_count(int n) { flee_count = static_cast<uint8_t>(n); }
	bool get_can_speak() const { return can_speak; }
	int get_failures() const { return failures; }
	void set_failures(int n) { failures = n; }
	int32_t get_next_teleport_ms() const { return next_teleport_ms; }
	int get_strike_points() const { return strike_points; }
	void set_strike_points(int n) { strike_points = n; }
	int get_sidestep_tries() const { return sidestep_tries; }
	void set_sidestep_tries(int n) { sidestep_tries = n; }
	int get_last_alignment() const { return last_alignment; }

	// The process-wide battle times, as tick counts compared unsigned: a
	// battle runs while the end lies before the start.
	static uint32_t battle_start_time;
	static uint32_t battle_end_time;
	static bool battle_running() { return battle_end_time < battle_start_time; }
	// Back to no battle, for a new game and for tests.
	static void reset_battle_times();

protected:
	// A duel's own fight, which readies no arms of its own choosing.
	Combat_schedule(Actor* n, int prev_schedule, bool duel);
	bool is_duel() const { return duel; }

	// The Avatar counts sleeping foes only when charmed on the hard setting.
	static bool avatar_charmed_for_combat();
	// A cry from the range of engine messages, for creatures or persons.
	void cry(int creature_first, int creature_last, int person_first, int person_last);
	// The actor's screen area widened by 5 pixels lies on the game window
	// (and is added to what is repainted).
	bool on_screen_widened();
	// The weapon record of the readied weapon (filling the shape and the
	// object); null when none.
	const Weapon_info* refresh_weapon_info();

	int32_t state = start;
	int32_t return_schedule;
	Opponent_list opponents;
	std::weak_ptr<Game_object> practice_target;
	std::weak_ptr<Game_object> weapon_object;
	int32_t weapon_shape = -1;
	std::weak_ptr<Game_object> spellbook;
	bool spell_attack = false;
	uint8_t battle_cries = 0;
	bool battle_started = false;
	uint8_t flee_count = 0;
	bool can_speak = false;
	int32_t failures = 0;
	int32_t next_teleport_ms = 0;
	int32_t strike_points = 0;
	int32_t sidestep_tries = 0;
	int32_t last_alignment = 0;

private:
	bool duel = false;
};

// Practice fights between duellists (schedule type 27), or at a practice
// target; duels never start battle music.
class Duel_schedule : public Combat_schedule {
public:
	explicit Duel_schedule(Actor* n);
	void now_what() override;
	void gather_opponents() override;

	const Tile_pos& get_start_tile() const { return start_tile; }
	int get_drill_count() const { return drill_count; }
	void set_drill_count(int n) { drill_count = n; }

private:
	Tile_pos start_tile;
	int32_t drill_count = 0;
};

// The music kinds of a fight (0-7); a kind above 7 plays nothing.
void play_combat_music(int kind, bool repeat);
// The track a kind plays in the running game; -1 for none.
int combat_music_track(int kind);
// Lets the combat music follow the fight outside combat mode.
void update_combat_music();
// After a death: the combat-end music once no foe is left nearby.
void play_combat_end_music();
// The combat settings the game window reads: "config/gameplay/combat/
// difficulty", the mode (1 "keypause", else 0), and whether hits and health
// bars show.
extern int combat_difficulty;
extern int combat_mode;
extern bool show_hits;
extern bool show_health_bars;
// Set while the combat pause holds the fight.
extern bool combat_paused;
// The combat pause key holds the fight or lets it go on (combat mode, the
// "keypause" setting and no Friend Mode session only).
void toggle_combat_pause();
void end_combat_pause();

// The shape is the family itself, or its ammunition record names the family.
bool is_ammo_of_family(int shapenum, int family);

// The fighting moves of an actor: the weapon in the spot when it can be
// used (none otherwise); the arms of a duel readied (ammunition -1: none);
// a step back from the attacker's blow.
Game_object* weapon_in_spot_usable(Actor& actor, int spot);
void ready_duel_weapon(Actor& actor, int weapon_shape, int ammo_shape);
void back_off_from(Actor& actor, Actor* attacker);

class Game_window;
// The object's tile lies outside the view widened by 2 tiles on each side
// (the world wraps at 3072 tiles).
bool is_off_view(const Game_window& gwin, const Game_object* obj);

#endif
