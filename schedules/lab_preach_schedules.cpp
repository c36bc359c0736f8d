/*
 * Runs two NPC routines as state machines: one busy between a cauldron, tables and a chair with a
 * book, the other speaking from a lectern, among seated listeners and at a prayer place. Each call
 * of now_what does the work of one state, hands out an action or a script, picks the next state
 * and asks to be stepped again after a delay. Where a walk may fail, the fallback state stands
 * until a path is found. Remembered furniture is fetched afresh and tested for null.
 */
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "schedules/craft_schedules.h"
#include "schedules/craft_steps.h"
#include "shapes/message_table.h"
#include "usecode/usecode_script.h"

#include <algorithm>

using namespace craft;

namespace {
namespace shape {
constexpr int cauldron = 995;
constexpr int table = 1003;
constexpr int table_other = 1018;
constexpr int book = 642;
constexpr int chair = 873;
constexpr int chair_other = 292;
constexpr int work_piece = 340;
constexpr int lectern = 697;
constexpr int si_lectern = 776;
constexpr int prayer_place = 724;
} // namespace shape

constexpr int lab_distance = 20;
constexpr int sit_schedule = 16;

// A random frame below the last of the shape (frame 0 for a shape of one
// frame or none).
int random_frame_below_last(int frames) {
	return frames > 1 ? Random::below(frames - 1) : 0;
}

// Says the message over the script's object; a number beyond the table
// says nothing.
void append_message(Usecode_script& script, int num) {
	// Only the upper end is tested, and the cast would turn a negative number into a huge one, so
	// num must be zero or more; the calls here pass 12 to 15.
	if (num < Message_table::message_count()) {
		script.append_string(Usecode_script::say, Message_table::message_text(static_cast<uint32_t>(num)));
	}
}
} // namespace

// Lab_schedule

Lab_schedule::Lab_schedule(Actor* n) : Schedule(n) {
	if (n != nullptr) {
		find_objects();
	}
}

// Run by the constructor, and by the idle state when the cauldron is gone. Both table shapes go
// into one list, and the book and the chair may come from two different tables.
void Lab_schedule::find_objects() {
	keep(cauldron, nearest(npc, shape::cauldron, lab_distance));
	Game_object_vector found;
	npc->search_nearby(found, shape::table, lab_distance, 0);
	npc->search_nearby(found, shape::table_other, lab_distance, 0);
	tables.clear();
	for (Game_object* t : found) {
		tables.push_back(t->weak_from_this());
	}
	Game_object* book_obj = nullptr;
	Game_object* chair_obj = nullptr;
	for (Game_object* t : found) {
		if (book_obj != nullptr && chair_obj != nullptr) {
			break;
		}
		if (book_obj == nullptr) {
			Game_object* b = Game_object::nearest_of_shapes_at(t->get_tile_pos(), {shape::book}, 4);
			if (b != nullptr) {
				const Tile_pos bt = b->get_tile_pos();
				// A book counts only when its tile lies within the table's footprint, so one on
				// the floor beside the table is passed over.
				if (t->ground_rect().has_world_point(bt.x, bt.y)) {
					book_obj = b;
				}
			}
		}
		if (chair_obj == nullptr) {
			chair_obj = Game_object::nearest_of_shapes_at(t->get_tile_pos(), {shape::chair, shape::chair_other}, 4);
		}
	}
	keep(book, book_obj);
	keep(chair, chair_obj);
}

