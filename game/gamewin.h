#ifndef LNTF_GAME_GAMEWIN_H
#define LNTF_GAME_GAMEWIN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The party the window owns.
#include "actors/party_roster.h"

class Held_scene_screen;
class Actor;
struct Tile_pos;
class Dead_body;
class Npc_actor;
class Npc_proximity_handler;
class World_chunk;
class Effect_list;
class Game_clock;
class Gump_handler;
class Barge_object;
class Game_object;
class IDataSource;
class ODataSource;
class World_map;
class Image_buffer8;
class Image_window8;
class Screen_palette;
class Shape;
class Timer_queue;
class Usecode_machine;
class Zip_reader;
class Background_noise;
class Drag_state;
class Map_painter;
class Gump;
class Map_patch_list;
class ShapeID;
struct Saveinfo_details;
struct Saveinfo_member;

// The "config/gameplay/enhancements" setting, kept where every subsystem can
// test it cheaply; the game window sets it from the configuration.
extern bool gameplay_enhancements;

// Settings the game window reads for the painters and the HUD: shields in
// the inventory, the minimap and its size.
extern bool show_shields;
extern bool minimap_enabled;
extern bool minimap_large;

// The buffer that frame and font painters paint into: the game window's image
// buffer, or whatever buffer a painter swapped in for the time being. Null
// while there is neither.
Image_buffer8* current_paint_buffer();

// A door used for an actor: as if unlocked, unless a companion steered with
// the override opens it, which Friend Mode asks of the host instead.
void use_door_for_actor(Actor* avatar, bool override_flag, Actor* actor, Game_object* door);

// The program's one game window. It owns the image window and the screen
// palette; its painted flag asks the next main-loop pass to show the window
// buffer.
class Game_window {
public:
	// A rectangle of buffer pixels.
	struct Rect {
		int x = 0;
		int y = 0;
		int w = 0;
		int h = 0;
	};

	// Becomes the program's game window until destroyed. Without an image
	// window (a process that paints nothing on screen) the palette shows
	// nowhere; with one, its buffer becomes the current paint buffer.
	Game_window();
	explicit Game_window(std::unique_ptr<Image_window8> image_window);
	// The program's window: an image window of these sizes, scale and
	// scalers, titled, and the gameplay settings read from the
	// configuration (and written back into it).
	Game_window(int window_width, int window_height, bool fullscreen, int game_width, int game_height, int scale,
	            int scaler, int fill_mode, int fill_scaler);
	~Game_window();
	Game_window(const Game_window&) = delete;
	Game_window& operator=(const Game_window&) = delete;

	// Null while there is none.
	static Game_window* get_instance() { return instance; }

	Image_window8* get_win() { return win.get(); }
	Screen_palette* get_pal() { return pal.get(); }
	void set_painted() { painted = true; }
	bool was_painted() const { return painted; }
	void clear_painted() { painted = false; }
	// A modal screen's presentation: when painting is pending, shows the
	// whole game buffer, counts the frame and clears the flag.
	void show_if_painted();
	// The current usecode machine, not owned; null while none is loaded.
	Usecode_machine* get_usecode() const { return usecode; }
	void set_usecode(Usecode_machine* machine) { usecode = machine; }
	// The Avatar, not owned; null while no game world is loaded.
	Actor* get_main_actor() const { return main_actor; }
	void set_main_actor(Actor* actor) { main_actor = actor; }
	// The actor the view follows, not owned; null while none.
	Actor* get_camera_actor() const { return camera_actor; }

	// The maps by number; map 0 is made with the window and is current until
	// another is used. The others are made, empty, on first use.
	World_map* get_map() const { return map; }
	World_map* get_map(int num) const;
	World_map* get_or_create_map(int num);
	// Makes map num current; a map that cannot be had is fatal.
	void use_map(int num);
	// One past the highest map number made (some below it may not exist).
	int get_map_count() const { return static_cast<int>(maps.size()); }
	// The barge the party travels on; null when none.
	Barge_object* get_moving_barge() const { return moving_barge; }
	// A new barge gathers its riders and starts moving; null stops the one
	// moving, which the view then remembers for its last glide.
	void set_moving_barge(Barge_object* barge);
	// A barge that goes leaves no pointer behind, and nothing is activated.
	void forget_barge(const Barge_object* barge);
	Barge_object* get_remembered_barge() const { return remembered_barge; }

	// The screen point of a tile's hot spot (its lower right pixel) relative
	// to the scroll position, a lift raising it 4 pixels up and left; tiles
	// just past the world's east or south seam come round.
	void tile_to_screen(int tx, int ty, int lift, int& sx, int& sy) const;
	// The hot spot of an object on the map.
	void object_screen_pos(const Game_object* obj, int& sx, int& sy) const;
	// The screen area of the object's current frame; all zero when it is not
	// on the map or has no frame.
	Rect object_screen_rect(const Game_object* obj) const;

