/*
 * Keeps the state a running game hangs on: the current map, the numbered actors, the dirty area,
 * the paint target and the stops of game time. The constructor publishes the window as the single
 * instance and then builds the subsystems that refer back to it; the destructor takes them down in
 * a fixed order, because world objects still call the window while they go. Screen changes gather
 * in one dirty rectangle through add_dirty until painting empties it. Maps are made on demand and
 * teleport_party draws on most of this at once, switching map, moving the Avatar and party and
 * recentring the view. The paint target and the shape library live at file level, outside the
 * window object, so each is released only by the window it belongs to.
 */
#include "game/gamewin.h"

#include "actors/actor.h"
#include "actors/dead_body.h"
#include "actors/monster_actor.h"
#include "actors/npc_actor.h"
#include "actors/npc_proximity.h"
#include "actors/party_following.h"
#include "app/drag_state.h"
#include "game/background_noise.h"
#include "usecode/ucmachine.h"
#include "files/assertions.h"
#include "files/exceptions.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "game/effects.h"
#include "game/map_painter.h"
#include "game/owned_shape_library.h"
#include "shapes/shape_library.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/notebook_gump.h"
#include "files/ticks.h"
#include "imagewin/image_window8.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "shapes/palette.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"
#include "shapes/shape_frame.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstdarg>
#include <cstdio>
#include <iostream>

bool gameplay_enhancements = false;

namespace {
// Not owned. It may point at the window's own buffer or at one a painter swapped in, so whoever
// swaps must put the previous one back before its own buffer goes.
Image_buffer8* paint_buffer = nullptr;

// The owner is used only for comparing addresses and is never followed.
struct Owned_shape_library {
	const Game_window* owner = nullptr;
	std::unique_ptr<Shape_library> library;
};
// A local static is built on first use, so the holder is ready whatever order the program's other
// statics are initialised in.
Owned_shape_library& owned_shape_library() {
	static Owned_shape_library owned;
	return owned;
}
} // namespace

// Does nothing when a library already exists, whether made here or elsewhere. With two windows,
// the first to call stays the owner and the second shares its library.
void make_shape_library_for(const Game_window* owner) {
	Owned_shape_library& owned = owned_shape_library();
	if (Shape_library::get_instance() != nullptr || owned.library) {
		return;
	}
	owned.library = std::make_unique<Shape_library>();
	owned.owner = owner;
}

// A window that did not make the library leaves it alone, so a short-lived second window cannot
// take the shapes from under the first.
void free_shape_library_of(const Game_window* owner) {
	Owned_shape_library& owned = owned_shape_library();
	if (owned.library && owned.owner == owner) {
		owned.library.reset();
		owned.owner = nullptr;
	}
}

Image_buffer8* current_paint_buffer() {
	return paint_buffer;
}

Game_window* Game_window::instance = nullptr;

Game_window::Game_window() : Game_window(nullptr) {}

// The palette is made after the window so that it shows on it.
Game_window::Game_window(std::unique_ptr<Image_window8> image_window)
    : effects(std::make_unique<Effect_list>()), gump_handler(std::make_unique<Gump_handler>()),
      win(std::move(image_window)) {
	// Map 0 is made directly rather than through get_or_create_map, so its files are not read at
	// this point.
	maps.push_back(std::make_unique<World_map>(0));
	map = maps.front().get();
	// Set before the subsystems below are made, so that their constructors can already find the
	// window through get_instance.
	instance = this;
	pal = std::make_unique<Screen_palette>();
	tqueue = std::make_unique<Timer_queue>();
	// The ambient music first looks round five seconds into the run.
	background_noise = std::make_unique<Background_noise>(this);
	tqueue->add(5000, background_noise.get(), 0);
	clock = std::make_unique<Game_clock>(tqueue.get());
	painter = std::make_unique<Map_painter>(*this);
	proximity = std::make_unique<Npc_proximity_handler>(*this);
	// Without a configuration the bars stay off; with one, only the exact word "yes" turns them
	// on.
	if (config != nullptr) {
		std::string bars;
		config->get_string_cstr("config/gameplay/combat/health_bars", bars, "no");
		health_bars = bars == "yes";
	}
	if (win) {
		paint_buffer = win->get_ib8();
	}
}

