// The game window's small services: pausing, the loading screen's busy
// animation, placing the view, interface settings, the player's target, the
// NPC passes and the upkeep of chunks the view leaves behind.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "audio/audio.h"
#include "conf/config_store.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/effects.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/barge_object.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "objs/game_object.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "friend/friend_play.h"
#include "world/timer_queue.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdio>
#include <iostream>


// Pauses and resumes the game, places the view, and does small jobs for objects, NPCs and chunks.
// Pausing and resuming switch the audio, the running flag and the timer queue together. The
// centring methods and a resize place the view through set_scroll_tile, which reads in the visible
// superchunks before it takes roof, dungeon level and cave from the camera's chunk. The loading
// animation turns colours only while loading.last_step is not 0, so the loading screen has to be
// set up first.
void Game_window::pause_game() {
	// A second pause stops here, so the queue is not paused again with a later time.
	if (!running) {
		return;
	}
	std::cout << "Game paused" << std::endl;
	std::string keep_playing = "no";
	if (config != nullptr) {
		config->get_string_cstr("config/audio/disablepause", keep_playing, "no");
	}
	// Any text but "no" lets the sound play on; the game's time still stops.
	if (keep_playing == "no") {
		if (Audio* audio = Audio::get_ptr()) {
			audio->pause_audio();
		}
	}
	running = false;
	if (tqueue) {
		tqueue->pause(Ticks::now_ms());
	}
}

// There is no test of running here: audio and flag are set again even when nothing was paused.
// Only the timer queue is asked first, as it should resume just once for each pause.
void Game_window::resume_game() {
	std::cout << "Game resumed" << std::endl;
	if (Audio* audio = Audio::get_ptr()) {
		audio->resume_audio();
	}
	running = true;
	if (tqueue && tqueue->is_paused()) {
		tqueue->resume(Ticks::now_ms());
	}
}

// A last_step of 0 means no loading screen, so the set-up can call this freely. Steps are more
// than 75 ms apart: after one at 1000, a call at 1075 does nothing and one at 1076 turns the
// colours.
void Game_window::loading_animation_step() {
	if (loading.last_step == 0) {
		return;
	}
	const uint64_t now = Ticks::now_ms();
	if (now <= loading.last_step + 75) {
		return;
	}
	if (win && loading.busy_count > 0) {
		for (int i = 0; i < 4; ++i) {
			win->rotate_colors(loading.busy_first, loading.busy_count, true);
		}
		const Image_buffer8* ib = win->get_ib8();
		// The negated offsets start at the corner of the whole buffer, so that its borders are
		// shown too.
		win->show(-ib->get_offset_x(), -ib->get_offset_y(), ib->get_width(), ib->get_height());
	}
	shown_frames++;
	painted = false;
	// Kept at 1 or more, because 0 would read as no loading screen and end the animation.
	loading.last_step = std::max<uint64_t>(1, now);
}

// Fills the rectangle with the first colour, then drops w * h clusters of six crosses, each
// cluster in one random colour. Both ends of the range count: 128 and 207 give a span of 80.
void Game_window::paint_speckled_rect(int w, int h, int x, int y, int first, int last) {
	Image_buffer8* ib = current_paint_buffer();
	if (ib == nullptr) {
		return;
	}
	if (win) {
		// The four values are passed by address, so the fill and the crosses below use the
		// adjusted rectangle.
		win->adjust_paint_area(&x, &y, &w, &h);
	}
	ib->fill8_rect(static_cast<uint8_t>(first), w, h, x, y);
	if (w > 0 && h > 0) {
		const int span = std::max(1, last - first + 1);
		// A cross's five pixels are set one by one inside the clip: the whole
		// loading picture is some 380,000 crosses.
		const int64_t left = ib->get_clip_x();
		const int64_t top = ib->get_clip_y();
		const int64_t right = left + ib->get_clip_w();
		const int64_t bottom = top + ib->get_clip_h();
		uint8_t* const origin = ib->get_pixels();
		const int64_t pitch = ib->get_line_width();
		for (long n = 0; n < static_cast<long>(w) * h; n++) {
			const auto colour = static_cast<uint8_t>(first + Random::below(span));
			const auto plot = [&](int64_t px, int64_t py) {
				// A cross's centre lies up to 8 pixels from the cluster's point and its arms one
				// more, so pixels can land 9 outside the rectangle. Without this test they would
				// be written outside the clip.
				if (px >= left && px < right && py >= top && py < bottom) {
					origin[py * pitch + px] = colour;
				}
			};
			const int bx = x + Random::below(w);
			const int by = y + Random::below(h);
			for (int i = 0; i < 6; i++) {
				const int cx = bx + Random::below(17) - 8;
				const int cy = by + Random::below(17) - 8;
				plot(cx - 1, cy);
				plot(cx, cy);
				plot(cx + 1, cy);
				plot(cx, cy - 1);
				plot(cx, cy + 1);
			}
		}
	}
	if (win) {
		win->restore_paint_area();
	}
	painted = true;
}

