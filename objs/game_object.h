#ifndef LNTF_OBJS_GAME_OBJECT_H
#define LNTF_OBJS_GAME_OBJECT_H

#include "objs/paint_links.h"
#include "objs/tile_pos.h"
#include "shapes/shapeid.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Actor;
class Barge_object;
class Chunk_cache;
class Container_game_object;
class Dead_body;
class Egg_object;
class Npc_actor;
class ODataSource;
class Shape_info;
class Spellbook_object;
class Terrain_game_object;
class Virtue_stone_object;
class Weapon_info;
class World_chunk;
class World_map;

class Game_object;
using Game_object_shared = std::shared_ptr<Game_object>;
using Game_object_weak = std::weak_ptr<Game_object>;
using Game_object_vector = std::vector<Game_object*>;
using Actor_vector = std::vector<Actor*>;
using Egg_vector = std::vector<Egg_object*>;

// The shape, quality and frame that every nearby search and container
// search matches.
constexpr int c_any_shapenum = -359;
constexpr int c_any_qual = -359;
constexpr int c_any_framenum = -359;

// The root of every object of the world: a shape and frame placed on a tile
// and lift of a chunk, with a quality and the paint-order links to the
// objects it overlaps. Objects are owned by shared pointers and made through
// create(), so that a plain pointer can always be turned back into a shared
// one.
class Game_object : public ShapeID, public std::enable_shared_from_this<Game_object> {
public:
	template <class T, class... Args>
	static std::shared_ptr<T> create(Args&&... args) {
		return std::make_shared<T>(std::forward<Args>(args)...);
	}

	~Game_object() override = 0;
	Game_object(const Game_object&) = delete;
	Game_object& operator=(const Game_object&) = delete;

	World_chunk* get_chunk() const { return chunk; }
	int get_tx() const { return tx; }
	int get_ty() const { return ty; }
	int get_lift() const { return lift; }
	// Inside a container: the place of the frame's origin in the gump's
	// object area (the tile bytes hold it); (255, 255) for no place yet.
	int get_gx() const { return tx; }
	int get_gy() const { return ty; }
	void set_gump_place(int gx, int gy) {
		tx = static_cast<uint8_t>(gx);
		ty = static_cast<uint8_t>(gy);
	}
	int get_quality() const { return quality; }
	// The next and previous object of the chunk's (or container's) ring.
	Game_object* get_next() const { return next.get(); }
	Game_object* get_prev() const { return prev; }
	uint32_t get_render_seq() const { return render_seq; }
	void set_render_seq(uint32_t seq) { render_seq = seq; }
	// Painted before and after this object.
	const Paint_links& get_dependencies() const { return dependencies; }
	const Paint_links& get_dependors() const { return dependors; }

	// Places and footprints.
	Tile_pos get_tile_pos() const;
	int chunk_x() const;
	int chunk_y() const;
	World_map* world_map() const;
	int map_number() const;
	Tile_pos footprint_center() const;
	Tile_rect ground_rect() const;
	Tile_box get_box() const;
	bool occupies_tile(const Tile_pos& tile) const;
	bool is_shut_door() const;
	Game_object* get_top_owner();
	const Game_object* get_top_owner() const;
	const Game_object* get_top_owner_const() const { return get_top_owner(); }
	void move_to_tile(const Tile_pos& tile, int map = -1) { move(tile.x, tile.y, tile.z, map); }
	int get_facing_dir() const;

	// Distances in whole tiles, the short way round the world.
	int distance_to(const Game_object& other) const;
	int distance_to_tile(const Tile_pos& tile) const;
	int direction_to(const Game_object& other) const;
	int direction_to_tile(const Tile_pos& tile) const;
	int direction_to_rect(const Game_object& other) const;
	// Whether an actor other than ignore stands on this object's ground
	// rectangle at its floor band (a bed someone already lies in).
	bool footprint_taken_by_other(const Actor* ignore) const;
	// Whether the tile in front of this object by its frame (a chair's
	// seat) is no place for the actor to sit.
	bool front_tile_blocked(const Actor* actor) const;