	// The top-left tile of the view (tiles of 8 pixels).
	int get_scrolltx() const { return scrolltx; }
	int get_scrollty() const { return scrollty; }
	// Brought into the world's 0-3071 like set_scroll_tile, without its
	// reading of superchunks and the rest.
	void set_scroll(int tx, int ty);
	// The game area in pixels: the image window's game size, or the size
	// set here while there is no window.
	int get_game_width() const;
	int get_game_height() const;
	void set_view_size(int w, int h) {
		view_width = w;
		view_height = h;
	}
	// Places an object that is out of the world on the tile under the
	// screen point at that lift: 1 placed, 0 no room there or out of the
	// Avatar's reach, -1 placed where fixed objects hide it whole (it is
	// then out of the world again).
	int drop_object_on_map(Game_object* obj, int sx, int sy, int lift);
	// The same at the lowest lift (0-11) where it fits; true when placed.
	bool drop_object_at_lowest_lift(Game_object* obj, int sx, int sy);
	// Scrolls so that the tile is in the middle of the view, and repaints.
	void center_view_on(int tx, int ty, int lift = 0);
	// Scrolls by single tiles until the tile (moved up by half its lift)
	// lies in the scroll box; true when it scrolled.
	bool scroll_into_view(int tx, int ty, int lift);
	bool scroll_into_view(const Tile_pos& pos);

	// The bodies of NPCs by NPC number, not owned; grown by the IREG reader
	// (gamewin_bodies.cpp).
	std::vector<Dead_body*>& get_bodies() { return bodies; }
	// Stores the body at its NPC number (above 0), growing the table.
	void set_body(int npc_num, Dead_body* body);
	// A body that goes leaves no entry behind.
	void forget_body(const Dead_body* body);
	// The listed body of the NPC number; null when none.
	Dead_body* body_of(int npc_num) const;

	// ---- Fights (gamewin_combat.cpp) ----
	// Combat mode flips; the party's schedules follow it once they exist.
	void toggle_combat();
	// The player's hand in the world: a double click at a game point, the
	// use of an object (in_gump: picked in a gump), the order for a party
	// member to attack, a theft seen, and the end of arrests near the
	// Avatar.
	void double_click_at(int x, int y);
	void use_object(Game_object* obj, bool in_gump);
	void order_party_member_attack(int x, int y);
	void report_theft(Actor* thief);
	void stop_arrests();
	// A party member who died leaves the party for the list of the dead
	// (at most 16); one brought back from that list joins again at the end.
	void party_update_for_death(Actor* actor);
	std::vector<int> get_dead_party_members() const;

	// The running special effects and floating texts, and the open gumps.
	Effect_list* get_effects() { return effects.get(); }
	Gump_handler* get_gump_handler() { return gump_handler.get(); }

	// The actors by NPC number; entries may be empty. Null for a number
	// outside the table.
	Actor* npc_by_number(int num) const;
	int get_num_npcs() const { return static_cast<int>(npcs.size()); }
	// Stores the actor at its NPC number: the table grows by one at its end,
	// or the actor replaces an empty or unused entry.
	void set_npc(Actor* npc, int num);
	// Numbers and names are hidden from the player: in Serpent Isle while
	// the Avatar has object flag 25. Black Gate's rule reads a usecode global
	// flag, which the usecode machine does not keep yet.
	bool stats_hidden() const;

	// The queue of timed events and the game clock that runs on it.
	Timer_queue* get_tqueue() { return tqueue.get(); }
	Game_clock* get_clock() { return clock.get(); }

	// Ms between two ticks of the clock: 1000 / "config/video/fps", 200 for a
	// rate below 1. At least 1 ms, so that the clock never falls due again
	// within the activation that runs it.
	int get_frame_delay() const { return frame_delay; }
	void set_fps(int fps);

	// Ms per game tick: the standard delay of an actor's step and the unit
	// of the eggs' and effects' delays.
	int get_std_delay() const { return frame_delay; }
	bool in_combat() const { return combat; }
	void set_in_combat(bool on) { combat = on; }
	// "config/gameplay/formation": the party follows in formation.
	bool walk_in_formation() const { return formation; }
	void set_walk_in_formation(bool on) { formation = on; }
	// "config/gameplay/combat/charmDifficulty" is "hard".
	bool charm_is_hard() const { return charm_hard; }
	void set_charm_hard(bool on) { charm_hard = on; }
	// Where the Avatar stands: in a cave chunk (the roof over it is below).
	bool in_cave() const { return cave; }
	void set_in_cave(bool on) { cave = on; }
	// The window's own work once the Avatar stepped into another chunk.
	void avatar_switched_chunks(World_chunk* old_chunk, World_chunk* new_chunk);
	// The NPCs near the view that the proximity checks watch: watching an
	// unmarked NPC marks it and queues its first check; unwatching a marked
	// one takes it out of the watch. Actors that are not NPCs are not watched.
	void watch_npc_proximity(Actor* npc);
	void unwatch_npc_proximity(Actor* npc);
	Npc_proximity_handler* get_proximity() const { return proximity.get(); }
	// Uses the first item of that shape (quality and frame -359: any) that
	// the Avatar or a party member carries; false when there is none.
	bool activate_party_item(int shapenum, int qual = -359, int framenum = -359);

	// The dungeon level under the Avatar; 0 outside dungeons.
	int get_dungeon_level() const { return dungeon_level; }
	void set_dungeon_level(int level) { dungeon_level = level; }
	// The painted roof level (1 .. 11, 16 for no limit, 0 flats only) and
	// the roof lift over the camera actor (above 30: open sky, 255 when
	// nothing lies above it).
	int get_skip_lift() const { return skip_lift; }
	void set_skip_lift(int lift) { skip_lift = lift; }
	int get_roof_lift() const { return roof_lift; }
	void set_roof_lift(int lift) { roof_lift = lift; }
	// Whether the object's tile has a roof, at least 4 above the object,
	// below the lift.
	bool roof_below(const Game_object* obj, int lift) const;
	// Light everywhere, set by usecode.
	bool is_ambient_light() const { return ambient_light; }
	void set_ambient_light(bool on) { ambient_light = on; }
	// The game minute at which the light spell ends; 0 while none burns.
	int32_t get_special_light() const { return special_light; }
	void set_special_light(int32_t end_minute) { special_light = end_minute; }
	// Infravision: the window's own flag (set by usecode), else the cheat's.
	void set_infravision(uint8_t flag) { infravision = flag; }
	uint8_t special_light_flag() const;

