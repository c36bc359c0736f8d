#ifndef LNTF_ACTORS_ACTOR_H
#define LNTF_ACTORS_ACTOR_H

#include "actors/frames_sequence.h"
#include "actors/schedule_entry.h"
#include "objs/container_game_object.h"
#include "world/timer_queue.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Actor_action;
class Dead_body;
class IDataSource;
class ODataSource;
class Npc_timer_set;
class Schedule;
class Weapon_info;
class World_chunk;

struct Skin_data;

// A person or creature of the world; the Avatar is the game window's main
// actor. Its inventory is a container's contents, and some of its objects
// are readied in its spots. Its timer part is what the timer queue runs for
// it: the step of its current action, or the question to its schedule of
// what to do next.
struct Actor_sync_record;

class Actor : public Container_game_object, public Time_sensitive {
public:
	// Type flags (16 bits): 4-7 the movement kinds (4 flying), 9 female,
	// 10 bleeding.
	static constexpr int tf_fly = 4;
	static constexpr int tf_sex = 9;
	static constexpr int tf_bleeding = 10;
	// Object flags that only actors give a meaning to.
	static constexpr int cursed = 3;
	static constexpr int poisoned = 8;
	static constexpr int protection = 9;
	static constexpr int boosted = 12;
	static constexpr int bg_dont_move = 16;
	static constexpr int si_dont_move = 22;
	static constexpr int polymorph = 32;
	static constexpr int petra = 35;
	static constexpr int naked = 38;

	static constexpr int num_spots = 18;
	// The two hands and the ammunition spot.
	static constexpr int lhand = 3;
	static constexpr int rhand = 8;
	static constexpr int ammo_spot = 11;
	static constexpr int num_properties = 12;
	enum Property {
		strength = 0,
		dexterity = 1,
		intelligence = 2,
		health = 3,
		combat = 4,
		mana = 5,
		magic = 6,
		training = 7,
		exp = 8,
		food_level = 9,
		sex_flag = 10,
		missile_weapon = 11,
	};
	// Alignments.
	enum { neutral = 0, friendly = 1, hostile = 2, unknown_align = 3 };
	// The schedule types the actor code itself names.
	enum { combat_schedule = 0, loiter_schedule = 11, sleep_schedule = 14, wait_schedule = 15,
	       follow_avatar_schedule = 31, walk_to_schedule = 32 };

	// Every field to its initial value; the frame is 0.
	Actor(const std::string& name, int shapenum, int num = -1, int uc = -1);
	// An unnamed, unnumbered actor of that shape and frame, with no usecode
	// function of its own.
	explicit Actor(int shapenum = -1, int framenum = 0);
	// Leaves no entry of the timer queue pointing at it, and frees its
	// actions, timers, schedule and named values.
	~Actor() override;

	// Game_object and container operations the actor gives its own meaning.
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void activate(int event = 1) override;
	// The actor's own name when object flag 28 lets it show, else the name
	// of its shape.
	std::string get_name() const override;
	int weight_limit() const override;
	bool accept_dropped(Game_object* dropped) override;
	bool get_kind_flag(int n) const override { return get_type_flag(n); }
	Actor* to_actor() override { return this; }
	const Actor* to_actor_const() const override { return this; }
	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	bool add_to_spot(Game_object* obj, int spot, bool dont_check = false, bool force = false,
	                 bool noset = false) override;
	Game_object* find_ammo(int weapon, int needed, bool search) override;
	int get_attack_range(const Weapon_info* winf, int range) const override;
	// Actors are saved with the NPC files, not in the IREG data.
	void write_ireg(ODataSource&) override {}
	int ireg_size() override { return 0; }
	int get_usecode_id() const override;
	bool set_usecode_function(int function, const std::string& fname) override;
	void remove(Game_object* obj) override;
	int reshape_content(Game_object* obj, int shapenum) override;
	// The ready spot (0 .. 17) holding the object; -1 when none.
	int spot_of(const Game_object* obj) const override;
	Game_object* object_in_spot(int spot) const override {
		return spot >= 0 && spot < num_spots ? spots[static_cast<size_t>(spot)] : nullptr;
	}
	void run_spot_usecode(int spot, Game_object* obj, int event) override;

