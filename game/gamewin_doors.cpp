// The doors the party walks through, closed once the whole party is past,
// and the followers that a door keeps from their leader.
#include "actors/actor.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {
// Closes doors behind the party and frees followers that a door holds up. A passage is stored in
// door_records with the side the actor came from; update_guest_doors checks each record and drops
// it once update_door_record reports it finished. handle_guest_doors then looks for followers who
// have stopped getting nearer to the leader, and walks or moves them past an open door or opens a
// shut one. Opening a door stores a passage too, so it is later closed in the same way.
constexpr uint64_t record_lifetime_ms = 30000;
constexpr int walked_away_distance = 8;
constexpr int party_coming_distance = 12;
constexpr int party_coming_lift = 4;
constexpr int doorway_search_distance = 4;
constexpr int door_search_distance = 2;
constexpr uint32_t stuck_wait_ms = 2500;
constexpr int arrived_distance = 2;
constexpr int rescue_search_distance = 6;
constexpr int door_in_the_way_gap = 2;
constexpr int watcher_distance = 16;

// The side of a coordinate against a run of the door's rectangle: -1
// before it, +1 at or past its end, 0 within it; across the world's seam
// the short way round.
int side_of_run(int c, int start, int extent) {
	// For a run starting at 100 with extent 4, 99 gives -1, 100 to 103 give 0 and 104 gives 1.
	const int d = wrapped_delta(c, start);
	if (d < 0) {
		return -1;
	}
	return d >= extent ? 1 : 0;
}

// Sides are told along the axis people walk through the door, so the other coordinate plays no
// part: someone far along the wall still has a side.
int side_of(const Game_window::Door_record& record, const Tile_pos& pos) {
	return record.across_x ? side_of_run(pos.y, record.rect_y, record.rect_h)
	                       : side_of_run(pos.x, record.rect_x, record.rect_w);
}

// A record's geometry for a door as it stands now, without actor or time.
Game_window::Door_record door_geometry(const Game_object& door) {
	Game_window::Door_record record;
	const Tile_pos tile = door.get_tile_pos();
	const Tile_rect rect = door.ground_rect();
	record.door_x = tile.x;
	record.door_y = tile.y;
	record.door_lift = tile.z;
	record.rect_x = rect.x;
	record.rect_y = rect.y;
	record.rect_w = rect.w;
	record.rect_h = rect.h;
	// A door longer in x than in y is passed along y. A square rectangle gives false, and its
	// sides are told along x.
	record.across_x = rect.h < rect.w;
	return record;
}

Tile_pos door_tile(const Game_window::Door_record& record) {
	return Tile_pos(record.door_x, record.door_y, record.door_lift);
}

bool inside_rect(const Game_window::Door_record& record, const Tile_pos& pos) {
	return Tile_rect{record.rect_x, record.rect_y, record.rect_w, record.rect_h}.has_world_point(pos.x, pos.y);
}

// How far the tile lies from the rectangle: the larger of the x and y gaps,
// 0 inside.
int gap_to_rect(const Tile_pos& t, const Tile_rect& r) {
	const auto gap = [](int c, int start, int extent) {
		const int d = wrapped_delta(c, start);
		if (d < 0) {
			return -d;
		}
		// The last tile inside is start + extent - 1. With start 100 and extent 4, 103 gives 0 and
		// 104 gives 4 - 4 + 1 = 1, while 98 gives 2.
		return d >= extent ? d - extent + 1 : 0;
	};
	return std::max(gap(t.x, r.x, r.w), gap(t.y, r.y, r.h));
}

// A door with an owner lies inside something else and is left out.
bool is_door_on_map(const Game_object& obj) {
	return obj.get_info().is_door() && obj.get_owner() == nullptr;
}

// Such an actor will not come through by itself, so no door is kept open for it and no rescue is
// tried. A null chunk means it is off the map.
bool stands_still_for_doors(const Actor& actor) {
	return actor.get_flag(Ireg_game_object::dead) || actor.get_flag(Ireg_game_object::asleep) ||
	       actor.get_flag(Ireg_game_object::paralyzed) || actor.get_chunk() == nullptr;
}
} // namespace

// True says that the passage was the party's. It does not promise a record, since
// record_door_passage drops a position within the doorway.
bool Game_window::note_party_passage(Actor* actor, Game_object* door, const Tile_pos& pos) {
	if (actor == nullptr || door == nullptr) {
		return false;
	}
	if (actor != main_actor && !actor->get_flag(Actor::in_party)) {
		return false;
	}
	record_door_passage(actor, door, pos);
	return true;
}