	// -1 stops game time without end, 0 lets it run again, any other value
	// stops it for that many ms; an end not later than the stored one stays.
	void set_time_stop(int32_t ms);
	// 3000 while stopped without end, else the ms left; 0 (and the stop
	// cleared) once it has run out.
	int32_t time_stop_remaining();

	// The Avatar (when asked for and present) and the party members; the list
	// must hold 9 entries.
	int list_party_members(Actor** list, bool with_avatar) const;
	// Every NPC but those waiting and those fighting a target that still
	// exists takes the schedule of the hour's period; repaint shows it.
	void update_npc_schedules(int hour, bool repaint);
	void refresh_all_npc_schedules();

	// The rectangle clipped to the image buffer's area (which begins at minus
	// its offsets); the whole rectangle without an image window.
	Rect clip_to_win(const Rect& r) const;
	// An empty dirty area takes the rectangle, else grows to hold it too.
	void add_dirty(const Rect& r);
	// The object's screen rectangle grown by 5 pixels on every side and
	// clipped to the window joins the dirty area.
	void add_dirty(const Game_object* obj);
	const Rect& get_dirty() const { return dirty; }
	// The whole image buffer; nothing without an image window.
	void set_all_dirty();
	void clear_dirty() { dirty = Rect{}; }

	// The rectangle (buffer pixels) that bounds the window's painting.
	const Rect& get_paint_area() const { return paint_area; }
	void set_paint_area(const Rect& r) { paint_area = r; }

	// Makes the buffer the paint target and gives back the previous one.
	Image_buffer8* swap_paint_buffer(Image_buffer8* buffer);
	void set_paint_buffer(Image_buffer8* buffer);

	// Eggs drawn (a cheat's toggle), and which eggs show their areas: 0
	// none, -1 all, 1-11 eggs of that type, -2 the selected ones.
	bool eggs_shown() const { return show_eggs; }
	void set_eggs_shown(bool on) { show_eggs = on; }
	int get_egg_area_mode() const { return egg_area_mode; }
	void set_egg_area_mode(int mode) { egg_area_mode = mode; }
	// Set by the armageddon spell: monster eggs make no creatures.
	bool is_armageddon() const { return armageddon; }
	void set_armageddon(bool on) { armageddon = on; }
	// Control of a companion taken with the override: the party stays put.
	bool companion_override() const { return companion_override_flag; }
	void set_companion_override(bool on) { companion_override_flag = on; }
	// The actors of Friend Mode guests; none without a session.
	bool is_guest_actor(const Game_object* obj) const;
	// Appends the actors the proximity checks watch, in queue order.
	void collect_nearby_npcs(std::vector<Actor*>& list) const;
	// The Avatar (to the map when one is not -1) and the party to the
	// position, the view centred on it; a map that cannot be had is fatal.
	// Waiting members stay behind unless a guest or the player steers them;
	// members that cannot act come only with also_disabled.
	void teleport_party(const Tile_pos& pos, bool no_eggs, int newmap, bool also_disabled);

	// Set when a leashed step was refused; the main loop turns it into a notice.
	bool was_leash_refused() const { return leash_refused; }
	void set_leash_refused(bool on) { leash_refused = on; }
	// "config/gameplay/show_shields".
	bool shows_shields() const { return show_shields; }
	void set_show_shields(bool on) { show_shields = on; }
	// The awake party members that nobody steers from afar go back to
	// following the player's actor.
	void party_follow_player_actor();

	// ---- Walking the player's actor (game/gamewin_walking.cpp) ----
	// Mouse steering toward a window point, one aimed step at a time; speed
	// is the step delay. A moving barge heads there instead (at half the
	// delay) while the Avatar rides it.
	void walk_player_actor_toward(int x, int y, int speed);
	// One steering decision toward the window point: straight, a
	// neighbouring direction, a shut door opened, an object asked aside, or
	// a stop with a drop to a lower floor.
	void aim_player_actor(int x, int y, int speed);
	// A walk along a found path to the tile under the window point.
	void path_player_actor_to(int x, int y, int speed);
	// Stops the player's actor, or the party's barge.
	void stop_player_actor();
	// A walk that opened the door has passed it: true when the passage is
	// the window's to remember (the Avatar or a party member), so that the
	// walk leaves the door alone; false when the walker must close it.
	bool note_party_passage(Actor* actor, Game_object* door, const Tile_pos& pos);

