// Small questions the whole engine asks the game window: who the player
// steers, the party, whether the player may act, what lies under a screen
// point, stopped time, the light spell and the palette's cycling colours.
#include "game/gamewin.h"
#include "game/palette_cycle.h"

#include "actors/actor.h"
#include "app/drag_state.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "gamemgr/game.h"
#include "imagewin/image_window8.h"
#include "objs/barge_object.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/message_table.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {
constexpr int c_spellbook_shape = 761;

bool see_through(const Game_object& obj) {
	if ((obj.get_info().get_tfa(1) & 0x80) != 0) {
		return true;
	}
	return game_type == SERPENT_ISLE && obj.get_shapenum() == 209 && obj.get_framenum() == 17;
}

// Whether v lies in [start, start + length) counting modulo m.
bool in_wrapped_span(int v, int start, int length, int m) {
	// The second modulo makes negative differences positive. With m 100, start 98 and length 5, v
	// 1 gives 3 and lies inside.
	const int d = (((v - start) % m) + m) % m;
	return d < length;
}
} // namespace

// A companion steered with the override does not count as the player here; the main actor is
// returned instead.
Actor* Game_window::player_actor() const {
	if (controlled_actor != nullptr && controlled_actor != main_actor && !companion_override_flag) {
		return controlled_actor;
	}
	return main_actor;
}

// Fills at most nine entries, Avatar included, so the caller's array must have room for nine.
// Roster numbers without an NPC are skipped, which means the count may be smaller than the roster.
int Game_window::list_party_members(Actor** list, bool with_avatar) const {
	int count = 0;
	if (with_avatar && main_actor != nullptr) {
		list[count++] = main_actor;
	}
	for (const int number : party_roster) {
		if (count >= 9) {
			break;
		}
		if (Actor* member = npc_by_number(number)) {
			list[count++] = member;
		}
	}
	return count;
}

bool Game_window::main_actor_can_act() const {
	return main_actor != nullptr && main_actor->is_able_to_act();
}

bool Game_window::controlled_actor_can_act() const {
	// Unlike player_actor, this takes the controlled actor even when the override is set.
	const Actor* actor = controlled_actor != nullptr ? controlled_actor : main_actor;
	return actor != nullptr && actor->is_able_to_act();
}

bool Game_window::main_actor_obeys() const {
	return main_actor != nullptr && main_actor->is_controllable();
}

bool Game_window::player_has_control() const {
	const Actor* actor = controlled_actor != nullptr ? controlled_actor : main_actor;
	return actor != nullptr && actor->is_controllable();
}

bool Game_window::main_actor_held() const {
	return main_actor != nullptr && (main_actor->get_flag(16) || main_actor->get_flag(22));
}

bool Game_window::main_actor_cannot_move() const {
	return !cheat.map_edit_mode && main_actor_held();
}

bool Game_window::player_is_moving() const {
	// While a barge is moving it alone decides; the main actor's own frame time is not asked.
	if (moving_barge != nullptr) {
		return moving_barge->get_step_delay() > 0;
	}
	return main_actor != nullptr && main_actor->get_frame_time() != 0;
}

int Game_window::distance_from_avatar(const Tile_pos& tile) const {
	if (main_actor == nullptr) {
		return 0;
	}
	const Tile_pos a = main_actor->get_tile_pos();
	// The larger of the two axis distances counts, and height is ignored: 3 across and 7 down
	// gives 7.
	return std::max(axis_distance(a.x, tile.x), axis_distance(a.y, tile.y));
}

bool Game_window::within_reach_of_avatar(const Tile_pos& a, const Tile_pos& b) const {
	if (main_actor == nullptr) {
		return true;
	}
	const int to_b = distance_from_avatar(b);
	// Beyond 64 tiles, b must be nearer to the Avatar than a. From 100 away a step to 90 passes
	// and one to 110 fails.
	return to_b <= 64 || to_b < distance_from_avatar(a);
}

// Combat gives schedule 0 whatever was saved. Loitering (11), waiting (15) or a negative value
// turns into following (31), so that a member does not stay behind.
int Game_window::schedule_to_restore(int saved) const {
	if (combat) {
		return 0;
	}
	if (saved == 11 || saved == 15 || saved < 0) {
		return 31;
	}
	return saved;
}