Game_window::~Game_window() {
	// Cleared only while it still points at this window's buffer; a buffer swapped in by a
	// painter, or belonging to another window, stays the target.
	if (win && paint_buffer == win->get_ib8()) {
		paint_buffer = nullptr;
	}
	// A destructor that raises while the stack unwinds ends the program:
	// whatever the clearing reports is dropped.
	try {
		if (gump_handler) {
			gump_handler->close_all_gumps();
		}
		clear_game_state(false);
	} catch (...) {
	}
	gliding_actors.clear();
	// The world goes while the window (and its queue) still answers the
	// objects' last calls.
	gump_handler.reset();
	Notebook_gump::free_scratch();
	// The ambient music leaves the queue before the queue goes.
	background_noise.reset();
	drag.reset();
	effects.reset();
	// The live monsters go with the world they stand in.
	Monster_actor::clear_monster_list();
	maps.clear();
	map = nullptr;
	npcs.clear();
	bodies.clear();
	// The pointer may name a machine set from outside, which this window does not own; it is
	// cleared only when it names the one about to be destroyed.
	if (usecode == owned_usecode.get()) {
		usecode = nullptr;
	}
	owned_usecode.reset();
	clock.reset();
	tqueue.reset();
	pal.reset();
	// Nothing that paints a shape is left.
	free_shape_library_of(this);
	// A window made later has taken over the instance and must keep it when this one goes.
	if (instance == this) {
		instance = nullptr;
	}
}

// The buffer's own coordinates begin at minus its offsets. With an offset of 8 and a width of 336
// the area spans x -8 to 328, so a rectangle at x -20, 30 wide, becomes x -8, 18 wide. One wholly
// outside gets a zero width or height, which add_dirty then ignores.
Game_window::Rect Game_window::clip_to_win(const Rect& r) const {
	if (!win) {
		return r;
	}
	const Image_buffer8* ib = win->get_ib8();
	const int left = -ib->get_offset_x();
	const int top = -ib->get_offset_y();
	const int right = left + ib->get_width();
	const int bottom = top + ib->get_height();
	const int x0 = std::max(r.x, left);
	const int y0 = std::max(r.y, top);
	const int x1 = std::min(r.x + r.w, right);
	const int y1 = std::min(r.y + r.h, bottom);
	return Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// The size grows by 10 because the margin of 5 lies on both sides: 8 x 8 at (10, 10) becomes 18 x
// 18 at (5, 5) before clipping.
void Game_window::add_dirty(const Game_object* obj) {
	if (obj == nullptr) {
		return;
	}
	const Rect r = object_screen_rect(obj);
	if (r.w <= 0 || r.h <= 0) {
		return;
	}
	add_dirty(clip_to_win(Rect{r.x - 5, r.y - 5, r.w + 10, r.h + 10}));
}

void Game_window::add_dirty(const Rect& r) {
	// An empty rectangle holds nothing: it must not stretch the area to its corner.
	if (r.w <= 0 || r.h <= 0) {
		return;
	}
	// A width of zero marks the area as empty, as clear_dirty leaves it.
	if (dirty.w <= 0) {
		dirty = r;
		return;
	}
	// In 64 bits: a rectangle reaching past the int range (a widget of a
	// huge size) must not wrap the area round.
	const int64_t x0 = std::min(dirty.x, r.x);
	const int64_t y0 = std::min(dirty.y, r.y);
	const int64_t x1 = std::max(int64_t{dirty.x} + dirty.w, int64_t{r.x} + r.w);
	const int64_t y1 = std::max(int64_t{dirty.y} + dirty.h, int64_t{r.y} + r.h);
	const int64_t most = std::numeric_limits<int>::max();
	// The result is the bounding box of both, including the gap between them: 10 x 10 at (0, 0)
	// joined with 10 x 10 at (20, 5) gives 30 x 15 at (0, 0).
	dirty = Rect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::min(x1 - x0, most)),
	             static_cast<int>(std::min(y1 - y0, most))};
}

void Game_window::set_all_dirty() {
	if (!win) {
		return;
	}
	const Image_buffer8* ib = win->get_ib8();
	dirty = Rect{-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height()};
}

void Game_window::set_fps(int fps) {
	// Whole milliseconds: 5 gives 200 and 30 gives 33. Above 1000 the division yields 0, which is
	// raised to 1.
	frame_delay = fps < 1 ? 200 : std::max(1, 1000 / fps);
}

uint8_t Game_window::special_light_flag() const {
	return infravision != 0 ? infravision : static_cast<uint8_t>(cheat.infravision);
}

