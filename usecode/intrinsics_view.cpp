// The intrinsics of the view and the maps, the music, sounds and scenes,
// the end and restart of the game, the virtue stones, the saved position,
// the orrery and the mouse pointer.
#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/exceptions.h"
#include "files/utils.h"
#include "friend/friend_play.h"
#include "friend/purchase_changes.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gamemgr/playscene.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/touchui.h"
#include "imagewin/image_window8.h"
#include "input/wait_for_click.h"
#include "app/wizard_eye.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "objs/object_factory.h"
#include "objs/object_sfx.h"
#include "objs/virtue_stone_object.h"
#include "shapes/palette.h"
#include "usecode/map_painters.h"
#include "usecode/ucinternal.h"
#include "world/timer_queue.h"
#include "files/ticks.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <memory>

namespace {
constexpr int avatar_number = -356;
constexpr int sextant_shape = 650;
constexpr int open_sky_lift = 30;
constexpr int any_number = -359;
constexpr int stop_music_track = 255;
constexpr int music_follow_sprite = 24;
constexpr int view_frame_sprite = 10;
constexpr int orrery_shape = 765;
constexpr int planet_shape = 988;
constexpr int orrery_reach = 24;
constexpr int scene_fade_steps = 30;
constexpr int flash_ms_pointer_default = 1;
constexpr int highest_map = 255;
constexpr int no_saved_x = 3072;
const Tile_pos default_saved_pos{719, 2608, 1};

int int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

bool flag_of(const Uc_value& v) {
	return v.is_int() && v.to_int() != 0;
}

Game_window* window() {
	return Game_window::get_instance();
}

bool map_exists(int map, const char* intrinsic) {
	if (map == -1 || (map >= 0 && map <= highest_map)) {
		return true;
	}
	std::cerr << intrinsic << ": map " << map << " does not exist" << std::endl;
	return false;
}

// The bars and touch controls step aside while a display covers the game.
struct Hidden_bars {
	bool face_stats = false;
	bool shortcut_bar = false;
	Hidden_bars() {
		if (touchui != nullptr) {
			touchui->hide_game_controls();
		}
		face_stats = Face_stats::is_shown();
		if (face_stats) {
			Face_stats::hide();
		}
		shortcut_bar = ShortcutBar_gump::is_shown();
		if (shortcut_bar) {
			ShortcutBar_gump::hide();
		}
	}
	~Hidden_bars() {
		Game_window* gwin = window();
		Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
		if (touchui != nullptr && (gumps == nullptr || !gumps->gumps_open())) {
			touchui->show_game_controls();
		}
		if (face_stats && !Face_stats::is_shown()) {
			Face_stats::show();
		}
		if (shortcut_bar && !ShortcutBar_gump::is_shown()) {
			ShortcutBar_gump::show();
		}
	}
	Hidden_bars(const Hidden_bars&) = delete;
	Hidden_bars& operator=(const Hidden_bars&) = delete;
};

void repaint() {
	if (Game_window* gwin = window()) {
		gwin->set_all_dirty();
		gwin->paint_dirty();
	}
}

void run_map(int shapenum, bool show_place) {
	Paint_map painter(shapenum, show_place);
	{
		Hidden_bars bars;
		repaint();
		int x = 0;
		int y = 0;
		wait_for_click(x, y, 1000, nullptr, false, &painter, false);
		if (Game_window* gwin = window(); gwin != nullptr && gwin->get_win() != nullptr && painter.get_layer() >= 0) {
			gwin->get_win()->set_layer_visible(painter.get_layer(), false);
		}
		repaint();
	}
	repaint();
}

void close_open_gumps() {
	Game_window* gwin = window();
	if (gwin != nullptr && gwin->get_gump_handler() != nullptr) {
		gwin->get_gump_handler()->close_all_gumps(false);
	}
}

Game_object* outermost(Game_object* obj) {
	while (Game_object* owner = obj->get_owner()) {
		obj = owner;
	}
	return obj;
}

struct Planet_place {
	int8_t dx;
	int8_t dy;
};
using Orrery_state = std::array<Planet_place, 8>;
constexpr std::array<Orrery_state, 10> orrery_states{{
    {{{2, -3}, {3, -3}, {1, -6}, {6, -2}, {7, -1}, {8, 1}, {-4, 8}, {9, -2}}},
    {{{3, -1}, {4, -1}, {-5, -3}, {3, 6}, {7, 2}, {4, 7}, {-8, 4}, {8, 5}}},
    {{{3, 1}, {3, 2}, {-3, 4}, {-5, 4}, {2, 7}, {-2, 8}, {-9, 1}, {2, 9}}},
    {{{1, 3}, {1, 4}, {4, 3}, {-5, -3}, {-4, 6}, {-7, 4}, {-9, -1}, {-4, 9}}},
    {{{-2, 3}, {-2, 4}, {5, -2}, {5, -4}, {-7, 2}, {-8, 1}, {-8, -4}, {-8, 6}}},
    {{{-4, 1}, {-5, 1}, {-5, -3}, {6, 3}, {-7, -2}, {-7, -4}, {-7, -6}, {-10, 1}}},
    {{{-4, 9}, {-5, -1}, {-3, 4}, {-3, 6}, {-6, -4}, {-5, -6}, {-7, -6}, {-10, -2}}},
    {{{-4, 2}, {-4, -3}, {4, 3}, {-6, 1}, {-5, -5}, {-3, -7}, {-4, -8}, {-8, -6}}},
    {{{-3, -3}, {-3, -4}, {5, -2}, {-3, -5}, {-1, -7}, {0, -8}, {-1, -9}, {-5, -9}}},
    {{{0, -4}, {0, -5}, {1, -6}, {1, -6}, {1, -7}, {1, -8}, {1, -9}, {-1, -10}}},
}};
} // namespace