	// The operations the actor classes add, in this order.
	virtual void set_schedule_and_place(int new_schedule_type, const Tile_pos& dest, int delay = -1);
	virtual void switched_chunks(World_chunk*, World_chunk*) {}
	virtual void update_schedule(int, int = -1, const Tile_pos* = nullptr) {}
	virtual uint32_t get_type_flags() const { return type_flags; }
	virtual bool is_slime() const { return false; }
	virtual int armor_points() const;
	// The record of the object in the weapon hand, with its damage as points
	// and its shape; points 1, shape -1 and null without a weapon.
	virtual const Weapon_info* weapon_info(int& points, int& shape, Game_object** weapon = nullptr) const;
	// An actor that can no longer fly drops to the floor below it and is hurt.
	virtual void drop_if_flying();
	virtual void lie_down(bool force = false);
	virtual void die(Game_object* attacker);
	virtual void set_schedule_list(std::vector<Schedule_entry>&) {}
	virtual void set_schedule_type_at(int, int) {}
	virtual void set_schedule_place_at(int, const Tile_pos&) {}
	virtual void remove_schedule_at(int) {}
	virtual const std::vector<Schedule_entry>* schedule_list() const { return nullptr; }
	virtual const Schedule_entry* schedule_entry_for_period(int) const { return nullptr; }

	// The base actor has no step of its own: the Avatar's and the NPCs' are
	// theirs.
	void on_timer(uint64_t now, uintptr_t udata) override;

	// The action holder. The new action (which may be null) becomes the
	// actor's; the one it replaces is retired, and whatever the retirement
	// hands back waits in retired_actions until the next timer call.
	void assign_action(Actor_action* new_action);
	Actor_action* get_action() const { return action.get(); }
	const std::vector<std::unique_ptr<Actor_action>>& get_retired_actions() const { return retired_actions; }
	void stop_action();
	void begin_stepping(int delay, int start_delay = 0);
	void begin_stepping_std();
	// Where the current action leads; the actor's own tile without one.
	Tile_pos destination_tile() const;
	int get_frame_time() const { return frame_time; }
	void set_frame_time(int ms) { frame_time = ms; }
	// The smooth-walk glide: the offset still to go, shrinking from
	// (glide_dx, glide_dy) to 0 over glide_ms from glide_start; false when
	// none is left.
	bool glide_offset(int& dx, int& dy) const;
	uint32_t get_glide_start() const { return glide_start; }
	int get_glide_ms() const { return glide_ms; }
	void set_glide(int dx, int dy, uint32_t start, int ms) {
		glide_dx = dx;
		glide_dy = dy;
		glide_start = start;
		glide_ms = ms;
	}
	void clear_glide() { glide_ms = 0; }
	// Whether the actor cannot stand at t; when it can, t takes the lift it
	// would stand on. From is where it comes from (its own tile when null);
	// the extra movement kinds join its own.
	bool tile_is_blocked(Tile_pos& t, const Tile_pos* from = nullptr, uint32_t extra_flags = 0);
	// Formation following: whether the ground at (x, y) is poisonous for
	// this actor (the swamps a follower keeps out of).
	bool swamp_at(int x, int y) const;
	// Whether the actor can get next to the object, or the tile, by its own
	// movement kinds with a clear line at the end.
	bool can_reach_object(Game_object* target);
	bool can_reach_tile(const Tile_pos& tile);
	// The first object next to the object's ground rectangle in the
	// direction (0 north, clockwise) at the object's lift; null when none.
	static Game_object* find_object_in_direction(const Game_object* obj, int dir);
	const Walk_frame_set* get_walk_frames() const { return frames; }
	// Stepping. The blocker of t may make room; true when t stays blocked.
	bool is_step_blocked(Tile_pos& t, bool force);
	bool step_aside(Actor* pusher, int dir) override;
	// Out of the old chunk (may be null) onto tile (tx, ty) of the new one; a
	// frame or lift below 0 stays. The actor must be held by a shared owner.
	void move_into_chunk(World_chunk* old_chunk, World_chunk* new_chunk, int tx, int ty, int frame, int lift);
	// The smooth slide from the tile stepped from, with the offset still
	// outstanding of the glide before.
	void begin_step_glide(const Tile_pos& from, int carry_x, int carry_y);
	uint32_t get_last_step_ticks() const { return last_step_ticks; }
	int get_pace() const { return pace; }
	// Every fifth step of a shape that shakes the ground shakes it; answers
	// whether the shape does.
	bool quake_on_walk();
	int get_quake_steps() const { return quake_steps; }
	// Process-wide times a step glide must take (0: its own): set around the
	// steps of a formation walk, and around the followers of a leader's step.
	static int get_step_time_override();
	static void set_step_time_override(int ms);
	static int get_glide_time_override();
	static void set_glide_time_override(int ms);
	// Walks: by a planned path, or straight at the tile.
	bool walk_to_tile_by_path(const Tile_pos& src, const Tile_pos& dest, int delay, int start_delay = 0,
	                          int dist = 0, int max_blocked = 3);
	void walk_straight_to_tile(const Tile_pos& dest, int delay, int start_delay = 0, int max_blocked = 3);
	// One step of pacing along an axis (which: along x), shared by the
	// pacing schedule and the patrol: walking on while nothing was in the
	// way; at an obstacle an actor in it is asked aside, anything else makes
	// the pacer stand, turn left twice and walk back. phase and blocked are
	// the caller's, carried from step to step.
	static void pace_step(Actor* actor, bool which, int& phase, Tile_pos& blocked, int delay);
	// Walks to a chair (the nearest free one within 24 tiles when none is
	// given) and sits down on it; out is the chair. False when no seat is
	// free or none can be reached.
	static bool sit_down_on(Actor* actor, Game_object* chair, int delay, Game_object*& out);
	// A plate on a table within a tile, on the actor's floor band.
	Game_object* find_table_plate() const;
	// Food in the weapon hand, taken from the contents or made.
	void ready_food();
	int get_walk_frame_index() const { return walk_frame_index; }
	void set_walk_frame_index(int i) { walk_frame_index = i; }