// State 1 walks to the cauldron and 2 tends it, 3 sits down, 4 and 5 turn the book's frame, 6
// walks to a table and 7 works there. Idling draws the next task.
void Lab_schedule::now_what() {
	int start_delay = 100;
	Game_object* cauldron_obj = held(cauldron);
	switch (state) {
	case 1:
		state = 0;
		if (cauldron_obj != nullptr) {
			if (Path_walking_actor_action* walk = path_to(npc, cauldron_obj->get_tile_pos())) {
				npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(cauldron_obj, 200)));
				state = 2;
			}
		}
		break;
	case 2: {
		if (cauldron_obj == nullptr) {
			state = 0;
			break;
		}
		cauldron_obj->change_frame(random_frame_below_last(cauldron_obj->count_frames()));
		npc->change_frame(facing(11, npc->direction_to(*cauldron_obj)));
		const int r = Random::below(5);
		// Of the draws 0 to 4, 0 stays at the cauldron, 1 and 2 go to the chair, 3 and 4 to a
		// table: one, two and two chances in five.
		state = r == 0 ? 2 : r <= 2 ? 3 : 6;
		break;
	}
	case 3: {
		Game_object* chair_obj = held(chair);
		Game_object* sat_on = nullptr;
		state = chair_obj != nullptr && Actor::sit_down_on(npc, chair_obj, 200, sat_on) ? 4 : 0;
		break;
	}
	case 4: {
		state = 5;
		Game_object* book_obj = held(book);
		if (book_obj != nullptr && npc->distance_to(*book_obj) <= 4) {
			// Frames are taken in threes, and the whole division finds the first of the group:
			// frame 5 gives 3. State 5 then shows the second of the same group, 4.
			book_obj->change_frame((book_obj->get_framenum() / 3) * 3);
			start_delay = 1000 + Random::below(5) * 1000;
		}
		break;
	}
	case 5: {
		Game_object* book_obj = held(book);
		if (book_obj != nullptr && npc->distance_to(*book_obj) <= 3) {
			book_obj->change_frame((book_obj->get_framenum() / 3) * 3 + 1);
		}
		state = 0;
		break;
	}
	case 6: {
		state = 0;
		if (tables.empty()) {
			break;
		}
		Game_object* table = held(tables[static_cast<size_t>(Random::below(static_cast<int>(tables.size())))]);
		if (table == nullptr) {
			break;
		}
		const Table_ring ring(*table);
		const auto [ring_tile, inside] = ring.spot_at(Random::below(ring.len));
		work_spot = inside;
		if (Path_walking_actor_action* walk = path_to(npc, ring_tile, 0)) {
			// The height becomes that of the table top before the facing action is built; state 7
			// searches and places at exactly this tile.
			work_spot.z = top_of(*table);
			npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(work_spot, 200)));
			state = 7;
		}
		break;
	}
	case 7: {
		state = 0;
		Game_object_vector found;
		Game_object::search_nearby_at(found, work_spot, shape::work_piece, 0, 0);
		if (!found.empty()) {
			repaint(found.front());
			found.front()->remove_self();
		} else {
			const Tile_pos spot = World_chunk::find_free_spot(work_spot, 0, shape::work_piece, 0, 0, -1);
			// An x of -1 means no free spot, and the height must match so that the piece lands on
			// the table top and not above or below it.
			if (spot.x != -1 && spot.z == work_spot.z) {
				Game_object_shared made =
				    make_object(shape::work_piece, random_frame_below_last(frame_count(shape::work_piece)));
				made->move_to_tile(spot);
				sound_at_tile(put_down_sfx(), spot);
			}
		}
		const int d = npc->direction_to_tile(work_spot);
		const int8_t frames[2] = {static_cast<int8_t>(facing(1, d)), static_cast<int8_t>(facing(0, d))};
		npc->assign_action(new Frames_actor_action(frames, 2, 200));
		break;
	}
	default:
		// The idle state, and any number beyond the last.
		state = 0;
		if (cauldron_obj == nullptr) {
			find_objects();
			start_delay = 6000;
			break;
		}
		{
			const int r = Random::below(5);
			state = r == 0 ? 3 : r <= 2 ? 1 : 6;
		}
		break;
	}
	npc->begin_stepping(standard_delay(), start_delay);
}

// Preach_schedule

Actor* Preach_schedule::find_listener(Actor* preacher) {
	Actor_vector near;
	preacher->search_nearby_actors(near, c_any_shapenum, 16);
	std::vector<Actor*> seated;
	for (Actor* a : near) {
		if (a->get_schedule_type() == sit_schedule && !a->get_flag(Ireg_game_object::in_party)) {
			seated.push_back(a);
		}
	}
	if (seated.empty()) {
		return nullptr;
	}
	return seated[static_cast<size_t>(Random::below(static_cast<int>(seated.size())))];
}