	// ---- Doors behind the party and followers shut in (game/gamewin_doors.cpp) ----
	// A door the party opened, kept open until the party is through. The
	// sides are told by y when the door runs along x (across_x), else by x:
	// -1 before the door's rectangle, +1 at or past its far edge.
	struct Door_record {
		std::weak_ptr<Game_object> door;
		std::weak_ptr<Game_object> actor;
		int16_t door_x = 0; // the door's own tile names the record
		int16_t door_y = 0;
		int16_t door_lift = 0;
		int32_t rect_x = 0; // its ground rectangle
		int32_t rect_y = 0;
		int32_t rect_w = 0;
		int32_t rect_h = 0;
		bool across_x = false;
		int32_t side = 0; // where the actor stood when it opened the door
		uint64_t time = 0; // made or renewed, in ms
	};
	// A follower's last distance from its leader and when it was seen.
	struct Stuck_record {
		int32_t npc_number;
		int32_t distance;
		uint32_t time;
	};
	// Makes the door's record, or renews the one of the same door tile; a
	// position within the door's span records nothing.
	void record_door_passage(Actor* actor, Game_object* door, const Tile_pos& pos);
	// True when the record is done with: its actor is gone, it is older than
	// 30 s, its actor walked away, or the party is through and the door was
	// closed behind it.
	bool update_door_record(const Door_record& record);
	// Once a pass: every record checked once, the finished ones dropped; then
	// the followers that got stuck are helped.
	void update_guest_doors();
	void handle_guest_doors();
	const std::vector<Door_record>& get_door_records() const { return door_records; }
	const std::vector<Stuck_record>& get_stuck_records() const { return stuck_records; }

	// ---- The gamedat directory and game set-up (gamewin_setup.cpp) ----
	// create: fills the gamedat directory for a new game (the patch folder's
	// initgame.dat first). Otherwise: whether it holds a game of this
	// identity that may be continued.
	bool init_gamedat(bool create);
	// Readies a loaded game for play: the maps read, the step delay from
	// "config/video/fps", time stopped while map editing.
	void setup_game(bool map_editing);
	// Reloads the live game from the gamedat directory after a restore.
	void reload_after_restore();
	void new_game_reload();
	// Loads what a game needs once the window exists: the usecode machine,
	// every shape file, the clock queued, the start view, the key bindings
	// (the defaults when the configured file cannot be opened) and the step
	// delay; the loading screen first when asked.
	void init_game_files(bool show_loading);
	// The step delay from "config/video/fps" (default 5).
	void read_frame_rate();
	// Map editing: the modified maps' static files, then the whole game as
	// "<PATCH>/initgame.dat".
	void save_map_to_patch();
	// Reads the NPC files when there is no Avatar yet; a new Avatar's
	// character-creation choices are written back at once.
	void ensure_main_actor();
	// The ambient music's timer, queued for tick 5000 when the window is
	// made and again after each reload.
	Background_noise* get_background_noise() { return background_noise.get(); }
	// The mouse drag in progress; the input code starts and ends it.
	Drag_state* get_drag() { return drag.get(); }
	// The mouse drag: a press at a point that finds something to drag
	// (true), each motion with the button held (true once something moves),
	// the release (true when something was dropped).
	bool start_drag(int x, int y);
	bool drag_move(int x, int y);
	bool end_drag(int x, int y, bool moved);
	// Ends the drag in progress, dropping nothing: what it held (a gump
	// that closed, say) is no longer dragged.
	void free_drag();
	// Moves an object without the mouse into a container or actor, or near
	// the Avatar when destination is null; false when refused (the reason
	// is then in drop_failure_message, 0 when none was given).
	bool drop_object_into(Game_object* obj, Gump* gump, Game_object* destination, int spot, int quantity);
	// The controller's item move: onto the game point, or onto (into) the
	// target; quantity below 1 or not below the stack moves it whole.
	bool move_object_via_drag(Game_object* obj, Gump* gump, int x, int y, int quantity, Game_object* target,
	                          bool into_target);
	int get_drop_failure_message() const { return drop_failure_message; }
	void set_drop_failure_message(int message) { drop_failure_message = message; }

	// The numbers of the maps made so far, in map-list order.
	std::vector<int> list_map_numbers() const;
	// Has every subsystem write its gamedat files, save information last
	// (with a thumbnail unless quiet).
	void write_gamedat(bool quiet = false);

	// The loading screen that a restore shows, with its busy animation: the
	// colours first .. first + count - 1 turn at most every 75 ms.
	void show_loading_screen();
	void loading_animation_step();
	// Gives back the paint buffer the screen saved and stops the animation.
	void hide_loading_screen();
	// Serpent Isle's loading picture on its scene layer.
	void show_loading_picture();
	bool is_loading_screen_up() const { return loading.last_step != 0; }
	// The scene that holds the loading picture; null when none shows.
	const Held_scene_screen* get_loading_scene() const { return loading.scene.get(); }

	// Saved games (game/savegame.cpp): the gamedat directory packed into one
	// file of <SAVEGAME>, as a Flex or as a zip behind an 80-byte title.
	void save_to_slot(int slot, const std::string& title);
	// false when nothing was restored (the player declined a save of
	// another game, or nothing could be opened while map editing).
	bool restore_slot(int slot);
	// In the layout "config/disk/save_compression_level" chooses; the file is
	// replaced only by a complete save.
	void save_gamedat(const std::string& path, const std::string& title);
	// Levels 1 and 2; false (nothing written) below 1.
	bool save_gamedat_zip(const std::string& path, const std::string& title);
	// Replaces the gamedat files by the save's, after the identity check. The
	// save is unpacked beside the gamedat directory first and moved in only
	// once whole.
	bool restore_gamedat(const std::string& path);
	// false for a Flex or a file that is no zip archive.
	bool restore_gamedat_zip(const std::string& path);
	// Unpacks a Flex save's entries under the prefix (a real directory path
	// ending in '/'), map entries into their folders; false, with nothing
	// written, when the archive's index does not fit its bytes.
	bool extract_flex_save(IDataSource& source, const std::string& prefix);
	// Unpacks the records of the zip's current entry into the directory.
	bool extract_zip_records(Zip_reader& reader, const std::string& directory);
	// The titles of slots 0 to 9 from their files.
	void read_slot_titles();
	const std::string& get_save_name(int slot) const;