std::string Game_window::display_name(const Actor* actor) const {
	std::string name;
	// The null test matters while there is no main actor: a null actor would otherwise match it
	// and get the Avatar's name.
	if (actor == main_actor && actor != nullptr) {
		name = Message_table::misc_name(game_type == SERPENT_ISLE ? 78 : 66);
	} else if (actor != nullptr) {
		name = actor->get_name();
	}
	return display_name_with_player(actor, name);
}

bool Game_window::near_guest_actor(const Actor* actor) const {
	if (actor == nullptr) {
		return false;
	}
	for (const Guest_actor& g : guest_actors) {
		const Actor* guest = g.actor;
		// The actor itself is passed over, or a guest would always count as near to itself.
		if (guest != nullptr && guest != actor && guest->get_chunk() != nullptr &&
		    guest->world_map() == actor->world_map() && guest->distance_to(*actor) <= 41) {
			return true;
		}
	}
	return false;
}

void Game_window::set_session_hold(bool on) {
	session_hold_flag = on;
	// Turning the hold on also stops what the actor is doing; turning it off only clears the flag.
	if (on && controlled_actor != nullptr) {
		controlled_actor->stop_action();
	}
}

void Game_window::set_usecode_hold(bool on) {
	usecode_hold_flag = on;
	// This hold stops the controlled actor only when it is a companion steered with the override.
	if (on && companion_override_flag && controlled_actor != nullptr) {
		controlled_actor->stop_action();
	}
}

void use_door_for_actor(Actor* avatar, bool override_flag, Actor* actor, Game_object* door) {
	if (door == nullptr) {
		return;
	}
	if (actor != avatar && override_flag) {
		request_activate_object(door);
		return;
	}
	// The door is activated with quality 0 and then gets its own quality back. On the request path
	// above the door is not changed here.
	const int quality = door->get_quality();
	door->set_quality(0);
	door->activate(1);
	door->set_quality(quality);
}

Game_object* Game_window::object_at_screen_point(int x, int y) {
	if (map == nullptr) {
		return nullptr;
	}
	const int limit = std::min(roof_lift, skip_lift);
	const int row0 = ((y / c_tilesize + scrollty) / c_tiles_per_chunk) % c_num_chunks;
	// A raised object is drawn up and to the left of its tile, so chunks further down and right
	// can also reach the point. The scan goes 4 pixels further for each level up to limit. The end
	// is exclusive and wraps, which is why the loops test with != and not <.
	const int row1 = (((y + 4 * limit) / c_tilesize + scrollty) / c_tiles_per_chunk + 2) % c_num_chunks;
	const int col0 = ((x / c_tilesize + scrolltx) / c_tiles_per_chunk) % c_num_chunks;
	const int col1 = (((x + 4 * limit) / c_tilesize + scrolltx) / c_tiles_per_chunk + 2) % c_num_chunks;
	Game_object* answer = nullptr;
	bool answer_see_through = false;
	for (int cy = row0; cy != row1; cy = (cy + 1) % c_num_chunks) {
		for (int cx = col0; cx != col1; cx = (cx + 1) % c_num_chunks) {
			World_chunk* chunk = map->get_chunk(cx, cy);
			chunk->walk_objects([&](Game_object* obj) {
				// Objects at or above the lower of the two lifts cannot be picked.
				if (obj->get_lift() >= limit) {
					return;
				}
				const Rect r = object_screen_rect(obj);
				if (r.w <= 0 || r.h <= 0 || !in_wrapped_span(x, r.x, r.w, c_num_tiles) ||
				    !in_wrapped_span(y, r.y, r.h, c_num_tiles) || !obj->is_shown()) {
					return;
				}
				const Shape_frame* frame = obj->lookup_frame().frame;
				int sx;
				int sy;
				object_screen_pos(obj, sx, sy);
				// The rectangle is only a first sieve; the click must hit the frame itself,
				// measured from its origin on screen.
				if (frame == nullptr || !frame->contains_point(x - sx, y - sy)) {
					return;
				}
				const bool clear = see_through(*obj);
				// A see-through answer gives way to any later hit, while a solid one gives way
				// only to another solid object that the paint order prefers. So a see-through
				// object is returned only when no solid one was hit.
				if (answer == nullptr || answer_see_through ||
				    (!clear && Game_object::compare_paint_order(*answer, *obj) != 0)) {
					answer = obj;
					answer_see_through = clear;
				}
			});
		}
	}
	return answer;
}