	// Searches of the current map around a tile; each appends to the vector
	// and answers how many it added. Masks: 4 NPC shapes only, 8 living NPC
	// shapes only, 16 eggs and barges too, 32 invisible objects too, 64
	// invisible party members too, 128 transparent shapes too.
	static int collect_nearby(Game_object_vector& vec, int x, int y, int shape, int distance, int mask,
	                          int quality = c_any_qual, int frame = c_any_framenum, bool exclude = false);
	static int collect_nearby_actors(Actor_vector& vec, int x, int y, int shape, int distance, int mask,
	                                 int quality = c_any_qual, int frame = c_any_framenum, bool exclude = false);
	static int collect_nearby_eggs(Egg_vector& vec, int x, int y, int shape, int distance, int mask,
	                               int quality = c_any_qual, int frame = c_any_framenum, bool exclude = false);
	static int search_nearby_at(Game_object_vector& vec, const Tile_pos& pos, int shape, int distance, int mask,
	                            int quality = c_any_qual, int frame = c_any_framenum, bool exclude = false);
	static int search_nearby_actors_at(Actor_vector& vec, const Tile_pos& pos, int shape, int distance,
	                                   int mask = 0);
	static int search_nearby_eggs_at(Egg_vector& vec, const Tile_pos& pos, int shape, int distance,
	                                 int quality = c_any_qual, int frame = c_any_framenum);
	int search_nearby(Game_object_vector& vec, int shape, int distance, int mask, int quality = c_any_qual,
	                  int frame = c_any_framenum) const;
	int search_nearby_actors(Actor_vector& vec, int shape, int distance, int mask = 0) const;
	int search_nearby_eggs(Egg_vector& vec, int shape, int distance, int quality = c_any_qual,
	                       int frame = c_any_framenum) const;
	static Game_object* nearest_of_shapes_at(const Tile_pos& pos, const std::vector<int>& shapes,
	                                         int distance = 24);
	Game_object* nearest_of_shapes(Game_object_vector& vec, const std::vector<int>& shapes,
	                               int distance = 24) const;

	// Paint order.
	void clear_dependencies();
	bool trade_places(Game_object& other);
	// 0 when a is painted after b, 1 when before it, -1 when they have no order.
	static int compare_paint_order(Game_object& a, Game_object& b);
	// Colours -255 .. -1 are palette indices by their negation, 0 .. 6 the
	// shape library's outline colours, anything else colour 255.
	void draw_outline(int colour) const;
	// The object's screen rectangle grown by 5 pixels joins the game
	// window's dirty area.
	void add_dirty() const;

	// Quantities, weights and volumes.
	int get_quantity() const;
	int get_volume() const;
	// Adds a signed amount to the count of a quantity object (at most 100)
	// and answers the part of the amount not applied. An object that runs
	// out, and any other object given a delta of 0 or less, leaves the world
	// (deleted is then set).
	int change_quantity(int delta, bool* deleted = nullptr);
	// The weight of a count of a shape, without an object.
	static int weight_of_quantity(int shapenum, int count);
	// Whether a container around the object (not the object itself) has a
	// locked shape.
	bool owner_has_flag4() const;

	// Barks: a text shown above the object and passed to the other players.
	void say_text(const std::string& text);
	void say_message(int msg);
	// A random engine message from first to last; nothing for an empty range
	// or a message past the table.
	void say_random_message(int first, int last);

	// Using and damage.
	// The durability, or when that is 0 the hit points the shape gives the
	// frame.
	int get_hit_points_value() const;
	bool has_usecode() const;
	// 0 when the weapon shoots nothing, 1 when it needs ammunition, 3 when
	// that ammunition is fired as a projectile of ready type 22; out gets
	// what find_ammo finds.
	int check_ammo(int weapon, int ammo, int projectile, bool require, Game_object** out = nullptr,
	               bool search = false);
	static void play_weapon_sound(Game_object* obj, int weapon, bool hit);
	// Applies an object record the map editor sent for the object it edits.
	static void apply_studio_update(const unsigned char* data, int length);
	// Opens the object's window; true when the double-click is answered.
	bool open_gump();

	// The shape's information (the shared fallback when it has none).
	const Shape_info& get_info() const { return ShapeID::get_info(); }

