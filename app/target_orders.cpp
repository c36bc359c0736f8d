/*
 * Orders lists of game objects, creatures, byte records and gumps in place, using comparisons
 * handed to standard algorithms. Comparisons that need context carry it as members: the gump to
 * measure in, the reference tile, or the combat state and the actors. The keyboard order is built
 * from the others: group, then hostility, then one of the two distance comparisons. Each
 * comparison has to stay a strict weak ordering, so equal elements must compare false both ways.
 */
#include "app/target_orders.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "app/party_queries.h"
#include "app/screen_points.h"
#include "game/gamewin.h"
#include "gumps/gump.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"

#include <algorithm>

namespace {
// A container gump's row takes what lies this far below its first object.
constexpr int row_height = 8;

// Lower groups sort first. The avatar is tested before the party flag, so that flag cannot move it
// from group 1 to 2.
int keyboard_group(const Game_object* obj, const Actor* avatar) {
	if (obj == avatar) {
		return 1;
	}
	return obj->get_flag(Ireg_game_object::in_party) ? 2 : 0;
}
} // namespace

bool creature_number_before(const Monster_actor* a, const Monster_actor* b) {
	return a->get_creature_number() < b->get_creature_number();
}

void sort_by_creature_number(std::vector<Monster_actor*>& creatures) {
	std::sort(creatures.begin(), creatures.end(), creature_number_before);
}

bool byte_record_before(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
	return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void sort_byte_records(std::vector<std::vector<uint8_t>>& records) {
	// Records that compare equal are the same byte for byte, so an unstable sort gives the same
	// result.
	std::sort(records.begin(), records.end(), byte_record_before);
}

bool container_position_before(const Game_object* a, const Game_object* b) {
	if (a->get_ty() != b->get_ty()) {
		return a->get_ty() < b->get_ty();
	}
	return a->get_tx() < b->get_tx();
}

void sort_by_container_position(std::vector<Game_object*>& objs) {
	std::stable_sort(objs.begin(), objs.end(), container_position_before);
}

bool Gump_rect_y_before::operator()(const Game_object* a, const Game_object* b) const {
	return gump->get_object_rect(a).y < gump->get_object_rect(b).y;
}

bool Gump_rect_x_before::operator()(const Game_object* a, const Game_object* b) const {
	return gump->get_object_rect(a).x < gump->get_object_rect(b).x;
}

void sort_container_reading_order(const Gump& gump, std::vector<Game_object*>& objs) {
	// Sorting by top edge first makes each row a contiguous range, which the search for the row's
	// end relies on.
	std::stable_sort(objs.begin(), objs.end(), Gump_rect_y_before{&gump});
	auto row = objs.begin();
	while (row != objs.end()) {
		// Taken before the row is sorted by x, while its first object is still the highest one.
		// That object never exceeds its own limit, so each row holds at least one object and the
		// loop advances.
		const int top = gump.get_object_rect(*row).y;
		// With tops at 10, 14, 18 and 19 the first row takes 10 to 18 and 19 opens the next: the
		// limit stays at 18 and does not drift as the row grows.
		auto end = std::find_if(row, objs.end(), [&gump, top](const Game_object* obj) {
			return gump.get_object_rect(obj).y > top + row_height;
		});
		std::stable_sort(row, end, Gump_rect_x_before{&gump});
		row = end;
	}
}

bool Tile_distance_before::operator()(const Game_object* a, const Game_object* b) const {
	const Tile_pos pa = a->get_tile_pos();
	const Tile_pos pb = b->get_tile_pos();
	return tile_distance(pa.z, pa.x, pa.y, reference.z, reference.x, reference.y) <
	       tile_distance(pb.z, pb.x, pb.y, reference.z, reference.x, reference.y);
}

void sort_by_tile_distance(std::vector<Game_object*>& objs, const Tile_pos& reference) {
	std::stable_sort(objs.begin(), objs.end(), Tile_distance_before{reference});
}

bool screen_distance_before(const Game_object* a, const Game_object* b) {
	return anchor_distance_sq(a) < anchor_distance_sq(b);
}

void sort_by_screen_distance(std::vector<Game_object*>& objs) {
	std::stable_sort(objs.begin(), objs.end(), screen_distance_before);
}

bool Keyboard_target_before::operator()(Game_object* a, Game_object* b) const {
	// The group outranks distance: out of combat a stranger 9 tiles away comes before the avatar,
	// who comes before a party member 1 tile away.
	if (!anchored) {
		const int ga = keyboard_group(a, avatar);
		const int gb = keyboard_group(b, avatar);
		if (ga != gb) {
			return ga < gb;
		}
	}
	if (combat) {
		const bool ha = is_hostile_attackable(asker, a);
		const bool hb = is_hostile_attackable(asker, b);
		if (ha != hb) {
			return ha;
		}
	}
	if (anchored) {
		return screen_distance_before(a, b);
	}
	return Tile_distance_before{reference}(a, b);
}

void sort_keyboard_targets(std::vector<Game_object*>& objs, bool anchored) {
	const Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	Actor* asker = gwin->get_camera_actor();
	// Without a camera actor the tile distances are measured from a default Tile_pos.
	const Tile_pos reference = asker != nullptr ? asker->get_tile_pos() : Tile_pos{};
	std::stable_sort(objs.begin(), objs.end(),
	                 Keyboard_target_before{gwin->get_main_actor(), anchored, gwin->in_combat(), asker, reference});
}

bool gump_shows_actor(const Gump* gump) {
	// A null gump, or one without a container, counts as showing no actor and stays in the second
	// part of the list.
	Game_object* shown = gump != nullptr ? gump->get_container() : nullptr;
	return shown != nullptr && shown->to_actor() != nullptr;
}

void put_actor_gumps_first(std::vector<Gump*>& gumps) {
	std::stable_partition(gumps.begin(), gumps.end(), gump_shows_actor);
}