// Moves the origin alone. No map is read and the scroll box and roof stay, so init_game_files can
// use it before setup_game has read the maps.
void Game_window::set_scroll(int tx, int ty) {
	scrolltx = wrap_tile(tx);
	scrollty = wrap_tile(ty);
}

void Game_window::set_scroll_tile(int tx, int ty) {
	scrolltx = wrap_tile(tx);
	scrollty = wrap_tile(ty);
	const int tiles_wide = get_game_width() / c_tilesize;
	const int tiles_high = get_game_height() / c_tilesize;
	// A box of 2 by 2 tiles in the middle of the view: with 40 tiles across it starts (40 - 2) / 2
	// = 19 tiles in.
	scroll_box = Rect{scrolltx + (tiles_wide - 2) / 2, scrollty + (tiles_high - 2) / 2, 2, 2};
	// Kept to tell whether reading the superchunks below brings in a moving barge. Only then are
	// riders gathered, and let go again if the main actor is not among them.
	const Barge_object* before = moving_barge;
	if (map) {
		map->read_visible_superchunks();
	}
	if (before == nullptr && moving_barge != nullptr) {
		moving_barge->collect_riders();
		if (main_actor == nullptr || !moving_barge->has_object(main_actor)) {
			moving_barge->clear_gathered();
		}
		remembered_barge = nullptr;
		companions_follow_riding();
	}
	// A camera actor in no chunk has no roof, level or cave to take from:
	// the three values stay as they are.
	const Actor* camera = camera_actor != nullptr ? camera_actor : main_actor;
	if (camera != nullptr && camera->get_chunk() != nullptr && map != nullptr) {
		const Tile_pos t = camera->get_tile_pos();
		World_chunk* chunk = map->get_chunk(t.x / c_tiles_per_chunk, t.y / c_tiles_per_chunk);
		chunk->need_cache();
		const int cx = t.x % c_tiles_per_chunk;
		const int cy = t.y % c_tiles_per_chunk;
		roof_lift = chunk->roof_above(cx, cy, t.z);
		dungeon_level = chunk->get_tile_level(cx, cy);
		cave = chunk->get_kind() == World_chunk::cave_kind;
	}
	send_view_to_map_editor();
}

// A sixteenth of the pixel width is half the view in 8-pixel tiles, 20 for a width of 320. The
// world's size is added before the remainder, since C++ keeps a negative sign: x = 5 gives 5 - 20
// + 3072 = 3057.
void Game_window::center_view_at(const Tile_pos& pos) {
	set_scroll_tile((pos.x - get_game_width() / 16 + c_num_tiles) % c_num_tiles,
	                (pos.y - get_game_height() / 16 + c_num_tiles) % c_num_tiles);
}

// center_view_at does not mark the screen for repainting itself; this form does.
void Game_window::center_view_on(const Tile_pos& pos) {
	center_view_at(pos);
	set_all_dirty();
}

// The tiles are wrapped first, as center_view_at makes up for only one world's width below zero.
// The lift plays no part in placing the view.
void Game_window::center_view_on(int tx, int ty, int lift) {
	center_view_on(Tile_pos(wrap_tile(tx), wrap_tile(ty), lift));
}

void Game_window::resize_window(int w, int h, bool fullscreen, int gw, int gh, int scale, int scaler, int fill_mode,
                                int fill_scaler) {
	if (win) {
		win->resize(w, h, fullscreen, gw, gh, scale, scaler, fill_mode, fill_scaler);
		// Taken from the window again after the resize, so that painting does not go on into a
		// buffer the window may have replaced.
		set_paint_buffer(win->get_ib8());
	}
	if (pal) {
		pal->apply(false);
	}
	// Before a game is loaded there is no actor to centre on, and nothing is painted here.
	if (main_actor != nullptr) {
		center_view_at(main_actor->get_tile_pos());
		set_all_dirty();
		paint_all();
		if (!gump_handler || !gump_handler->gumps_open()) {
			char text[64];
			// Three numbers of at most 10 digits and two letters need 33 bytes with the end mark,
			// so 64 is enough.
			std::snprintf(text, sizeof text, "%ux%ux%u", static_cast<unsigned>(w), static_cast<unsigned>(h),
			              static_cast<unsigned>(scale));
			if (effects) {
				effects->center_text(text);
			}
		}
	}
	if (ShortcutBar_gump::self != nullptr) {
		ShortcutBar_gump::self->needs_rebuild = true;
	}
	Face_stats::rebuild_portraits();
}