	// Frames and painting.
	// The walk cycle for the 8-way direction (by its quarter).
	const Frames_sequence& frames_for_direction(int dir) const;
	int rotated_frame(int quarter_turns) const override;
	// The frames of an attack toward dir; answers their count (0: none).
	int swing_frames(int weapon_shape, bool ranged, int dir, std::array<int, 4>& out) const;
	// A frame the shape lacks falls back to a pose it has.
	void change_frame(int frame) override;
	int fallback_frame(int frame) const;
	void stand_if_following();
	int shown_weapon_shape() const;
	// The weapon's offset from the actor's screen position, and its frame.
	bool weapon_hold_position(int& x, int& y, int& weapon_frame) const;
	void update_weapon_area();
	void paint_figure();
	// The special colour (of the shape library's) that outlines the actor's
	// state: hit, charmed, paralysed, protected, cursed, poisoned, first match;
	// -1 for none.
	int outline_colour() const;
	void paint() override;
	// The screen area of the actor, its held item and (with_weapon or while
	// casting) its weapon joins the dirty area; false when it is off the window.
	bool add_dirty_area(bool with_weapon);
	struct Weapon_rect {
		int32_t x = 0, y = 0, w = 0, h = 0;
	};
	const Weapon_rect& get_weapon_rect() const { return weapon_rect; }
	int get_rest_time() const { return rest_time; }
	void set_rest_time(int ms) { rest_time = ms; }
	// The actor's part of the screen joins the dirty area.
	void add_dirty_area() { add_dirty_area(false); }

	// Names, numbers and usecode.
	const std::string& get_npc_name() const { return name; }
	void assign_name(const std::string& text) { name = text; }
	std::string display_name() const;
	int get_npc_num() const { return npc_number; }
	void set_npc_num(int num) { npc_number = static_cast<int16_t>(num); }
	int get_alt_npc_num() const { return alt_npc_number; }
	void set_alt_npc_num(int num) { alt_npc_number = static_cast<int16_t>(num); }
	int get_party_index() const { return party_index; }
	void set_party_index(int i) { party_index = static_cast<int16_t>(i); }
	// An NPC number that is free: the actor is in no chunk and nobody keeps it.
	bool is_unused() const { return unused; }
	void set_unused(bool on) { unused = on; }
	bool is_usecode_assigned() const { return usecode_assigned; }
	const std::string& get_usecode_name() const { return usecode_name; }
	int get_npc_id() const { return npc_id; }
	void set_npc_id(int id) { npc_id = static_cast<uint8_t>(id & 31); }