Uc_value Usecode_internal::display_map(Uc_value*, int) {
	Game_window* gwin = window();
	const bool outdoors = gwin != nullptr && gwin->get_roof_lift() > open_sky_lift;
	const bool show_place =
	    outdoors && count_matching_objects(Uc_value(-357), sextant_shape, any_number, any_number) > 0;
	run_map(current_game != nullptr ? current_game->get_shape("sprites/map") : 0, show_place);
	return Uc_value();
}

Uc_value Usecode_internal::si_display_map(Uc_value* parms, int) {
	static constexpr int other_maps[] = {57, 58, 59, 60, 52};
	const int n = parms[0].is_int() ? parms[0].to_int() : 0;
	if (n == 0) {
		return display_map(parms, 0);
	}
	if (n < 1 || n > 5) {
		return Uc_value();
	}
	Paint_centered painter(other_maps[n - 1]);
	{
		Hidden_bars bars;
		repaint();
		int x = 0;
		int y = 0;
		wait_for_click(x, y, 1000, nullptr, false, &painter, false);
		if (Game_window* gwin = window(); gwin != nullptr && gwin->get_win() != nullptr && painter.get_layer() >= 0) {
			gwin->get_win()->set_layer_visible(painter.get_layer(), false);
		}
		repaint();
	}
	repaint();
	return Uc_value();
}

Uc_value Usecode_internal::display_map_ex(Uc_value* parms, int) {
	run_map(int_of(parms[0]), flag_of(parms[1]));
	return Uc_value();
}

Uc_value Usecode_internal::display_area(Uc_value* parms, int) {
	const Uc_value& pos = parms[0];
	Game_window* gwin = window();
	if (!pos.is_array() || pos.count() < 3 || gwin == nullptr) {
		return Uc_value();
	}
	// The view's corner is taken from a tile in the world.
	const int x = wrap_tile(int_of(pos.element(0)));
	const int y = wrap_tile(int_of(pos.element(1)));
	int map = -1;
	if (pos.count() >= 4) {
		map = pos.element(3).is_int() ? pos.element(3).to_int() : 0;
	}
	if (!map_exists(map, "display_area")) {
		return Uc_value();
	}
	World_map* old_map = gwin->get_map();
	const int old_num = old_map != nullptr ? old_map->get_num() : 0;
	const bool switched = map != -1 && map != old_num;
	{
		Hidden_bars bars;
		if (gwin->get_win() != nullptr) {
			gwin->get_win()->get_ibuf()->fill8(0);
		}
		if (switched) {
			gwin->use_map(map);
		}
		const int w = gwin->get_game_width();
		const int h = gwin->get_game_height();
		const int left = w >= 321 ? w / 2 - 160 : 0;
		const int top = h >= 201 ? h / 2 - 100 : 0;
		const int dungeon = gwin->get_dungeon_level();
		gwin->set_dungeon_level(0);
		gwin->paint_map_view_at(left, top, 320, 200, x - w / 16, y - h / 16, 4);
		const ShapeID frame(view_frame_sprite, 0, shape_file_sprites);
		const Frame_lookup found = frame.lookup_frame();
		if (found.frame != nullptr) {
			const int fw = found.frame->get_xleft() + found.frame->get_xright() + 1;
			const int fh = found.frame->get_yabove() + found.frame->get_ybelow() + 1;
			frame.draw_at((w - fw) / 2 + found.frame->get_xleft(), (h - fh) / 2 + found.frame->get_yabove());
		}
		gwin->set_dungeon_level(dungeon);
		gwin->show_if_painted();
		int cx = 0;
		int cy = 0;
		wait_for_click(cx, cy, 1000, nullptr, false, nullptr, false);
		if (Actor* avatar = gwin->get_main_actor()) {
			gwin->center_view_on(avatar->get_tile_pos());
		}
		if (switched) {
			gwin->use_map(old_num);
		}
	}
	repaint();
	return Uc_value();
}