// Mode 0 is no bar, 1 translucent and 2 solid, as read_settings numbers them. Going from 1 to 2
// keeps the gump and asks for a rebuild; only a change to or from 0 creates or removes it.
void Game_window::set_shortcut_bar_mode(int mode) {
	if (mode == shortcut_bar_mode) {
		return;
	}
	const bool was_visible = shortcut_bar_mode != 0;
	shortcut_bar_mode = mode;
	const bool visible = mode != 0;
	// In the start menu only the number is kept; setup_game creates the bar from it.
	if (start_menu) {
		return;
	}
	if (was_visible == visible) {
		// Translucent or not: the bar's icons may change with it.
		if (ShortcutBar_gump::self != nullptr) {
			ShortcutBar_gump::self->needs_rebuild = true;
		}
		return;
	}
	if (visible) {
		if (ShortcutBar_gump::self == nullptr) {
			ShortcutBar_gump::create(0, 0);
		}
	} else {
		ShortcutBar_gump::remove_gump();
	}
}

// Null when the target is gone or is no actor. The lock ends with the call, so the returned
// pointer does not keep the actor alive.
Actor* Game_window::player_target() const {
	const auto held = target.lock();
	return held ? held->to_actor() : nullptr;
}

void Game_window::set_player_target(Game_object* obj) {
	// A weak reference, so being targeted does not keep an object in existence.
	target = obj != nullptr ? obj->weak_from_this() : std::weak_ptr<Game_object>{};
}

// The remark comes once in n calls on average, and each time for n = 1. The test for n <= 0 comes
// before the draw, which needs a positive range.
void Game_window::random_save_remark(int n) {
	if ((game_type != BLACK_GATE && game_type != SERPENT_ISLE) || main_actor == nullptr || n <= 0 || !effects) {
		return;
	}
	if (Random::below(n) != 0) {
		return;
	}
	// The text the actor already has goes first, so that two do not stand over him.
	effects->remove_text(main_actor);
	effects->add_text(Message_table::misc_name(game_type == SERPENT_ISLE ? 80 : 68), main_actor);
}

// Probes 20 by 20 points, for x = 100 those from 90 to 109. An object hit more than once has one
// entry, holding the last point that hit it.
void Game_window::objects_near_point(std::map<Game_object*, std::pair<int, int>>& out, int x, int y,
                                     const std::function<Game_object*(int, int)>& find) {
	for (int py = y - 10; py < y + 10; py++) {
		for (int px = x - 10; px < x + 10; px++) {
			Game_object* obj = find ? find(px, py) : object_at_screen_point(px, py);
			if (obj == nullptr) {
				continue;
			}
			const int class_byte = obj->get_info().get_tfa(1);
			// The low four bits are the class, the upper ones flags. 0x49 is class 9 with 0x40
			// set, so it passes only while editing the map; 0x8E is refused in both modes.
			const int shape_class = class_byte & 15;
			if (shape_class == 0 || shape_class == 14 || (class_byte & 0x80) != 0) {
				continue;
			}
			if (!cheat.map_edit_mode && (shape_class == 7 || shape_class == 9 || (class_byte & 0x40) != 0)) {
				continue;
			}
			out[obj] = {px, py};
		}
	}
}

// The map above is sorted by address, which says nothing about the screen. Here the object under
// the point comes first and the others follow in the order the scan meets them.
void Game_window::objects_near_point_ordered(std::vector<std::pair<Game_object*, std::pair<int, int>>>& out, int x,
                                             int y, const std::function<Game_object*(int, int)>& find) {
	std::map<Game_object*, std::pair<int, int>> found;
	objects_near_point(found, x, y, find);
	out.clear();
	Game_object* under = find ? find(x, y) : object_at_screen_point(x, y);
	if (under != nullptr && found.count(under) != 0) {
		out.emplace_back(under, found[under]);
	}
	for (int py = y - 10; py < y + 10; py++) {
		for (int px = x - 10; px < x + 10; px++) {
			Game_object* obj = find ? find(px, py) : object_at_screen_point(px, py);
			const auto it = found.find(obj);
			if (it == found.end()) {
				continue;
			}
			if (obj != under) {
				out.emplace_back(obj, it->second);
			}
			// Erasing at the first meeting keeps an object from being listed twice.
			found.erase(it);
		}
	}
}