	// Save information (game/saveinfo.cpp): saveinfo.dat and the thumbnail.
	void write_saveinfo(bool screenshot = true);
	// The view's 96 x 60 miniature as a one-frame shape; null without one.
	std::unique_ptr<Shape> make_save_screenshot();
	static void parse_saveinfo(IDataSource& in, std::unique_ptr<Saveinfo_details>& details,
	                           std::vector<Saveinfo_member>& party);
	void read_current_saveinfo(std::unique_ptr<Shape>& shape, std::unique_ptr<Saveinfo_details>& details,
	                           std::vector<Saveinfo_member>& party);
	bool read_saveinfo_from_file(const std::string& path, std::string& title, std::unique_ptr<Shape>& shape,
	                             std::unique_ptr<Saveinfo_details>& details, std::vector<Saveinfo_member>& party);
	bool read_slot_saveinfo(int slot, std::string& title, std::unique_ptr<Shape>& shape,
	                        std::unique_ptr<Saveinfo_details>& details, std::vector<Saveinfo_member>& party);
	// The same for any save file (a Flex or a zip save); false when its
	// information cannot be read, file_read_exception when it cannot be
	// opened.
	bool read_saveinfo_at_path(const std::string& path, std::string& title, std::unique_ptr<Shape>& shape,
	                           std::unique_ptr<Saveinfo_details>& details, std::vector<Saveinfo_member>& party);
	// The Avatar, then the party members in party order, as save information
	// records them: display name, shape, properties and object flags.
	std::vector<Saveinfo_member> describe_party_for_saveinfo() const;

	// The NPC files of the gamedat directory (game/npc_files.cpp): npc.dat
	// (the Avatar and the numbered NPCs), monsnpcs.dat (the live monsters)
	// and schedule.dat (every NPC's day and the scripted schedules' names).
	// Reading builds every actor anew; each file is written beside its old
	// one and moved over it only once whole.
	void read_npcs();
	void write_npcs();
	void read_schedules();
	void write_schedules();
	// The NPC's list from the static schedule.dat again.
	void revert_npc_schedule(Actor* npc);
	// The same over data sources; no monster source means no monster file.
	// A missing npc.dat (null) is an error unless the game is being edited.
	void read_npcs_from(IDataSource* npc_data, IDataSource* monster_data);
	void write_npc_file(ODataSource& out);
	void write_monster_file(ODataSource& out);
	void read_schedules_from(IDataSource& in);
	void write_schedules_to(ODataSource& out);
	void revert_npc_schedule_from(IDataSource& in, Actor* npc);
	// The NPCs of npc.dat's first group, the Avatar included.
	int get_num_npcs1() const { return num_npcs1; }
	void set_num_npcs1(int count) { num_npcs1 = count; }

	// ---- Painting the world (game/gamewin_paint.cpp) ----
	Map_painter* get_painter() { return painter.get(); }
	// Marks the whole buffer dirty and paints it.
	void paint_all();
	// Paints the dirty rectangle (within the buffer) and empties it.
	void paint_dirty();
	// One rectangle of window pixels: map, lighting, effects, bars, the
	// bands outside the window area, gumps, the dragged item, texts.
	void paint_rect(int x, int y, int w, int h);
	// The map as seen from (tx, ty) at that roof level, clipped to the area;
	// the view and roof level stay as they were.
	void paint_map_view_at(int x, int y, int w, int h, int tx, int ty, int skip);
	void remember_scroll_position();
	// One frame between the position before and the remembered one; t is a
	// 16.16 fraction (0 the position before, 65536 the remembered one).
	void glide_scroll_step(int t);
	void paint_health_bars();
	// "config/gameplay/combat/health_bars", read when the window is made.
	bool health_bars_shown() const { return health_bars; }
	void set_health_bars_shown(bool on) { health_bars = on; }
	// Frames shown by the loading screen's busy animation.
	int get_shown_frames() const { return shown_frames; }
	void count_shown_frame() { ++shown_frames; }

	// ---- The view (game/gamewin_view.cpp) ----
	// Pixels subtracted from every screen position while a glide frame is
	// painted, 0 .. 7.
	int get_scroll_offset_x() const { return scroll_offset_x; }
	int get_scroll_offset_y() const { return scroll_offset_y; }
	// The smooth scroll's pixel displacement; objects that travel with the
	// view add it.
	int get_glide_disp_x() const { return glide_disp_x; }
	int get_glide_disp_y() const { return glide_disp_y; }
	const Rect& get_scroll_box() const { return scroll_box; }
	// The smooth-walk offset of a gliding actor, else (0, 0).
	void glide_offset(const Game_object* obj, int& dx, int& dy) const;
	void scroll_right_tile();
	void scroll_left_tile();
	void scroll_down_tile();
	void scroll_up_tile();
	// After an actor moved: for the camera actor the roof, dungeon level and
	// cave flag of the tile are kept and the view follows; false otherwise.
	bool camera_actor_moved(Actor* actor, const Tile_pos& tile);
	// Once per main-loop pass; true when it painted the frame itself.
	bool update_scroll_glide();
	// A barge's own move does not scroll the view for its riders.
	void move_object_no_scroll(Game_object* obj, const Tile_pos& tile);
	void send_view_to_map_editor();
	// "Game location is (x, y)" for the tile under the screen point.
	void print_location(int sx, int sy) const;
	int get_smooth_scrolling() const { return smooth_scrolling; }
	void set_smooth_scrolling(int on) { smooth_scrolling = on; }
	bool is_smooth_walking() const { return smooth_walking; }
	// Switching it off puts every gliding actor back on its tile.
	void set_smooth_walking(bool on);
	bool is_auto_scroll_held() const { return auto_scroll_hold; }
	// The scroll glide's state, read by its trace and its tests.
	int get_glide_duration() const { return glide_duration; }
	int get_view_carry_x() const { return view_carry_x; }
	int get_view_carry_y() const { return view_carry_y; }