// Timed stops are stored as an absolute end, so they do not add up: 2000 ms asked at time 10000
// ends at 12000, and 500 ms asked at 11000 would end at 11500 and changes nothing.
void Game_window::set_time_stop(int32_t ms) {
	if (ms == 0) {
		time_stop = 0;
		return;
	}
	if (ms == -1) {
		// An endless stop does not cut a timed one short.
		if (time_stop == 0) {
			time_stop = -1;
		}
		return;
	}
	const int64_t end = static_cast<int64_t>(Ticks::now_ms()) + ms;
	if (end > time_stop) {
		time_stop = end;
	}
}

// The endless stop reports the same 3000 on each call and never counts down. A timed end that has
// passed is reset to 0 here, so asking also changes the state.
int32_t Game_window::time_stop_remaining() {
	if (time_stop == -1) {
		return 3000;
	}
	const int64_t left = time_stop - static_cast<int64_t>(Ticks::now_ms());
	if (time_stop != 0 && left > 0) {
		return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
	}
	time_stop = 0;
	return 0;
}

// The nearby mark guards against queueing the same NPC twice, so it is set before the check is
// queued.
void Game_window::watch_npc_proximity(Actor* actor) {
	Npc_actor* npc = actor != nullptr ? actor->to_npc() : nullptr;
	if (npc == nullptr || npc->is_nearby() || !proximity) {
		return;
	}
	npc->set_nearby(true);
	proximity->queue_check(Ticks::now_ms(), npc, 0);
}

void Game_window::unwatch_npc_proximity(Actor* actor) {
	Npc_actor* npc = actor != nullptr ? actor->to_npc() : nullptr;
	if (npc != nullptr && npc->is_nearby() && proximity) {
		proximity->forget_npc(npc);
	}
}


void Game_window::refresh_all_npc_schedules() {}

Image_buffer8* Game_window::swap_paint_buffer(Image_buffer8* buffer) {
	Image_buffer8* previous = paint_buffer;
	paint_buffer = buffer;
	return previous;
}

void Game_window::set_paint_buffer(Image_buffer8* buffer) {
	paint_buffer = buffer;
}

void Game_window::abort_with_fatal_error(const char* format, ...) {
	char message[512];
	va_list args;
	va_start(args, format);
	std::vsnprintf(message, sizeof message, format, args);
	va_end(args);
	std::cerr << "Orvan (fatal): " << message << std::endl;
	throw quit_exception(-1);
}

// Null has two causes: a number past the table, or a slot in it whose map was not made yet.
World_map* Game_window::get_map(int num) const {
	if (num < 0 || static_cast<size_t>(num) >= maps.size()) {
		return nullptr;
	}
	return maps[static_cast<size_t>(num)].get();
}

// Map numbers are one byte in the files that name them: a number outside
// 0-255 has no map rather than growing the table without bound.
World_map* Game_window::get_or_create_map(int num) {
	if (num < 0 || num > 255) {
		return nullptr;
	}
	if (static_cast<size_t>(num) >= maps.size()) {
		// Growing leaves empty slots between: asking for map 5 when only map 0 exists makes six
		// slots, with 1 to 4 null. The maps are held by pointer, so the current map stays valid
		// when the table moves.
		maps.resize(static_cast<size_t>(num) + 1);
	}
	auto& slot = maps[static_cast<size_t>(num)];
	if (!slot) {
		slot = std::make_unique<World_map>(num);
		// Without a game's static folder there is nothing to read yet.
		if (Path_aliases::is_defined("<STATIC>")) {
			slot->read_map();
		}
	}
	return slot.get();
}

void Game_window::use_map(int num) {
	World_map* found = get_or_create_map(num);
	if (!found) {
		// This throws, so the current map is unchanged when the wanted one cannot be had.
		abort_with_fatal_error("Map %d doesn't exist", num);
	}
	map = found;
}

int Game_window::get_game_width() const {
	return win ? win->get_game_area_width() : view_width;
}

int Game_window::get_game_height() const {
	return win ? win->get_game_area_height() : view_height;
}

// Skips the empty slots: with maps 0 and 5 made it gives 0 and 5, while get_map_count says 6.
std::vector<int> Game_window::list_map_numbers() const {
	std::vector<int> numbers;
	for (size_t n = 0; n < maps.size(); ++n) {
		if (maps[n]) {
			numbers.push_back(static_cast<int>(n));
		}
	}
	return numbers;
}