	// Flags 0 .. 31 without any side effect; the actor repaints.
	void put_flag_bit(int flag, bool on);
	// Type flags 0 .. 15; any other number is never set.
	bool get_type_flag(int flag) const { return flag >= 0 && flag < 16 && (type_flags & (uint32_t{1} << flag)) != 0; }
	void set_type_flag(int flag);
	void clear_type_flag(int flag);
	void set_type_flags(uint32_t word);

	// Properties 0 strength, 1 dexterity, 2 intelligence, 3 health, 4 combat,
	// 5 mana, 6 magic, 7 training, 8 experience, 9 food, 10 female, 11 holds a
	// missile weapon; any other number reads 0 and is not stored.
	int property_value(int n) const;
	void set_property_value(int n, int value);
	// The property as the actor's state changes it: asleep, paralysed, dead,
	// charmed, cursed, the boost of object flag 12 and the companion class.
	int effective_property(int n) const;
	// Experience 100 is level 1, each doubling one more.
	static int experience_level(int experience);
	// Hits and damage (actor_combat.cpp). The attack roll; an attack that
	// hit (null: the actor is dead or below 0 health after an attacker's
	// hit); the weapon's damage with its powers (-1: an explosion does it);
	// the rolled damage against armour; health lost (immunities, the floor
	// of -50, feedback, bleeding, unconsciousness and death).
	bool try_hit(Game_object* attacker, int attack) override;
	Game_object* on_attacked(Game_object* attacker, int weapon, int ammo, bool explosion) override;
	int figure_weapon_damage(Game_object* attacker, int weapon, int ammo, bool explosion) override;
	int deal_damage(Game_object* attacker, int strength, int points, int type, int bonus = 0,
	                int* exp = nullptr) override;
	int lose_health(int damage, int type, Game_object* attacker, int* exp = nullptr) override;
	// Whom to fight; start_combat switches an NPC outside the party to combat.
	void set_attack_target(Game_object* obj, bool start_combat);
	// The party takes up arms, the victim fights back, witnesses cry for the
	// guards (at most once in 10 s for the whole process, but by chance).
	void react_to_attacker(Game_object* attacker);
	// The Avatar and the party members stand on one side of a fight.
	bool on_party_side() const;
	// The target is there and, when an actor, not dead.
	bool has_live_target() const;
	// The experience killing the actor is worth.
	int kill_experience() const;
	// For tests: no cry for the guards has been heard yet.
	static void forget_last_guard_cry();
	// Death and revival (actor_death.cpp): back to life at the body (none:
	// outside the world); null when it cannot be brought back from it.
	Actor* revive_from_body(Dead_body* body);

	// Alignment and condition.
	int get_alignment() const { return alignment; }
	void set_alignment(int a) { alignment = static_cast<int16_t>(a); }
	int get_saved_alignment() const { return saved_alignment; }
	void set_saved_alignment(int a) { saved_alignment = static_cast<int16_t>(a); }
	int effective_alignment() const;
	// A target of Friend Mode attacks: a hostile numbered NPC, or a creature
	// the host has numbered for its guests.
	bool is_foe() const;
	bool is_able_to_act() const;
	bool is_controllable() const;
	bool in_si_hostile_area() const;
	bool under_script_control() const;
	bool is_dormant() const { return dormant; }
	void set_dormant(bool on) { dormant = on; }
	// A hit when a roll of 1 .. 29 beats the defence with the attack, or is 29.
	static bool roll_to_hit(int attack, int defence);