Uc_value Usecode_internal::wizard_eye(Uc_value* parms, int) {
	Game_window* gwin = window();
	wizard_eye_loop(wizard_eye_limit_ms(int_of(parms[0]), gwin != nullptr ? gwin->get_std_delay() : 0));
	return Uc_value();
}

Uc_value Usecode_internal::set_camera(Uc_value* parms, int) {
	if (acting_actor_in_party()) {
		return Uc_value();
	}
	close_open_gumps();
	Game_object* obj = value_to_object(parms[0]);
	Game_window* gwin = window();
	if (obj == nullptr || gwin == nullptr) {
		return Uc_value();
	}
	if (Actor* actor = obj->to_actor()) {
		gwin->set_camera_actor(actor);
	} else {
		gwin->center_view_on(obj->get_tile_pos());
	}
	activate_camera_eggs(obj->get_tile_pos());
	return Uc_value();
}

Uc_value Usecode_internal::center_view(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Game_window* gwin = window();
	if (obj != nullptr && gwin != nullptr) {
		gwin->center_view_on(obj->get_tile_pos());
		activate_camera_eggs(obj->get_tile_pos());
	}
	return Uc_value();
}

Uc_value Usecode_internal::view_tile(Uc_value* parms, int) {
	const Uc_value& pos = parms[0];
	Game_window* gwin = window();
	if (gwin != nullptr && pos.is_array() && pos.count() >= 2) {
		gwin->center_view_on(int_of(pos.element(0)), int_of(pos.element(1)), 0);
	}
	return Uc_value();
}

Uc_value Usecode_internal::get_map_num(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	return Uc_value(obj != nullptr ? obj->map_number() : -1);
}

Uc_value Usecode_internal::remove_from_area(Uc_value* parms, int) {
	const int shape = int_of(parms[0]);
	const int frame = int_of(parms[1]);
	const Uc_value& from = parms[2];
	const Uc_value& to = parms[3];
	// Corners beyond the world's edges stop at them.
	const auto in_world = [](int v) { return std::clamp(v, 0, c_num_tiles - 1); };
	const int fx = in_world(int_of(from.element(0)));
	const int fy = in_world(int_of(from.element(1)));
	const int tx = in_world(int_of(to.element(0)));
	const int ty = in_world(int_of(to.element(1)));
	if (tx < fx || ty < fy) {
		return Uc_value();
	}
	Game_object_vector found;
	World_map* map = window() != nullptr ? window()->get_map() : nullptr;
	if (map == nullptr) {
		return Uc_value();
	}
	for_each_chunk_in(*map, Tile_rect{fx, fy, tx - fx + 1, ty - fy + 1}, [&](World_chunk& chunk, const Tile_rect& part) {
		chunk.walk_objects([&](Game_object* obj) {
			const bool kind = (shape == any_number || obj->get_shapenum() == shape) &&
			                  (frame == any_number || obj->get_framenum() == frame);
			if (kind && obj->get_tx() >= part.x && obj->get_tx() < part.x + part.w && obj->get_ty() >= part.y &&
			    obj->get_ty() < part.y + part.h) {
				found.push_back(obj);
			}
		});
	}, false);
	for (Game_object* obj : found) {
		mark_object_area_dirty(obj);
		Game_object_shared keep = obj->shared_from_this();
		obj->remove_self(&keep);
	}
	return Uc_value();
}