Actor* Game_window::npc_by_number(int num) const {
	if (num < 0 || static_cast<size_t>(num) >= npcs.size()) {
		return nullptr;
	}
	return npcs[static_cast<size_t>(num)].get();
}

void Game_window::set_npc(Actor* npc, int num) {
	LNTF_ASSERT(num >= 0, "gamewin");
	LNTF_ASSERT(num == npc->get_npc_num(), "gamewin");
	// Keeps the table free of gaps: with three entries the numbers 0 to 3 are accepted, and 3
	// appends.
	LNTF_ASSERT(num <= static_cast<int>(npcs.size()), "gamewin");
	// The table shares ownership, so the actor must already be held by a shared_ptr when it is
	// passed in.
	const auto held = std::static_pointer_cast<Actor>(npc->shared_from_this());
	if (static_cast<size_t>(num) == npcs.size()) {
		npcs.push_back(held);
		return;
	}
	auto& entry = npcs[static_cast<size_t>(num)];
	LNTF_ASSERT(!entry || entry->is_unused(), "gamewin");
	entry = held;
}

bool Game_window::stats_hidden() const {
	constexpr int si_stats_hidden_flag = 25;
	return game_type == SERPENT_ISLE && main_actor != nullptr && main_actor->get_flag(si_stats_hidden_flag);
}

bool Game_window::is_guest_actor(const Game_object* obj) const {
	return obj != nullptr && std::any_of(guest_actors.begin(), guest_actors.end(),
	                                     [obj](const Guest_actor& g) { return g.actor == obj; });
}

void Game_window::collect_nearby_npcs(std::vector<Actor*>& list) const {
	if (proximity) {
		proximity->list_queued_npcs(list);
	}
}

void Game_window::teleport_party(const Tile_pos& pos, bool no_eggs, int newmap, bool also_disabled) {
	if (main_actor == nullptr) {
		return;
	}
	// Taken before the move, because the egg handling at both ends needs the tile the Avatar left.
	const Tile_pos old = main_actor->get_tile_pos();
	main_actor->assign_action(nullptr);
	moving_barge = nullptr;
	last_barge = nullptr;
	if (!no_eggs) {
		// Must come before the map switch and the move: the chunk and its egg cache are those of
		// the place being left. The remainders turn the world tile into a position within that
		// chunk.
		if (World_chunk* chunk = main_actor->get_chunk()) {
			Chunk_cache& cache = chunk->ensure_cache();
			const uint16_t bits = cache.get_egg_bits(old.x % c_tiles_per_chunk, old.y % c_tiles_per_chunk);
			if (bits != 0) {
				cache.end_left_eggs(main_actor, *chunk, pos.x, pos.y, pos.z, old.x, old.y, bits, false);
			}
		}
	}
	// Done before the move and the centring, so that the view is set up on the new map.
	if (newmap != -1) {
		use_map(newmap);
	}
	main_actor->move(pos.x, pos.y, pos.z, newmap);
	center_view_on(pos.x, pos.y);
	set_all_dirty();
	if (clock) {
		clock->refresh_palette_faded();
	}
	// A copy of the numbers, so that a change to the roster during the moves does not disturb the
	// loop.
	const std::vector<int> members = party_roster.numbers();
	for (const int num : members) {
		Actor* member = npc_by_number(num);
		if (member == nullptr || member == main_actor || member->get_flag(Ireg_game_object::dead)) {
			continue;
		}
		if (member->get_schedule_type() == Actor::wait_schedule && !is_guest_actor(member) && member != controlled_actor) {
			continue;
		}
		if (!member->is_able_to_act() && !also_disabled) {
			continue;
		}
		// Dropped even when no free spot is found below; such a member then stays where it was,
		// without its action.
		member->assign_action(nullptr);
		const Tile_pos spot = World_chunk::find_free_spot(pos, 8, member->get_shapenum(), member->get_framenum(), 1);
		if (spot.x >= 0) {
			member->move(spot.x, spot.y, spot.z, newmap);
			// Keeps bits 4 and 5 of the frame and clears the lower four: frame 27 becomes 16.
			member->change_frame(member->get_framenum() & 0x30);
		}
	}
	set_party_following(main_actor);
	// Comes last, when the Avatar and the members that found room already stand at the
	// destination.
	if (!no_eggs) {
		activate_nearby_eggs(main_actor, pos.x, pos.y, pos.z, old.x, old.y);
	}
}