	// ---- Queries (game/gamewin_queries.cpp) ----
	// The companion the player steers (control taken without the override),
	// else the Avatar.
	Actor* player_actor() const;
	Actor* get_controlled_actor() const { return controlled_actor; }
	void set_controlled_actor(Actor* actor) { controlled_actor = actor; }
	bool main_actor_can_act() const;
	bool controlled_actor_can_act() const;
	bool main_actor_obeys() const;
	bool player_has_control() const;
	bool main_actor_held() const;
	bool main_actor_cannot_move() const;
	bool player_is_moving() const;
	int distance_from_avatar(const Tile_pos& tile) const;
	bool within_reach_of_avatar(const Tile_pos& a, const Tile_pos& b) const;
	int schedule_to_restore(int saved) const;
	std::string display_name(const Actor* actor) const;
	bool near_guest_actor(const Actor* actor) const;
	void set_session_hold(bool on);
	void set_usecode_hold(bool on);
	bool session_hold() const { return session_hold_flag; }
	bool usecode_hold() const { return usecode_hold_flag; }
	// The object drawn on top at the pixel, among those below the roof.
	Game_object* object_at_screen_point(int sx, int sy);
	Gump* dragged_gump() const;
	Map_patch_list* current_map_patches();
	bool any_map_modified() const;
	// The game minute the light spell lasts to, extended by amount / 20.
	int32_t extend_special_light(int amount);
	// Turns the palette's animated colour ranges; false when it is not due.
	bool cycle_palette_colours();
	// The party roster's NPC numbers, in party order (at most 8).
	std::vector<int> get_party_numbers() const { return party_roster.numbers(); }
	// Stored as the saved game holds them (at most 8), without relinking.
	void set_party_numbers(const std::vector<int>& numbers) { party_roster.store_saved_members(numbers); }

	// ---- Services (game/gamewin_services.cpp) ----
	// On focus loss and gain.
	void pause_game();
	void resume_game();
	bool is_running() const { return running; }
	void paint_speckled_rect(int w, int h, int x, int y, int first, int last);
	// The view's top-left tile; the scroll box, the map around the view and
	// the camera actor's roof, dungeon level and cave flag follow.
	void set_scroll_tile(int tx, int ty);
	void center_view_at(const Tile_pos& pos);
	void center_view_on(const Tile_pos& pos);
	void resize_window(int w, int h, bool fullscreen, int gw, int gh, int scale, int scaler, int fill_mode,
	                   int fill_scaler);
	// 0 off, 1 translucent, 2 on.
	void set_shortcut_bar_mode(int mode);
	int get_shortcut_bar_mode() const { return shortcut_bar_mode; }
	void set_start_menu(bool on) { start_menu = on; }
	Actor* player_target() const;
	void set_player_target(Game_object* obj);
	// Once in n after a save (Black Gate and Serpent Isle), the Avatar's
	// remark.
	void random_save_remark(int n);
	// Every object at the points within 10 pixels of (x, y) that names are
	// shown for, with the last point it was found at; find(x, y) stands in
	// for the map's pick when given.
	void objects_near_point(std::map<Game_object*, std::pair<int, int>>& out, int x, int y,
	                        const std::function<Game_object*(int, int)>& find = nullptr);
	// The same in a fixed order: the object right under (x, y) first, then
	// the others in the order the scan first meets them (rows from the top).
	void objects_near_point_ordered(std::vector<std::pair<Game_object*, std::pair<int, int>>>& out, int x, int y,
	                                const std::function<Game_object*(int, int)>& find = {});
	// The ground's ShapeID at the screen point; shape -1 when the chunk has
	// no flats.
	ShapeID flat_shape_at(int sx, int sy);
	void mend_npcs();
	bool chunk_kept(const World_map* map, int cx, int cy, const World_chunk* reference) const;
	void reset_left_chunk(World_map* map, int cx, int cy);
	bool superchunk_near_camera(int tx, int ty) const;
	// "Orvan (fatal): " and the message (at most 511 characters) on standard
	// error, then quit_exception with exit code -1. The window is not
	// deleted here, under a caller that is still running on it: the
	// program entry's handler destroys it once the stack has unwound.
	[[noreturn]] void abort_with_fatal_error(const char* format, ...);