Uc_value Usecode_internal::play_music(Uc_value* parms, int) {
	int track = 0;
	bool repeat = false;
	if (parms[0].is_int()) {
		track = parms[0].to_int() & 0xff;
		repeat = (parms[0].to_int() & 0x100) != 0;
	}
	Audio* audio = Audio::get_ptr();
	if (track == stop_music_track) {
		if (audio != nullptr) {
			audio->reset_mixer();
		}
		return Uc_value();
	}
	if (audio != nullptr) {
		audio->play_music_track(track, repeat, 0, "<STATIC>/mt32mus.dat");
	}
	const Uc_value& who = parms[1];
	Game_window* gwin = window();
	bool names_object = !who.is_int();
	if (who.is_int() && gwin != nullptr) {
		const int n = who.to_int();
		names_object = n == avatar_number || (n < 0 && n >= -gwin->get_num_npcs());
	}
	if (names_object && gwin != nullptr && gwin->get_effects() != nullptr) {
		Game_object* obj = value_to_object(who);
		if (obj != nullptr && obj->get_chunk() != nullptr) {
			gwin->get_effects()->add_effect(
			    std::make_unique<Sprites_effect>(music_follow_sprite, obj, 0, 0, -2, -2, 0, -1));
		}
	}
	return Uc_value();
}

Uc_value Usecode_internal::get_music_track(Uc_value*, int) {
	Audio* audio = Audio::get_ptr();
	Music_player* player = audio != nullptr ? audio->music_player() : nullptr;
	return Uc_value(player != nullptr ? player->playing_track() : -1);
}

Uc_value Usecode_internal::play_sound_effect(Uc_value* parms, int) {
	const int n = int_of(parms[0]);
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect(n, 256, 0, 0);
	}
	relay_sound_effect(n, nullptr, nullptr);
	return Uc_value();
}

Uc_value Usecode_internal::play_sound_effect2(Uc_value* parms, int) {
	if (Game_object* obj = value_to_object(parms[1])) {
		Object_sfx::play(obj, int_of(parms[0]));
	}
	return Uc_value();
}

Uc_value Usecode_internal::play_scene(Uc_value* parms, int num_parms) {
	const std::string* name = parms[0].text_or_null();
	if (name == nullptr) {
		return Uc_value();
	}
	// The name chooses files: it stays inside the game's scene folder.
	if (name->find('/') != std::string::npos || name->find('\\') != std::string::npos ||
	    name->find("..") != std::string::npos) {
		std::cerr << "play_scene: refused scene name " << *name << std::endl;
		return Uc_value();
	}
	const bool fade_out = num_parms < 2 || flag_of(parms[1]);
	const bool fade_in = num_parms < 3 || flag_of(parms[2]);
	if (!scene_available(*name)) {
		return Uc_value();
	}
	Game_window* gwin = window();
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	if (queue != nullptr) {
		queue->pause(Ticks::now_ms());
	}
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (fade_out && pal != nullptr) {
		pal->fade_out(scene_fade_steps);
	}
	run_scene_or_report(*name);
	repaint();
	if (pal != nullptr) {
		// The game's palette comes back and the screen no longer counts as
		// faded out (a plain fade-in leaves that mark, which holds back the
		// scripts that wait for the screen).
		pal->fade(fade_in ? scene_fade_steps : 0, true, -1);
	}
	if (queue != nullptr) {
		queue->resume(Ticks::now_ms());
	}
	return Uc_value();
}

Uc_value Usecode_internal::run_endgame(Uc_value* parms, int) {
	const bool success = flag_of(parms[0]);
	if (Audio* audio = Audio::get_ptr()) {
		audio->flush_sound_effects();
	}
	if (current_game != nullptr) {
		try {
			current_game->end_game(success, true);
		} catch (const quit_exception&) {
			throw;
		} catch (const std::exception& e) {
			// An ending whose files fail leaves the game as it was, to be
			// played on.
			std::cerr << "The ending could not be played: " << e.what() << std::endl;
			repaint();
			if (Game_window* gwin = window(); gwin != nullptr && gwin->get_pal() != nullptr) {
				gwin->get_pal()->fade(0, true, -1);
			}
			return Uc_value();
		}
	}
	if (success) {
		try {
			std::unique_ptr<std::ostream> out;
			open_ostream(out, "<SAVEGAME>/endgame.flg");
		} catch (const std::exception& e) {
			std::cerr << "run_endgame: " << e.what() << std::endl;
		}
		// Damaged credits end the game without them.
		try {
			if (current_game != nullptr) {
				current_game->show_credits();
			}
		} catch (const quit_exception&) {
			throw;
		} catch (const std::exception& e) {
			std::cerr << "run_endgame: " << e.what() << std::endl;
		}
	}
	quit_state = 1;
	return Uc_value();
}

Uc_value Usecode_internal::restart_game(Uc_value*, int) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->stop_music();
	}
	quit_state = 2;
	return Uc_value();
}

Uc_value Usecode_internal::mark_virtue_stone(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Virtue_stone_object* stone = obj != nullptr ? obj->to_virtue_stone() : nullptr;
	if (stone != nullptr) {
		Game_object* top = outermost(stone);
		stone->set_target_pos(top->get_tile_pos());
		stone->set_target_map(top->map_number());
	}
	return Uc_value();
}