	// Virtual operations, in slot order.
	virtual void set_quality(int q) { quality = static_cast<int16_t>(q); }
	virtual int get_durability() const;
	virtual void set_durability(int hit_points);
	// x and y 0 .. 3071; map -1 is the map of the object's chunk.
	virtual void move(int newtx, int newty, int newlift, int newmap = -1);
	virtual void change_frame(int frnum);
	virtual void paint();
	virtual void paint_ground() = 0;
	virtual bool is_shown() const { return true; }
	virtual void activate(int event = 1);
	// True when map editing took the double-click.
	virtual bool edit_in_studio();
	virtual std::string get_name() const;
	// A keep pointer holds the object once the world lets go of it.
	virtual void remove_self(Game_object_shared* keep = nullptr);
	virtual Container_game_object* get_owner() const { return nullptr; }
	virtual void set_owner(Container_game_object*) {}
	virtual int get_weight() const;
	virtual int weight_limit() const;
	virtual bool is_movable() const { return false; }
	virtual bool accept_dropped(Game_object* dropped);
	virtual void set_flag(int) {}
	virtual void clear_flag(int) {}
	virtual bool get_flag(int) const { return false; }
	virtual void set_flag_deep(int) {}
	virtual bool get_kind_flag(int) const { return false; }
	virtual Actor* to_actor() { return nullptr; }
	virtual const Actor* to_actor_const() const { return nullptr; }
	virtual Npc_actor* to_npc() { return nullptr; }
	virtual const Npc_actor* to_npc_const() const { return nullptr; }
	virtual Barge_object* to_barge() { return nullptr; }
	virtual const Barge_object* to_barge_const() const { return nullptr; }
	virtual Terrain_game_object* to_terrain() { return nullptr; }
	virtual const Terrain_game_object* to_terrain_const() const { return nullptr; }
	virtual Container_game_object* to_container() { return nullptr; }
	virtual const Container_game_object* to_container_const() const { return nullptr; }
	virtual Egg_object* to_egg() { return nullptr; }
	virtual const Egg_object* to_egg_const() const { return nullptr; }
	virtual Spellbook_object* to_spellbook() { return nullptr; }
	virtual const Spellbook_object* to_spellbook_const() const { return nullptr; }
	virtual Virtue_stone_object* to_virtue_stone() { return nullptr; }
	virtual const Virtue_stone_object* to_virtue_stone_const() const { return nullptr; }
	virtual Dead_body* to_dead_body() { return nullptr; }
	virtual const Dead_body* to_dead_body_const() const { return nullptr; }
	virtual bool is_egg() const { return false; }
	virtual void load_named_values(const unsigned char*, int) {}
	virtual int count_contents(int, int, int) { return 0; }
	virtual int collect_contents(Game_object_vector&, int, int, int) { return 0; }
	virtual bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false);
	virtual bool add_to_spot(Game_object* obj, int spot, bool dont_check = false, bool force_spot = false,
	                         bool noset = false);
	virtual int add_amount(int amount, int, int, int, bool = false, bool = false) { return amount; }
	virtual int create_amount(int amount, int, int, int, bool = false) { return amount; }
	virtual int remove_amount(int amount, int, int, int) { return amount; }
	virtual Game_object* find_content(int, int, int) { return nullptr; }
	// This locked object opened with a key of its quality that the party
	// carries (on a guest, the host asked to use the companion's); true
	// when a key was used or asked for.
	bool try_party_keys();
	virtual Tile_pos get_original_tile_pos() const { return get_tile_pos(); }
	virtual bool step_aside(Actor*, int) { return false; }
	virtual int rotated_frame(int quarter_turns) const;
	virtual bool step(Tile_pos, int, bool = false) { return false; }
	virtual bool is_monster() const { return false; }
	virtual Game_object* find_ammo(int, int, bool) { return nullptr; }
	virtual int get_attack_range(const Weapon_info* winf, int range) const;
	virtual bool try_hit(Game_object*, int) { return true; }
	// Null when the attack destroyed the object.
	virtual Game_object* on_attacked(Game_object* attacker, int weapon, int ammo, bool explosion);
	// The damage done; -1 when the hit set off an explosion, which does it.
	virtual int figure_weapon_damage(Game_object* attacker, int weapon, int ammo, bool explosion);
	virtual int deal_damage(Game_object* attacker, int strength, int points, int type, int bias = 0,
	                        int* exp = nullptr);
	virtual int lose_health(int damage, int type, Game_object* attacker, int* exp = nullptr);
	virtual void write_ireg(ODataSource&) {}
	virtual int ireg_size() { return 0; }
	virtual void write_ifix(ODataSource&, bool) {}
	virtual void contents_read() {}
	virtual int get_body_npc_num() const { return -1; }
	virtual void remove_all_contents() {}
	virtual int get_usecode_id() const;
	virtual bool set_usecode_function(int, const std::string&) { return false; }