	// ---- Settings, clearing and the screen (gamewin_settings.cpp) ----
	// Reads every gameplay setting, in order, writing each back into the
	// tree; the file is written once before the extended-intro setting.
	void read_settings();
	bool get_mouse3rd() const { return mouse3rd; }
	bool get_fastmouse() const { return fastmouse; }
	void set_fastmouse(bool on) { fastmouse = on; }
	bool get_double_click_closes_gumps() const { return double_click_closes_gumps; }
	int get_text_bg() const { return text_background; }
	int get_step_tile_delta() const { return step_tile_delta; }
	// 0 never, 1 on a single right click, 2 on a double one.
	int get_allow_right_pathfind() const { return allow_right_pathfind; }
	bool get_scroll_with_mouse() const { return scroll_with_mouse; }
	bool get_alternate_drop() const { return alternate_drop; }
	bool get_allow_autonotes() const { return allow_autonotes; }
	bool get_enhancements() const { return enhancements; }
	bool is_in_start_menu() const { return in_start_menu; }
	void set_in_start_menu(bool on) { in_start_menu = on; }
	// 0 black .. 6 purple, 7 no outline.
	int get_outline_colour() const { return outline_colour; }
	bool get_hide_missing_items() const { return hide_missing_items; }
	bool get_extended_intro() const { return extended_intro; }
	bool get_item_menu() const { return item_menu; }
	void set_item_menu(bool on) { item_menu = on; }
	// The game menu is running (its dialogs come and go meanwhile).
	bool is_game_menu_running() const { return game_menu_running; }
	void set_game_menu_running(bool on) { game_menu_running = on; }
	// 0 none, 1 left, 2 right.
	int get_dpad_location() const { return dpad_location; }
	bool get_touch_pathfind() const { return touch_pathfind; }
	// Empties the live game before a load and at the end: timed events,
	// scripts, maps' contents, actors, effects. Map-edit mode is off during
	// it and comes back afterwards only when asked.
	void clear_game_state(bool restore_map_editing);
	// Colour 0 over the whole buffer; shown (and counted) when asked.
	void clear_screen(bool show);
	// Shows the whole window buffer, guard band included, and counts it.
	void present_all();

	// ---- gamewin.dat (gamewin_dat.cpp) ----
	// The view, the time, the special light, the music and four flags.
	// Written through a temporary, so a failed write keeps the old file.
	void write_gamewin_dat();
	// A missing file changes nothing; one under ten bytes raises
	// file_read_exception and applies nothing.
	void read_gamewin_dat();
	// The smooth-scroll start tile, target tile, view pixel offsets and two
	// further glide values.
	const std::array<int, 8>& get_glide_state() const { return glide_state; }

	// ---- Companions and guests (gamewin_companions.cpp) ----
	int get_saved_schedule() const { return saved_schedule; }
	bool control_companion(int npc_number, bool override_checks);
	bool control_avatar_again();
	bool toggle_companion_control();
	// Once a pass: control goes back when the companion may not be steered.
	void drop_control_if_disabled();
	// Makes the actor the one the view follows (tidying what the view left
	// behind when it comes back to the Avatar).
	void set_camera_actor(Actor* actor);
	void set_avatar_hold(bool on);
	bool get_avatar_hold() const { return avatar_hold; }
	// Host: party members that guests steer from their machines, waiting here.
	bool reserve_guest_actor(int npc_number);
	void release_guest_actor(int npc_number);
	struct Guest_actor {
		Actor* actor;
		int schedule; // to give back
	};
	const std::vector<Guest_actor>& get_guest_actors() const { return guest_actors; }
	// An actor a guest steers, without the party's bookkeeping.
	void add_guest_actor(Actor* actor) { guest_actors.push_back(Guest_actor{actor, -1}); }
	// The party roster; iterating it gives the NPC numbers in party order.
	Party_roster& get_party_roster() { return party_roster; }
	const Party_roster& get_party_roster() const { return party_roster; }

	// ---- Gliding actors and chunk tidying (gamewin_chunks.cpp) ----
	void add_gliding_actor(Actor* actor);
	// Once a pass: repaints what each gliding actor leaves and enters.
	void update_gliding_actors();
	size_t count_gliding_actors() const { return gliding_actors.size(); }
	void tidy_chunks_after_move(World_chunk* old_chunk, World_chunk* new_chunk);
	void run_pending_chunk_cleanups();
	struct Pending_cleanup {
		int map;
		int cx;
		int cy;
	};
	const std::vector<Pending_cleanup>& get_pending_chunk_cleanups() const { return pending_chunk_cleanups; }

	// ---- Guards, witnesses and attacks on the Avatar (game/guards.cpp) ----
	// The guards' shape where the Avatar stands; -1 where none keep watch.
	int guard_shape_for_avatar_area() const;
	// The nearest NPC of the alignment within 12 tiles of the thief (the
	// Avatar when null) that can reach it and has it in sight; the nearest
	// one that has it behind goes to second.
	Actor* find_witness(Actor*& second, int alignment, Actor* thief = nullptr);
	// n guards walk in from off the view to fight the Avatar, up to three
	// nearby NPCs of the alignment join them, and the attack music plays.
	void start_attack_on_avatar(int n, int alignment);
	// A witness (or the speaker) cries out and one to three guards come to
	// arrest the Avatar; where no guards keep watch, the NPCs attack.
	void summon_guards(Actor* speaker, bool caught);
	// A watched NPC that is hostile and fighting, or arresting the Avatar.
	bool hostile_npc_nearby() const;
	// Whether the track is one of the game's combat tracks.
	static bool is_combat_music(int track);
	static int attack_music_track();