// State 0 walks to a lectern, and 1 waits there or draws what comes next: 2 speaks and returns to
// 1, 3 and 4 visit a listener, 5 and 6 go to the prayer place. The visits end in state 0, back at
// a lectern.
void Preach_schedule::now_what() {
	const int std_delay = standard_delay();
	const bool si = game_type == SERPENT_ISLE;
	switch (state) {
	case 0: {
		Game_object_vector found;
		npc->search_nearby(found, shape::lectern, 17, 0);
		if (si) {
			npc->search_nearby(found, shape::si_lectern, 17, 0);
		}
		Game_object* lectern = closest_object(npc, found);
		if (lectern == nullptr) {
			// Nothing to preach at: this schedule is gone after the change.
			npc->change_schedule(11);
			return;
		}
		Tile_pos stand = lectern->get_tile_pos();
		// An odd frame puts the speaker one tile up the axis, an even one a tile down; the Serpent
		// Isle lectern uses y, the other x. Frame 3 at x 100 gives 101.
		const int step = (lectern->get_framenum() % 2) != 0 ? 1 : -1;
		if (si && lectern->get_shapenum() == shape::si_lectern) {
			stand.y = wrap_tile(stand.y + step);
		} else {
			stand.x = wrap_tile(stand.x + step);
		}
		if (Path_walking_actor_action* walk = path_to(npc, stand, 0)) {
			npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(lectern, 200)));
			npc->begin_stepping(std_delay, 0);
			state = 1;
		} else {
			npc->begin_stepping(250, 5000 + Random::below(5000));
		}
		break;
	}
	case 1: {
		if (Random::below(2) == 1) {
			npc->begin_stepping(std_delay, Random::below(3000));
			break;
		}
		// Two thirds speak. Of the remaining third, Serpent Isle sends all to a listener;
		// otherwise two in three go there and one in three to prayer, or 2/9 and 1/9 of the whole.
		if (Random::below(3) != 0) {
			state = 2;
		} else if (si) {
			state = 3;
		} else {
			state = Random::below(3) != 0 ? 3 : 5;
		}
		npc->begin_stepping(std_delay, 2000 + Random::below(2000));
		break;
	}
	case 2: {
		const int n = Random::below(7);
		// These two bits carry the facing; put into each gesture, they keep the speaker turned the
		// same way. The plain frame added last ends the figure and keeps the list from being empty
		// when n is 0.
		const int facing_bits = npc->get_framenum() & 0x30;
		static constexpr int gestures[3] = {0, 8, 9};
		std::vector<int8_t> frames;
		for (int i = 0; i < n; ++i) {
			frames.push_back(static_cast<int8_t>(gestures[Random::below(3)] | facing_bits));
		}
		frames.push_back(static_cast<int8_t>(facing_bits));
		npc->assign_action(new Frames_actor_action(frames.data(), static_cast<int>(frames.size()), 250));
		npc->begin_stepping(std_delay, 0);
		npc->say_random_message(3, 7);
		state = 1;
		if (Actor* listener = find_listener(npc)) {
			// The listener stands, answers with one of messages 12 to 15 and takes pose 10, the
			// seated one, again, all while keeping its direction.
			auto* script = new Usecode_script(listener);
			script->append_pair(Usecode_script::delay_ticks, 3);
			script->append_pair(Usecode_script::face_dir, listener->get_facing_dir());
			script->append_value(Usecode_script::frame_0);
			append_message(*script, 12 + Random::below(4));
			script->append_pair(Usecode_script::delay_ticks, 2);
			script->append_value(Usecode_script::frame_0 + 10);
			script->queue_start(std_delay);
		}
		break;
	}
	case 3: {
		state = 0;
		npc->begin_stepping(std_delay, 1000 + Random::below(2000));
		if (Actor* listener = find_listener(npc)) {
			if (Path_walking_actor_action* walk = path_to(npc, listener->get_tile_pos())) {
				npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(listener, 200)));
				state = 4;
			}
		}
		break;
	}
	case 4:
		state = 0;
		npc->say_random_message(8, 11);
		npc->begin_stepping(250, 2000);
		break;
	case 5: {
		state = 0;
		npc->begin_stepping(2 * std_delay, 0);
		if (Game_object* place = nearest(npc, shape::prayer_place)) {
			const Tile_pos t = place->get_tile_pos();
			if (Path_walking_actor_action* walk =
			        path_to(npc, Tile_pos(wrap_tile(t.x + 2), wrap_tile(t.y - 1), t.z), 0)) {
				npc->assign_action(walk);
				state = 6;
			}
		}
		break;
	}
	case 6: {
		// Poses 11 and 12 lead to message 12 or 13 and back to standing; the delay of 4000 below
		// leaves time for this before state 0 walks off.
		auto* script = new Usecode_script(npc);
		script->append_pair(Usecode_script::face_dir, 6);
		script->append_value(Usecode_script::frame_0);
		script->append_value(Usecode_script::frame_0 + 11);
		script->append_pair(Usecode_script::delay_ticks, 3);
		script->append_value(Usecode_script::frame_0 + 12);
		append_message(*script, 12 + Random::below(2));
		script->append_pair(Usecode_script::delay_ticks, 5);
		script->append_value(Usecode_script::frame_0 + 11);
		script->append_pair(Usecode_script::delay_ticks, 3);
		script->append_value(Usecode_script::frame_0);
		script->queue_start(std_delay);
		state = 0;
		npc->begin_stepping(2 * std_delay, 4000);
		break;
	}
	default:
		state = 0;
		npc->begin_stepping(250, 0);
		break;
	}
}