// The remainder carries the view past the world's far edges. A negative tile, a missing map or a
// chunk without terrain gives the empty shape.
ShapeID Game_window::flat_shape_at(int sx, int sy) {
	const int tx = (sx / c_tilesize + scrolltx) % c_num_tiles;
	const int ty = (sy / c_tilesize + scrollty) % c_num_tiles;
	if (map == nullptr || tx < 0 || ty < 0) {
		return ShapeID(-1, 255);
	}
	const World_chunk* chunk = map->get_chunk(tx / c_tiles_per_chunk, ty / c_tiles_per_chunk);
	if (const Chunk_flats* flats = chunk->get_terrain()) {
		return flats->get_flat(tx % c_tiles_per_chunk, ty % c_tiles_per_chunk);
	}
	return ShapeID(-1, 255);
}

void Game_window::mend_npcs() {
	for (const auto& npc : npcs) {
		if (npc) {
			npc->regenerate(true);
		}
	}
}

void Game_window::update_npc_schedules(int hour, bool repaint) {
	for (const auto& npc : npcs) {
		if (!npc) {
			continue;
		}
		const int schedule = npc->get_schedule_type();
		// Waiting NPCs (15), and those on schedule 0 with a target, keep what they are doing.
		if (schedule == 15 || (schedule == 0 && npc->get_target() != nullptr)) {
			continue;
		}
		// The day has eight parts of three hours. Hours 6 and 7 both give part 2, but only 6,
		// which opens it, passes -1.
		npc->update_schedule(hour / 3, hour % 3 == 0 ? -1 : 0, nullptr);
	}
	if (repaint) {
		paint_all();
	}
}

bool Game_window::chunk_kept(const World_map* on_map, int cx, int cy, const World_chunk* reference) const {
	// Chunk numbers repeat on each map, so the map is compared before the distance.
	if (reference != nullptr && reference->get_map() == on_map && chunks_near(reference->get_cx(), reference->get_cy(), cx, cy)) {
		return true;
	}
	for (const Guest_actor& guest : guest_actors) {
		const World_chunk* chunk = guest.actor != nullptr ? guest.actor->get_chunk() : nullptr;
		if (chunk != nullptr && chunk->get_map() == on_map && chunks_near(chunk->get_cx(), chunk->get_cy(), cx, cy)) {
			return true;
		}
	}
	return false;
}

void Game_window::reset_left_chunk(World_map* on_map, int cx, int cy) {
	if (on_map == nullptr || cx < 0 || cx >= c_num_chunks || cy < 0 || cy >= c_num_chunks) {
		return;
	}
	World_chunk* chunk = on_map->get_chunk(cx, cy);
	// Removal waits until the walk is over, since it would change the objects being walked; the
	// shared pointers keep them alive until then.
	std::vector<Game_object_shared> temporary;
	// An egg's reset also stops its running effect; fields and mirrors keep
	// theirs and, like every other object, go when they are temporary.
	chunk->walk_objects([&](Game_object* obj) {
		Egg_object* egg = obj->to_egg();
		if (egg != nullptr && egg->reset()) {
			return;
		}
		if (obj->get_flag(18)) {
			temporary.push_back(obj->shared_from_this());
		}
	});
	for (const Game_object_shared& obj : temporary) {
		// Contents go before their container, while it is still in place.
		obj->remove_all_contents();
		obj->remove_self();
	}
}

bool Game_window::superchunk_near_camera(int tx, int ty) const {
	const Actor* camera = camera_actor != nullptr ? camera_actor : main_actor;
	if (camera == nullptr || camera->get_chunk() == nullptr) {
		return false;
	}
	const auto near = [](int a, int b) {
		// The second remainder makes negative differences positive. With 12 superchunks round the
		// world, 11 is one step back: camera 3 and superchunk 4 give 11, which is near, while 3
		// and 5 give 10, which is not.
		const int d = ((a - b) % c_num_schunks + c_num_schunks) % c_num_schunks;
		return d == 0 || d == 1 || d == 11;
	};
	return near(camera->chunk_x() / c_chunks_per_schunk, tx / c_tiles_per_schunk) &&
	       near(camera->chunk_y() / c_chunks_per_schunk, ty / c_tiles_per_schunk);
}