	// Daily needs.
	virtual void consume_food();
	void hunger_complaint();
	void regenerate(bool also_mana);
	void fall_asleep();
	// The cold step the clock gives the party at every new game minute
	// (freezing: the Avatar's object flag 37).
	virtual void update_temperature(bool freezing);
	int get_temperature() const { return temperature; }
	void set_temperature(int value);
	int total_warmth() const;
	// Makes the actor's current schedule afresh, of the same type, when its
	// superchunk leaves memory around it; a walk to a new place goes on.
	void restart_schedule();

	// Body and shape.
	void refresh_avatar_shape();
	void polymorph_to(int shapenum);
	void set_polymorph_default();
	int base_shape() const;
	int inventory_gump_shape() const;
	void show_inventory();
	// The skin number of the avatar skin table.
	int32_t get_skin_color() const { return skin_color; }
	void set_skin_color(int32_t skin) { skin_color = skin; }
	// This actor's record of the avatar skin table, by its skin, its sex and
	// whether the Serpent Isle body shapes are loaded; null when none fits.
	const Skin_data* get_skin_info() const;
	// The shape before a polymorph; -1 when not polymorphed.
	int get_saved_shape() const { return saved_shape; }
	void set_saved_shape(int shape) { saved_shape = static_cast<int16_t>(shape); }

	// The shape's answers about the creature.
	bool has_creature_cries() const;
	bool sees_invisible() const;
	bool can_talk() const;
	bool is_intelligent() const;
	int immunity_to(int damage_type) const;

	// The hit flash and the casting display.
	bool was_hit() const { return hit; }
	void set_hit(bool on) { hit = on; }
	void flash_hit();
	// Friend Mode: the host's place, frame and flag 0 for this actor; the
	// move keeps its glide (app/friend_relays.cpp).
	void apply_sync_record(const Actor_sync_record& record);
	void start_casting_timer(int n);
	int get_casting_mode() const { return casting_mode; }
	void set_casting_mode(int mode) { casting_mode = static_cast<int16_t>(mode); }
	int get_casting_shape() const { return casting_shape; }
	void set_casting_shape(int shape) { casting_shape = shape; }
	bool get_halo() const { return halo; }
	void set_halo(bool on) { halo = on; }

	// A strike prepared by usecode.
	void set_strike(Game_object* target, const Tile_pos& tile, int weapon);
	Game_object* get_strike_target() const { return strike_target.lock().get(); }
	const Tile_pos& get_strike_tile() const { return strike_tile; }
	int get_strike_weapon() const { return strike_weapon; }
	bool strike_stored_target();
	void bleed();

	// Named values; nothing that is not in the pool of names is found.
	int named_attribute(const std::string& key) const;
	void set_named_attribute(const std::string& key, int value);

	// The current attack target; null once it is gone.
	Game_object* get_target() const { return target.lock().get(); }
	void set_target(Game_object* obj);
	int get_oppressor() const { return oppressor; }
	void set_oppressor(int num) { oppressor = static_cast<int16_t>(num); }
	int get_attack_mode() const { return attack_mode; }
	// The player chose the attack mode (bit 5 of the NPC record's attack byte).
	bool is_attack_mode_set() const { return attack_mode_set; }
	void set_attack_mode(int mode, bool by_player = false) {
		attack_mode = mode;
		attack_mode_set = by_player;
	}

	// Schedule state.
	int get_schedule_type() const { return schedule_type; }
	void set_schedule_type(int type) { schedule_type = static_cast<uint8_t>(type); }
	Schedule* get_schedule() const { return schedule.get(); }
	// The actor owns it from here; null ends the schedule object.
	void set_schedule(std::unique_ptr<Schedule> s);
	int get_prev_schedule_type() const;
	const Tile_pos& get_schedule_loc() const { return schedule_loc; }
	void set_schedule_loc(const Tile_pos& loc) { schedule_loc = loc; }
	int get_restarted_schedule() const { return restarted_schedule; }
	void set_restarted_schedule(int type) { restarted_schedule = type; }
	// The actor's NPC timers, made on first use.
	Npc_timer_set& get_timers();
	Npc_timer_set* find_timers() const { return timers.get(); }