bool Game_window::activate_party_item(int shapenum, int qual, int framenum) {
	Actor* party[9] = {};
	const int count = list_party_members(party, true);
	if (is_friend_guest()) {
		Actor* controlled = controlled_actor;
		if (!companion_override_flag || controlled == nullptr || controlled == main_actor) {
			return false;
		}
		// Using items as the controlled companion comes with the player
		// action layer; a guest finds the item but cannot use it yet.
		return false;
	}
	// Party order decides, the Avatar first: only the first match is used.
	for (int i = 0; i < count; i++) {
		if (Game_object* item = party[i]->find_content(shapenum, qual, framenum)) {
			item->activate(1);
			return true;
		}
	}
	// Reached only when no party member carries a matching item.
	if (shapenum == c_spellbook_shape && cheat.wizard_mode) {
		// Made once and kept for the life of the process, outside the world.
		static const std::shared_ptr<Spellbook_object> book = [] {
			std::array<unsigned char, Spellbook_object::spell_bytes> all{};
			all.fill(0xff);
			return Game_object::create<Spellbook_object>(c_spellbook_shape, 0, 0, 0, 0, all.data(), 255);
		}();
		book->activate(1);
		return true;
	}
	return false;
}

Gump* Game_window::dragged_gump() const {
	const Drag_state* drag = Drag_state::active();
	return drag != nullptr ? drag->dragged_gump() : nullptr;
}

Map_patch_list* Game_window::current_map_patches() {
	return map != nullptr ? map->get_map_patches() : nullptr;
}

bool Game_window::any_map_modified() const {
	if (World_map::are_patterns_modified()) {
		return true;
	}
	// Empty slots in the map list are skipped.
	return std::any_of(maps.begin(), maps.end(), [](const auto& m) { return m && m->is_map_modified(); });
}

int32_t Game_window::extend_special_light(int amount) {
	// A new spell starts at the current minute; one still running is lengthened. At minute 1000 an
	// amount of 600 gives 1030, and a further 200 gives 1040. The division drops the rest, so 50
	// adds 2 minutes.
	if (special_light == 0 && clock) {
		special_light = static_cast<int32_t>(clock->get_total_minutes());
		clock->refresh_palette();
	}
	special_light += amount / 20;
	return special_light;
}

bool cycle_palette_step(Image_window8* win, uint64_t& last_step, uint64_t now) {
	// Output is never paletted here (the window shows through a texture), so
	// only the scale chooses the pace.
	const uint64_t interval = win && win->get_scale() != 1 ? 200 : 100;
	if (now <= last_step + interval) {
		return false;
	}
	if (win) {
		static constexpr std::array<std::array<int, 2>, 6> ranges{
		    {{252, 3}, {248, 4}, {244, 4}, {240, 4}, {232, 8}, {224, 8}}};
		for (size_t i = 0; i < ranges.size(); i++) {
			win->rotate_colors(ranges[i][0], ranges[i][1], i + 1 == ranges.size());
		}
	}
	// Moves on by whole intervals to keep the beat, though a late call still turns the colours
	// only once. With interval 100 and last_step 1000, now 1250 gives 1200. When now is exactly
	// 1200 it is set back to 1100, so the next step is due from 1201.
	last_step += (now - last_step) / interval * interval;
	if (last_step == now) {
		last_step -= interval;
	}
	return true;
}

bool Game_window::cycle_palette_colours() {
	if (!cycle_palette_step(win.get(), last_rotation, Ticks::now_ms())) {
		return false;
	}
	// The turned colours need a new show, and show_if_painted does nothing without this mark.
	painted = true;
	return true;
}