	// ---- NPC numbers and the map editor's locators (gamewin_maps.cpp) ----
	// The first free number (356-359 are never handed out; a table that
	// would grow into them gets placeholders there).
	int find_unused_npc_number();
	void locate_npc(int npc_number);
	// The next object of the shape on the current map (frame and quality
	// unless -359); the view centres on it.
	bool locate_shape(int shape, bool upward, int frame, int quality);
	// A single click at the window point shows the name of what lies there
	// (and selects it while map editing).
	void show_item_names_at(int x, int y, bool ctrl);
	// Thefts seen in the chunk of the last theft; a theft elsewhere restarts
	// the count.
	int get_theft_count() const { return theft_count; }
	std::pair<int, int> get_theft_chunk() const { return {theft_cx, theft_cy}; }

private:
	std::unique_ptr<Map_painter> painter;
	bool health_bars = false;
	int shown_frames = 0;
	int scroll_offset_x = 0;
	int scroll_offset_y = 0;
	Rect scroll_box{0, 0, 2, 2};
	int last_scroll_x = -1;
	int last_scroll_y = -1;
	int view_carry_x = 0;
	int view_carry_y = 0;
	uint32_t glide_start = 0;
	int glide_duration = 0;
	bool glide_painted = false;
	int glide_pos_x = 0; // the remembered scroll position
	int glide_pos_y = 0;
	int glide_prev_x = 0; // and the one before it
	int glide_prev_y = 0;
	int glide_disp_x = 0;
	int glide_disp_y = 0;
	int smooth_scrolling = 0;
	bool smooth_walking = true;
	Barge_object* remembered_barge = nullptr;
	bool auto_scroll_hold = false;
	Actor* controlled_actor = nullptr;
	bool session_hold_flag = false;
	bool usecode_hold_flag = false;
	uint64_t last_rotation = 0;
	bool running = true;
	int shortcut_bar_mode = 0;
	bool start_menu = false;
	std::weak_ptr<Game_object> target;

	// Shared by the four single-tile scrolls.
	void scroll_by_tile(int dx, int dy);

	static Game_window* instance;
	std::unique_ptr<Effect_list> effects;
	std::unique_ptr<Gump_handler> gump_handler;
	std::vector<std::shared_ptr<Actor>> npcs;
	std::unique_ptr<Image_window8> win;
	std::unique_ptr<Screen_palette> pal;
	bool painted = false;
	int scrolltx = 0;
	int scrollty = 0;
	Rect dirty;
	Rect paint_area;
	Usecode_machine* usecode = nullptr;
	Actor* main_actor = nullptr;
	// The clock is a timer of the queue: it goes first.
	std::unique_ptr<Timer_queue> tqueue;
	std::unique_ptr<Game_clock> clock;
	int frame_delay = 200;
	int dungeon_level = 0;
	int skip_lift = 255;
	bool combat = false;
	bool formation = true;
	bool charm_hard = false;
	bool cave = false;
	int roof_lift = 255;
	bool ambient_light = false;
	int32_t special_light = 0;
	uint8_t infravision = 0;
	int64_t time_stop = 0;
	int view_width = 320;
	int view_height = 200;
	std::vector<Dead_body*> bodies;
	std::vector<std::unique_ptr<World_map>> maps;
	World_map* map = nullptr;
	Barge_object* moving_barge = nullptr;
	Actor* camera_actor = nullptr;
	bool show_eggs = false;
	int egg_area_mode = 0;
	bool armageddon = false;
	bool companion_override_flag = false;
	std::vector<Guest_actor> guest_actors;
	bool leash_refused = false;
	std::unique_ptr<Npc_proximity_handler> proximity;
	struct Loading_screen {
		uint64_t last_step = 0; // 0 while the animation is off
		int busy_first = 0;
		int busy_count = 0;
		Image_buffer8* saved_buffer = nullptr;
		// Serpent Isle's loading picture, on a scene layer until set-up ends.
		std::shared_ptr<Held_scene_screen> scene;
	} loading;
	std::array<std::string, 10> save_names;
	int num_npcs1 = 0;

	// Settings, players' control, gliding and tidying.
	bool mouse3rd = false;
	bool fastmouse = false;
	bool double_click_closes_gumps = false;
	int text_background = 0;
	int step_tile_delta = 8;
	int allow_right_pathfind = 2;
	bool scroll_with_mouse = false;
	bool alternate_drop = false;
	int drop_failure_message = 0;
	bool allow_autonotes = false;
	bool enhancements = false;
	bool in_start_menu = false;
	int outline_colour = 0;
	bool hide_missing_items = false;
	bool extended_intro = false;
	bool item_menu = false;
	bool game_menu_running = false;
	int dpad_location = 0;
	bool touch_pathfind = false;
	std::array<int, 8> glide_state{};
	int saved_schedule = -1;
	bool avatar_hold = false;
	Party_roster party_roster;
	struct Gliding_actor {
		std::weak_ptr<Game_object> actor;
		Rect last;
	};
	std::vector<Gliding_actor> gliding_actors;
	std::vector<Pending_cleanup> pending_chunk_cleanups;
	// Doors behind the party and followers shut in.
	std::vector<Door_record> door_records;
	std::vector<Stuck_record> stuck_records;
	Barge_object* last_barge = nullptr;
	int first_block_npc_count = 0;
	int theft_count = 0;
	int16_t theft_cx = 255;
	int16_t theft_cy = 255;
	// The window's own subsystems: the drag, the ambient music and the
	// usecode machine that init_game_files makes.
	std::unique_ptr<Drag_state> drag;
	std::unique_ptr<Background_noise> background_noise;
	std::unique_ptr<Usecode_machine> owned_usecode;
};

#endif