void Game_window::record_door_passage(Actor* actor, Game_object* door, const Tile_pos& pos) {
	if (actor == nullptr || door == nullptr) {
		return;
	}
	Door_record made = door_geometry(*door);
	made.side = side_of(made, pos);
	// A position in the doorway shows no direction. A stored 0 would also break the test for
	// crossing, as 0 + 0 would read as having crossed.
	if (made.side == 0) {
		return;
	}
	// Weak references let the door or actor go while the record waits; update_door_record copes
	// with either being gone.
	made.door = door->weak_from_this();
	made.actor = actor->weak_from_this();
	made.time = Ticks::now_ms();
	for (Door_record& record : door_records) {
		// There is one record per door position, and the latest passage replaces the earlier one,
		// with a new side and time.
		if (record.door_x == made.door_x && record.door_y == made.door_y && record.door_lift == made.door_lift) {
			record = made;
			return;
		}
	}
	door_records.push_back(made);
}

// Returns true when the record is finished, whether the door was used, was found shut or the
// passage was given up. False keeps it for another check.
bool Game_window::update_door_record(const Door_record& record) {
	const Game_object_shared held = record.actor.lock();
	Actor* actor = held ? held->to_actor() : nullptr;
	if (actor == nullptr) {
		return true;
	}
	// After 30 seconds the record is dropped and the door stays as it is.
	if (Ticks::now_ms() - record.time > record_lifetime_ms) {
		return true;
	}
	const Tile_pos tile = door_tile(record);
	const Tile_pos pos = actor->get_tile_pos();
	// Opposite sides add up to 0, as -1 + 1 does. Any other sum means the actor has not crossed
	// yet, and the record is kept until that actor is more than 8 tiles away.
	if (side_of(record, pos) + record.side != 0) {
		return pos.distance_2d(tile) > walked_away_distance;
	}
	Actor* party[9];
	const int count = list_party_members(party, true);
	for (int i = 0; i < count; ++i) {
		const Actor* member = party[i];
		if (stands_still_for_doors(*member)) {
			continue;
		}
		const Tile_pos at = member->get_tile_pos();
		// A member near enough and not yet on the far side is still expected, so the door waits.
		// Standing in the doorway, side 0, counts as not yet across.
		if (at.distance_2d(tile) <= party_coming_distance && std::abs(at.z - tile.z) <= party_coming_lift &&
		    side_of(record, at) + record.side != 0) {
			return false;
		}
	}
	Actor_vector nearby;
	Game_object::search_nearby_actors_at(nearby, tile, c_any_shapenum, doorway_search_distance);
	for (const Actor* other : nearby) {
		// Any living actor in the doorway holds the door, not just the party, so that it is not
		// closed on someone.
		if (!other->get_flag(Ireg_game_object::dead) && inside_rect(record, other->get_tile_pos())) {
			return false;
		}
	}
	Game_object_shared door = record.door.lock();
	if (!door) {
		// The door was made anew (or destroyed): an open door at its place.
		Game_object_vector around;
		Game_object::search_nearby_at(around, tile, c_any_shapenum, door_search_distance, 0);
		for (Game_object* obj : around) {
			if (is_door_on_map(*obj) && !obj->is_shut_door()) {
				door = obj->shared_from_this();
				break;
			}
		}
	}
	// The door may have been shut by other means meanwhile. Using it then would open it again, so
	// nothing is done and the record is finished.
	if (door && door->get_info().is_door() && !door->is_shut_door()) {
		use_door_for_actor(main_actor, companion_override(), actor, door.get());
	}
	return true;
}

void Game_window::update_guest_doors() {
	// A check may open or close a door whose usecode records a passage in
	// turn: records are read by copy and by index.
	for (size_t i = 0; i < door_records.size();) {
		const Door_record record = door_records[i];
		if (update_door_record(record)) {
			// The next record moves into this index, so i stays where it is after an erase.
			door_records.erase(door_records.begin() + static_cast<std::ptrdiff_t>(i));
		} else {
			++i;
		}
	}
	handle_guest_doors();
}