	// Ready spots, equipment and the light carried.
	void get_ready_spots(const Game_object* obj, int& ready, int& alt1, int& alt2) const;
	// The spot a pair readiness (18 .. 21) stands for: 3, 4, 10 and 2.
	static int pair_spot(int spot);
	bool can_ready_in_spot(const Game_object* obj, int spot) const;
	int find_best_spot(const Game_object* obj) const;
	bool add_readied(Game_object* obj, int spot, bool dont_check = false, bool force = false, bool noset = false);
	int find_readied(const Game_object* obj) const { return spot_of(obj); }
	void signal_all_readied();
	bool is_two_handed() const { return two_handed; }
	bool is_pair19_worn() const { return pair19_worn; }
	bool is_pair20_worn() const { return pair20_worn; }
	bool is_pair21_worn() const { return pair21_worn; }
	bool cannot_stow_spellbook(const Game_object* obj) const;
	// The light, immunities and powers of what the light spots hold.
	void recount_light();
	void drop_light_of(const Game_object* obj);
	// The light the actor carries.
	int get_light_count() const { return light_count; }
	void set_light_count(int count) { light_count = count; }
	uint8_t get_gear_immunities() const { return gear_immunities; }
	// The frame flags of the readied objects, or-ed; bit 12: spells need no
	// reagents.
	uint16_t get_gear_powers() const { return gear_powers; }
	bool weapon_is_usable();
	Game_object* find_best_ammo(int family, int needed = 1);
	void ready_ammo(Game_object* newammo);
	bool equip_best_shield();
	bool equip_best_weapon();
	void stow_hand_items();
	bool stow_in_carry_spots(Game_object* obj, Game_object_shared& holder);
	void put_back_or_drop(Game_object* obj);

	// The NPC record of the NPC files. The writer changes nothing in the
	// actor; the reader fills an actor fresh from its constructor, reads its
	// contents and special entries, and places it. num is 0 for the Avatar,
	// the slot for an NPC, -1 for a monster; in_use_ignored is the file's
	// flag, false at its start. A record cut short by the end of the data
	// raises file_read_exception before anything of it is taken.
	void write_npc_record(ODataSource& out);
	void read_npc_record(IDataSource& in, int num, bool trust_usecode, bool& in_use_ignored);
	// The readied objects with their spots, then the rest, then the end byte;
	// nothing at all when empty.
	void write_contents(ODataSource& out) override;
	// The schedule staged by the record reader for the NPC files to resume.
	const Tile_pos& get_next_schedule_loc() const { return next_schedule_loc; }
	void set_next_schedule_loc(const Tile_pos& loc) { next_schedule_loc = loc; }
	int get_next_schedule() const { return next_schedule; }
	// How deep switches asked for from within a new schedule's first step
	// may nest.
	static constexpr int most_nested_schedule_switches = 8;
	// Switches to the schedule number (a ready-made schedule in the holder
	// replaces the current one); after a load, an NPC in the world and not in
	// the party takes up the schedule its record staged. A switch asked for
	// while the schedule ends (its ending, a scripted one's usecode) is
	// refused, and so is one nested deeper than the bound: a schedule that
	// switches itself cannot recurse without end. Each refusal is one line.
	void change_schedule(int new_schedule_type, std::unique_ptr<Schedule>* holder = nullptr);
	void resume_schedule();
	// Following a leader: one decision of where to walk (or to be set down
	// near a leader far ahead); and a walk in from the edge of the view to a
	// free spot near the target, true when it started (wait: the game runs
	// until the walk has begun).
	void trail_leader(Actor* leader);
	bool approach_from_offscreen(Game_object* target, bool wait);
	// Object flags with the timers they carry.
	void set_flag(int flag) override;
	void clear_flag(int flag) override;
	// Named values from a special entry: name, NUL, 16-bit value each; a
	// record running past the end is not applied and ends the list.
	void load_named_values(const unsigned char* data, int len) override;
	void list_named_attributes(std::vector<std::pair<std::string, int>>& list) const;
	// Conditions: the alignment usecode gives, which a charm holds back; the
	// rule that a charmed party member fights on the hard setting; the
	// sleepers that stay in bed.
	void assign_alignment(int value);
	void apply_hard_charm();
	bool is_special_sleeper() const;
	// The map-editor exchange of an NPC's record: sent for editing, and the
	// record that comes back applied (a new NPC is placed where the user
	// clicks).
	bool edit_in_studio() override;
	static void update_from_studio(const unsigned char* data, int length);

protected:
	// The move of a game object, clearing unused once in a chunk; answers
	// whether the actor is in a chunk now.
	bool move_as_object(int newtx, int newty, int newlift, int newmap);
	// Frees every retired action.
	void delete_retired_actions();
	// One step of the current action, requeued after what it asks for: the
	// part of the step timers that the Avatar's and the NPCs' share.
	void step_current_action(uint64_t now);
	// Requeued after the delay from now.
	void requeue_after(uint64_t now, int delay);
	// The timer queue's clock.
	static uint64_t queue_now();

private:
	void set_pair_blocks(int ready, int alt1, int alt2, int spot);
	void or_gear_of(const Game_object& obj);
	void note_weapon(int spot, bool noset);
	// Poison, curse, charm, sleep and paralysis in that order, then magebane.
	void apply_weapon_powers(int powers, int attacker_intelligence, Actor* attacker);