protected:
	Game_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0);

	// For the moves of subclasses that place the object themselves.
	void set_position(int tilex, int tiley, int lft) {
		tx = static_cast<uint8_t>(tilex);
		ty = static_cast<uint8_t>(tiley);
		lift = static_cast<uint8_t>(lft);
	}
	void set_invalid() { chunk = nullptr; }
	// The map a move with that number goes to: -1 the object's own.
	World_map* target_map(int newmap) const;
	// The chunk (made when missing) that a move to the tile of that map
	// goes to; null for a tile outside the world or no map.
	World_chunk* target_chunk(int newtx, int newty, int newmap) const;
	// The screen point of the object's hot spot; false without a window.
	bool screen_point(int& x, int& y) const;

private:
	friend class World_chunk;
	friend class Container_game_object;

	// The rings of a chunk's objects and of a container's contents, held
	// through first and the objects' next links: obj goes in before at (at
	// the end when at is null), or comes out.
	static void ring_insert(Game_object_shared& first, Game_object* at, Game_object* obj);
	static void ring_unlink(Game_object_shared& first, Game_object* obj);
	// Breaks the ring and lets its objects go one by one; visit sees each
	// while it is still held.
	template <class F>
	static void ring_release(Game_object_shared& first, F&& visit) {
		if (!first) {
			return;
		}
		Game_object_shared obj = std::move(first);
		obj->prev->next.reset();
		while (obj) {
			Game_object_shared after = std::move(obj->next);
			obj->prev = nullptr;
			visit(obj.get());
			obj = std::move(after);
		}
	}

	World_chunk* chunk = nullptr;
	uint8_t tx = 0;
	uint8_t ty = 0;
	uint8_t lift = 0;
	int16_t quality = 0;
	Game_object_shared next;
	Game_object* prev = nullptr;
	Paint_links dependencies;
	Paint_links dependors;
	uint32_t render_seq = 0;
};

// A fixed object of the IFIX files: never in a container, moved only by map
// editing, and its superchunk's IFIX data is written again when it changes.
class Ifix_game_object : public Game_object {
public:
	Ifix_game_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0)
	    : Game_object(shapenum, framenum, tilex, tiley, lft) {}
	~Ifix_game_object() override = default;

	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void paint_ground() override {}
	void remove_self(Game_object_shared* keep = nullptr) override;
	// Its IFIX record: 5 bytes in version 1 (v2 set), else 4.
	void write_ifix(ODataSource& out, bool v2) override;

protected:
	static void write_ifix_record(ODataSource& out, bool v2, int shape, int frame, int tx, int ty, int lift);
};

// A non-flat piece of a chunk pattern's ground layer. Moving or removing it
// edits the pattern: the flat it covered goes back and it takes its new tile.
class Terrain_game_object : public Game_object {
public:
	Terrain_game_object(int shapenum, int framenum, int tilex, int tiley, int lft = 0)
	    : Game_object(shapenum, framenum, tilex, tiley, lft), prev_flat(12, 0) {}
	~Terrain_game_object() override = default;

	const ShapeID& get_prev_flat() const { return prev_flat; }
	void move(int newtx, int newty, int newlift, int newmap = -1) override;
	void paint_ground() override { paint(); }
	void remove_self(Game_object_shared* keep = nullptr) override;
	Terrain_game_object* to_terrain() override { return this; }
	const Terrain_game_object* to_terrain_const() const override { return this; }

private:
	// Puts the covered flat back into the chunk's pattern.
	void restore_flat();
	ShapeID prev_flat;
};

// One weak reference per object, empty for a null pointer; an object that no
// shared pointer owns raises std::bad_weak_ptr.
void make_object_refs(const Game_object_vector& objs, std::vector<Game_object_weak>& refs);

// Shape classes whose quality means something in searches, creation and
// frame-keyed lookups.
constexpr bool is_quality_class(int shape_class) {
	return shape_class == 2 || shape_class == 6 || shape_class == 7 || shape_class == 11 || shape_class == 12 ||
	       shape_class == 13;
}

// The object last sent to the map editor (let go when it leaves the world,
// so that a later record never brings it back), and the summoning object
// last double-clicked.
extern Game_object_weak studio_edit_object;
extern Game_object_weak service_call_object;

#endif