// Watches each follower's distance to the leader. One who gets no nearer for 2500 ms is helped
// past a door close by, an open one being dealt with before a shut one.
void Game_window::handle_guest_doors() {
	if (is_friend_guest()) {
		return;
	}
	Actor* leader = controlled_actor != nullptr ? controlled_actor : main_actor;
	if (leader == nullptr) {
		return;
	}
	const auto now = static_cast<uint32_t>(Ticks::now_ms());
	Actor* watchers[2] = {main_actor, controlled_actor};
	// Single play helps its followers on as well, but only a session's log
	// tells of it: a player alone has no use for the lines.
	const bool tells = friend_mode_active();
	const Tile_pos leader_tile = leader->get_tile_pos();
	Actor* party[9];
	const int count = list_party_members(party, true);
	for (int i = 0; i < count; ++i) {
		Actor* member = party[i];
		// Members who are steered, told to hold, kept for a guest or not following are not stuck,
		// even though they get no nearer.
		if (member == main_actor || member == controlled_actor || stands_still_for_doors(*member) ||
		    member->get_schedule_type() != Actor::follow_avatar_schedule || is_holding_position(member) ||
		    is_guest_actor(member)) {
			continue;
		}
		const Tile_pos at = member->get_tile_pos();
		const int distance = at.distance_2d(leader_tile);
		Stuck_record* stuck = nullptr;
		for (Stuck_record& record : stuck_records) {
			if (record.npc_number == member->get_npc_num()) {
				stuck = &record;
				break;
			}
		}
		if (stuck == nullptr) {
			// The first sight of a follower just starts the measurement, so no help comes before
			// the waiting time has run.
			stuck_records.push_back(Stuck_record{member->get_npc_num(), distance, now});
			continue;
		}
		// Progress means coming nearer than the best distance so far. Going from 6 to 9 and back
		// to 7 is none; reaching 5 restarts the clock, as does being within 2 tiles.
		if (distance < stuck->distance || distance <= arrived_distance) {
			stuck->distance = distance;
			stuck->time = now;
			continue;
		}
		// Both times are unsigned 32-bit values, so the difference stays right when the counter
		// wraps past its end.
		if (now - stuck->time < stuck_wait_ms) {
			continue;
		}
		// Restarted before help is tried, so a failed attempt is repeated after another full wait
		// and not on the next check.
		stuck->distance = distance;
		stuck->time = now;
		Game_object_vector around;
		Game_object::search_nearby_at(around, at, c_any_shapenum, rescue_search_distance, 0);
		Game_object* open_door = nullptr;
		for (Game_object* obj : around) {
			if (is_door_on_map(*obj) && !obj->is_shut_door() &&
			    gap_to_rect(at, obj->ground_rect()) <= door_in_the_way_gap) {
				open_door = obj;
				break;
			}
		}
		if (open_door != nullptr) {
			// Walking is tried first. If there is no path, the member is set down on a free spot
			// near the leader; an x of -1 means none was found, and it stays put.
			if (member->walk_to_tile_by_path(at, leader_tile, 125, 0, 2, 3)) {
				if (tells) {
					std::cout << "Friend Mode: " << member->get_name() << " walks round an open door" << std::endl;
				}
			} else {
				const Tile_pos spot = World_chunk::find_free_spot_for(leader_tile, 3, *member);
				if (spot.x != -1) {
					if (tells) {
						std::cout << "Friend Mode: " << member->get_name() << " was boxed in by an open door"
						          << std::endl;
					}
					member->move(spot.x, spot.y, spot.z);
				}
			}
			continue;
		}
		for (Game_object* obj : around) {
			// Frames 2 and 3 of each four are locked doors, which stay shut even for a stuck
			// follower.
			if (!is_door_on_map(*obj) || !obj->is_shut_door() || obj->get_framenum() % 4 > 1 ||
			    gap_to_rect(at, obj->ground_rect()) > door_in_the_way_gap) {
				continue;
			}
			const Door_record sides = door_geometry(*obj);
			const int member_side = side_of(sides, at);
			bool watched_across = false;
			for (const Actor* watcher : watchers) {
				if (watcher == nullptr || watcher->get_chunk() == nullptr) {
					continue;
				}
				const Tile_pos seen_from = watcher->get_tile_pos();
				const int watcher_side = side_of(sides, seen_from);
				// A shut door is opened when the Avatar or the steered actor stands on its other
				// side, within 16 tiles of the member. A side of 0 proves nothing, so doors that
				// do not part the two are left alone.
				if (member_side != 0 && watcher_side != 0 && watcher_side != member_side &&
				    seen_from.distance_2d(at) <= watcher_distance) {
					watched_across = true;
					break;
				}
			}
			if (!watched_across) {
				continue;
			}
			if (tells) {
				std::cout << "Friend Mode: opening a door for " << member->get_name() << ", shut in" << std::endl;
			}
			// The passage is recorded from the member's present side before the door is used, so
			// that update_door_record can close it once the member is through.
			record_door_passage(member, obj, at);
			use_door_for_actor(main_actor, companion_override(), member, obj);
			// One door is enough for each member and check. The list was also gathered before the
			// door was used, so it is not read any further.
			break;
		}
	}
}