	std::string name;
	int32_t usecode_function = -1;
	bool usecode_assigned = false;
	std::string usecode_name;
	bool unused = false;
	int16_t npc_number = -1;
	int16_t alt_npc_number = -1;
	int16_t party_index = -1;
	std::array<int32_t, num_properties> properties{};
	std::unique_ptr<std::map<const std::string*, int>> named_attributes;
	uint8_t temperature = 0;
	int16_t saved_shape = -1;
	int16_t oppressor = -1;
	std::weak_ptr<Game_object> target;
	int16_t casting_mode = 0;
	int32_t casting_shape = -1;
	std::weak_ptr<Game_object> strike_target;
	Tile_pos strike_tile{-1, -1, 0};
	int32_t strike_weapon = -1;
	int32_t attack_mode = 0;
	const Walk_frame_set* frames = nullptr;
	uint8_t schedule_type = loiter_schedule;
	Tile_pos next_schedule_loc{0, 0, 0};
	Tile_pos schedule_loc{0, 0, 0};
	uint8_t next_schedule = 255;
	std::unique_ptr<Schedule> schedule;
	int32_t restarted_schedule = -1;
	bool dormant = true;
	// The schedule's ending runs; and how many switches are under way.
	bool schedule_ending = false;
	int8_t schedule_switches = 0;
	bool schedule_switch_refused(int new_schedule_type) const;
	void end_schedule(int new_schedule_type);
	bool hit = false;
	bool halo = false;
	bool attack_mode_set = false;
	int16_t alignment = neutral;
	int16_t saved_alignment = neutral;
	// Not owning: the objects are also contents.
	std::array<Game_object*, num_spots> spots{};
	bool two_handed = false;
	bool pair19_worn = false;
	bool pair21_worn = false;
	bool pair20_worn = false;
	int32_t light_count = 0;
	uint32_t type_flags = 0;
	uint8_t gear_immunities = 0;
	uint16_t gear_powers = 0;
	uint8_t npc_id = 0;
	int32_t skin_color = -1;
	std::unique_ptr<Actor_action> action;
	std::vector<std::unique_ptr<Actor_action>> retired_actions;
	int32_t frame_time = 0;
	int32_t walk_frame_index = 0;
	int32_t glide_dx = 0;
	int32_t glide_dy = 0;
	uint32_t glide_start = 0;
	int32_t glide_ms = 0;
	uint32_t last_step_ticks = 0;
	int32_t pace = 0;
	int32_t quake_steps = 0;
	std::unique_ptr<Npc_timer_set> timers;
	Weapon_rect weapon_rect;
	int32_t rest_time = 0;
};

// Blood on the ground at the tile: a stain of shape 912 near the object
// grows by a frame up to last, or a new one starts at first or first + 1.
void make_splat(Game_object* obj, int first, int last, const Tile_pos& tile);

// Whether the flat at the world tile is poisonous ground; with an actor, not
// for one whose gear makes it immune.
bool poisonous_ground_at(const Actor* actor, int x, int y);

#endif