Uc_value Usecode_internal::recall_virtue_stone(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Virtue_stone_object* stone = obj != nullptr ? obj->to_virtue_stone() : nullptr;
	Game_window* gwin = window();
	if (stone == nullptr || gwin == nullptr) {
		return Uc_value();
	}
	close_open_gumps();
	// Held here: a stone nobody could take is not lost before its place is read.
	Game_object_shared keep = stone->shared_from_this();
	if (stone->get_owner() == nullptr) {
		stone->remove_self(&keep);
		bool taken = false;
		const Uc_value party = party_list_value();
		for (const Uc_value& member : party.get_elements()) {
			Actor* actor = as_actor_or_null(member.get_type() == Uc_value::pointer_type ? member.get_object() : nullptr);
			if (actor != nullptr && actor->add(stone, false)) {
				taken = true;
				break;
			}
		}
		if (!taken && gwin->get_main_actor() != nullptr) {
			gwin->get_main_actor()->add(stone, true);
		}
	}
	const Tile_pos t = stone->get_target_pos();
	if (t.x > 0 || t.y > 0) {
		if (!map_exists(stone->get_target_map(), "recall_virtue_stone")) {
			return Uc_value();
		}
		gwin->teleport_party(t, false, stone->get_target_map(), flag_of(parms[1]));
	}
	return Uc_value();
}

Uc_value Usecode_internal::save_pos(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Game_window* gwin = window();
	if (obj != nullptr && gwin != nullptr) {
		const Tile_pos t = obj->get_tile_pos();
		const World_map* map = gwin->get_map();
		set_saved_pos(Tile_pos(static_cast<int16_t>(t.x), static_cast<int16_t>(t.y), static_cast<int16_t>(t.z)),
		              map != nullptr ? map->get_num() : 0);
	}
	return Uc_value();
}

Uc_value Usecode_internal::teleport_to_saved_pos(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	Game_window* gwin = window();
	if (gwin == nullptr || obj == nullptr || obj != gwin->get_main_actor()) {
		return Uc_value();
	}
	Tile_pos pos = get_saved_pos();
	if (static_cast<uint16_t>(pos.x) >= no_saved_x) {
		pos = default_saved_pos;
	}
	const int map = get_saved_map();
	if (!map_exists(map, "teleport_to_saved_pos")) {
		return Uc_value();
	}
	gwin->teleport_party(pos, false, map, flag_of(parms[1]));
	return Uc_value();
}

Uc_value Usecode_internal::set_orrery(Uc_value* parms, int) {
	const Uc_value& pos = parms[0];
	const Tile_pos centre(int_of(pos.element(0)), int_of(pos.element(1)), int_of(pos.element(2)));
	const int state = int_of(parms[1]);
	Game_window* gwin = window();
	if (gwin == nullptr) {
		return Uc_value();
	}
	Game_object* orrery =
	    state >= 0 && state <= 9 ? Game_object::nearest_of_shapes_at(centre, {orrery_shape}, orrery_reach) : nullptr;
	if (orrery == nullptr) {
		gwin->set_all_dirty();
		return Uc_value();
	}
	Game_object_vector planets;
	orrery->search_nearby(planets, planet_shape, orrery_reach, 0, c_any_qual, c_any_framenum);
	for (Game_object* planet : planets) {
		if (planet->get_framenum() <= 7) {
			Game_object_shared keep = planet->shared_from_this();
			planet->remove_self(&keep);
		}
	}
	const World_map* map = gwin->get_map();
	for (int i = 0; i < 8; i++) {
		const Planet_place& p = orrery_states[static_cast<size_t>(state)][static_cast<size_t>(i)];
		Game_object_shared planet = make_movable_object(planet_shape, i);
		if (planet != nullptr) {
			planet->move(centre.x + p.dx, centre.y + p.dy, centre.z, map != nullptr ? map->get_num() : -1);
		}
	}
	gwin->set_all_dirty();
	return Uc_value();
}

Uc_value Usecode_internal::flash_mouse(Uc_value* parms, int) {
	static constexpr int pointers[] = {4, 5, 3, 6, 1, 49};
	const int n = parms[0].to_int();
	const int shape = n >= 2 && n <= 7 ? pointers[n - 2] : flash_ms_pointer_default;
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		pointer->flash_shape(shape);
	}
	return Uc_value();
}

Uc_value Usecode_internal::mouse_exists(Uc_value*, int) {
	return Uc_value(1);
}
