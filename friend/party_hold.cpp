/*
 * Makes the party stand where it is told, and gives the waiting members something to do.
 * set_party_hold passes each member to hold_in_place, which lists it and puts it on the wait
 * schedule; idle_npc_behaviour then works through that list, giving idle turns first and strikes
 * after. The flag and the list live in friend_play_state(), the spots and times in
 * Party_hold_state, and they must be changed together. ambient_party_remark shares that state but
 * runs whether or not the party holds.
 */
#include "friend/notices.h"
#include "friend/party_hold.h"

#include "actors/actor.h"
#include "actors/party_roster.h"
#include "app/hold_log.h"
#include "app/party_queries.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "friend/player_orders.h"
#include "friend/player_records.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/ireg_game_object.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "shapes/shapeinf/weapon_info.h"
#include "usecode/ucmachine.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <algorithm>
#include <limits>
#include <cstdlib>

namespace {
// Cut to 32 bits, the clock wraps after about 49.7 days, so deadlines are compared through
// hold_time_reached and not with a plain less-than.
uint32_t now_ms() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

std::string text(int number) {
	return Message_table::message_text(static_cast<uint32_t>(number));
}

bool in_hold_list(int npc) {
	const std::vector<int>& m = friend_play_state().holding_members;
	return std::find(m.begin(), m.end(), npc) != m.end();
}

// Maps the eight facings in pairs onto the two frame bits 0x30; the low four bits, the pose, stay
// 0 for standing.
int standing_frame(int facing) {
	switch (facing & 7) {
	case 0:
	case 1:
		return 0;
	case 2:
	case 3:
		return 0x30;
	case 4:
	case 5:
		return 0x10;
	default:
		return 0x20;
	}
}

void stand_facing(Actor* actor, int facing) {
	// Only the low six bits are replaced: frame 0x45 turned to facing 4 becomes 0x50.
	actor->change_frame((actor->get_framenum() & ~0x3f) | standing_frame(facing));
}

// Lets a member who was under way go a few tiles further instead of stopping dead. dx and dy are
// the glide offset still to be covered, so the walk goes against their sign; with no offset the
// facing gives the direction.
void walk_on(Actor* actor, bool moving, int dx, int dy, Game_window& gwin) {
	int ux = dx > 0 ? -1 : (dx < 0 ? 1 : 0);
	int uy = dy > 0 ? -1 : (dy < 0 ? 1 : 0);
	if (dx == 0 && dy == 0) {
		static constexpr int by_facing[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
		const int facing = actor->get_facing_dir() & 7;
		ux = by_facing[facing][0];
		uy = by_facing[facing][1];
	}
	const int steps = 3 + Random::below(2);
	const int standard = gwin.get_std_delay();
	// The member's own pace is held between one and two standard delays, then slowed by a fifth:
	// with a standard of 100, a frame time of 50 becomes 100 and then 120.
	const int step_time = std::clamp(actor->get_frame_time(), standard, 2 * standard) * 6 / 5;
	int delay = 0;
	if (moving) {
		// The time left of the current step until four fifths of it passed;
		// the glide still to go (of a tile's 8 pixels) tells how far it is.
		const int step = actor->get_frame_time();
		const int left = std::min(8, std::max(std::abs(dx), std::abs(dy)));
		const int elapsed = step - step * left / 8;
		// With a step of 200 and 3 pixels left, 125 has elapsed, and the walk starts after 160 -
		// 125 = 35. A step already past four fifths gives 0.
		delay = std::max(0, step * 4 / 5 - elapsed);
	}
	const Tile_pos from = actor->get_tile_pos();
	const Tile_pos to{from.x + steps * ux, from.y + steps * uy, from.z};
	actor->walk_straight_to_tile(to, step_time, delay);
	log_hold_line("%d walks on %d steps %d,%d -> %d,%d (speed %d, delay %d)", actor->get_npc_num(), steps, from.x,
	              from.y, to.x, to.y, step_time, delay);
}
} // namespace

Party_hold_state& party_hold_state() {
	static Party_hold_state state;
	return state;
}

// Clears the records only; the actors keep whatever schedule they have.
void reset_party_hold() {
	party_hold_state() = Party_hold_state{};
	friend_play_state().party_holds_position = false;
	friend_play_state().holding_members.clear();
}

// Adds one actor to the hold and stops it. The dead, the actor under local control, companions
// steered by a player and those already listed are passed over, so a number is listed once and
// repeated calls do no harm.
void hold_in_place(Actor* actor) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr || actor->get_flag(Ireg_game_object::dead) ||
	    actor == gwin->get_controlled_actor() || player_of_companion(actor) != -1 ||
	    in_hold_list(actor->get_npc_num())) {
		return;
	}
	Party_hold_state& s = party_hold_state();
	friend_play_state().holding_members.push_back(actor->get_npc_num());
	int dx = 0;
	int dy = 0;
	// The glide, schedule and action are read before the calls below stop the actor and change its
	// schedule.
	const bool moving = actor->glide_offset(dx, dy) && (dx != 0 || dy != 0);
	// Walking on needs the party flag, which set_party_hold sets before it calls here. Without the
	// flag, or in combat, the actor stops where it is.
	const bool walks_on = friend_play_state().party_holds_position && !gwin->in_combat() &&
	                      ((actor->get_schedule_type() == Actor::follow_avatar_schedule && moving) ||
	                       (actor->get_action() != nullptr && actor->get_frame_time() != 0));
	actor->stop_action();
	actor->set_attack_target(nullptr, false);
	actor->change_schedule(Actor::wait_schedule);
	const int pose = actor->get_framenum() & 0xf;
	// Only pose 0 is set afresh here; the walking poses 1 and 2 are settled later by idle_turn.
	if (!((pose == 1 || pose == 2) && moving) && pose == 0) {
		stand_facing(actor, actor->get_facing_dir());
	}
	// Forgetting the old spot makes idle_turn take a new one where the actor comes to rest, after
	// any walk started below.
	s.spots.erase(actor->get_npc_num());
	if (walks_on) {
		walk_on(actor, moving, dx, dy, *gwin);
	}
}

// Starts or ends the hold for the whole party. Asking for the state it already has does nothing,
// so the bark and the notice come once per change.
void set_party_hold(bool hold) {
	Party_hold_state& s = party_hold_state();
	Game_window* gwin = Game_window::get_instance();
	if (hold == friend_play_state().party_holds_position || gwin == nullptr) {
		return;
	}
	if (hold) {
		// Must be set before the loop, since hold_in_place reads it to decide who walks on.
		friend_play_state().party_holds_position = true;
		const Party_roster& party = gwin->get_party_roster();
		for (int i = 0; i < party.get_count(); ++i) {
			hold_in_place(party.get_member(i));
		}
		hold_in_place(gwin->get_main_actor());
		Actor* player = gwin->player_actor();
		// Remembered so that idle_npc_behaviour can end the hold when the player is on another
		// map.
		s.map = player != nullptr ? player->map_number() : 0;
		avatar_bark(text(6154));
		s.next_remark = now_ms() + 20000 + static_cast<uint32_t>(Random::below(20000));
		show_friend_notice(text(6156));
		return;
	}
	// A copy, because the loop erases from the list it would otherwise be walking.
	const std::vector<int> held = friend_play_state().holding_members;
	for (const int npc : held) {
		friend_play_state().holding_members.erase(std::find(friend_play_state().holding_members.begin(), friend_play_state().holding_members.end(), npc));
		s.spots.erase(npc);
		Actor* actor = gwin->npc_by_number(npc);
		// Members who have died, are now controlled, do not follow or have left the wait schedule
		// keep what they are doing; only those still waiting are sent back to combat or to
		// following.
		if (actor == nullptr || actor->get_flag(Ireg_game_object::dead) || actor == gwin->get_controlled_actor() ||
		    companion_not_following(actor) || actor->get_schedule_type() != Actor::wait_schedule) {
			continue;
		}
		actor->change_schedule(gwin->in_combat() ? Actor::combat_schedule : Actor::follow_avatar_schedule);
	}
	friend_play_state().holding_members.clear();
	s.spots.clear();
	friend_play_state().party_holds_position = false;
	avatar_bark(text(6155));
	show_friend_notice(text(6157));
	gwin->party_follow_player_actor();
}

void set_party_hold_for_orders(bool hold) {
	set_party_hold(hold);
}

namespace {
// True when no usecode runs, the timer queue is not paused and neither kind of hold is on. A
// missing machine or queue does not count against it.
bool hold_quiet(Game_window& gwin) {
	const Usecode_machine* ucm = gwin.get_usecode();
	const Timer_queue* queue = gwin.get_tqueue();
	return (ucm == nullptr || !ucm->is_running()) && (queue == nullptr || !queue->is_paused()) &&
	       !gwin.usecode_hold() && !gwin.session_hold();
}

bool hold_time_reached(uint32_t now, uint32_t when) {
	// The signed difference keeps this right across the wrap: now 5 and when 0xfffffff0 differ by
	// 21, so the time is reached. It holds for times less than about 24.8 days apart.
	return static_cast<int32_t>(now - when) >= 0;
}

// Takes a member off the list without touching its schedule.
void forget_member(int npc) {
	Party_hold_state& s = party_hold_state();
	friend_play_state().holding_members.erase(std::remove(friend_play_state().holding_members.begin(), friend_play_state().holding_members.end(), npc), friend_play_state().holding_members.end());
	s.spots.erase(npc);
}

bool still_moving(const Actor* actor) {
	int dx = 0;
	int dy = 0;
	return actor->glide_offset(dx, dy) && (dx != 0 || dy != 0);
}

// One holding member's idle turn: a look about, a line, or a short step
// round its spot.
void idle_turn(Actor* actor, Game_window& gwin, bool quiet, uint32_t now) {
	Party_hold_state& s = party_hold_state();
	const int npc = actor->get_npc_num();
	// Creates an empty record on a member's first turn, which the block below fills in.
	Hold_spot& spot = s.spots[npc];
	const Tile_pos at = actor->get_tile_pos();
	if (!spot.initialised) {
		spot.initialised = true;
		// The spot is where the member stands on its first turn; its first idle action follows 5
		// to 13 seconds later.
		spot.spot = at;
		spot.next_action = now + 5000 + static_cast<uint32_t>(Random::below(8000));
	}
	const int pose = actor->get_framenum() & 0xf;
	if (pose == 1 || pose == 2) {
		stand_facing(actor, actor->get_facing_dir());
		// Poses 3 to 9 include those strike_pass sets. They are kept during combat and for 4
		// seconds after the last strike, then the member stands again; either way the turn ends
		// here.
		log_hold_line("%d settles at %d,%d", npc, at.x, at.y);
	} else if (pose >= 3 && pose <= 9) {
		if (!gwin.in_combat() && now - spot.last_fight > 4000) {
			stand_facing(actor, actor->get_facing_dir());
		}
		return;
	} else if (pose >= 10) {
		return;
	}
	if (!quiet || gwin.in_combat() || !hold_time_reached(now, spot.next_action)) {
		return;
	}
	// The larger of the two axis distances, so a diagonal neighbour counts as 1.
	const int d = std::max(std::abs(at.x - spot.spot.x), std::abs(at.y - spot.spot.y));
	const int steps_before = spot.wander_steps;
	// Unless a tile is picked below, the member goes back to its spot; this is what brings home
	// one who stands two or more tiles away.
	Tile_pos target = spot.spot;
	if (d < 2) {
		// With no wandering under way, three turns in four are spent looking about or speaking
		// instead of stepping.
		if (spot.wander_steps == 0 && Random::below(4) != 0) {
			// A line needs the shared remark time to have come and then a one in five chance;
			// otherwise the member just turns.
			if (!hold_time_reached(now, s.next_remark) || Random::below(5) != 0) {
				static constexpr int turns[5] = {2, 6, 2, 6, 4};
				const int old_facing = actor->get_facing_dir();
				// Quarter turns either way are twice as likely as turning round: facing 1 plus 6
				// gives 7, a quarter turn back.
				const int facing = (old_facing + turns[Random::below(5)]) % 8;
				stand_facing(actor, facing);
				log_hold_line("%d looks %d -> %d", npc, old_facing, facing);
				spot.next_action = now + 6000 + static_cast<uint32_t>(Random::below(10000));
			} else {
				const std::string line = text(3344 + Random::below(6));
				if (gwin.get_effects() != nullptr) {
					gwin.get_effects()->remove_text(actor);
				}
				actor->say_text(line);
				log_hold_line("%d says %s", npc, line.c_str());
				// One time serves the whole party, so a line by any member keeps all of them from
				// idle lines for 25 to 55 seconds.
				s.next_remark = now + 25000 + static_cast<uint32_t>(Random::below(30000));
				spot.next_action = now + 6000 + static_cast<uint32_t>(Random::below(8000));
			}
			return;
		}
		// From the spot itself a neighbouring tile is always picked; from one tile away this
		// happens one time in three, and otherwise the member returns to the spot.
		if (d == 0 || (d == 1 && Random::below(3) == 0)) {
			std::vector<Tile_pos> around;
			for (int dy = -1; dy <= 1; ++dy) {
				for (int dx = -1; dx <= 1; ++dx) {
					const Tile_pos t(spot.spot.x + dx, spot.spot.y + dy, at.z);
					// Keeps tiles within one of the spot and of the member, except its own. With
					// the spot at 10,10 and the member at 11,10, five tiles are left, the spot
					// among them.
					if (std::abs(t.x - at.x) <= 1 && std::abs(t.y - at.y) <= 1 && !(t.x == at.x && t.y == at.y)) {
						around.push_back(t);
					}
				}
			}
			if (!around.empty()) {
				target = around[static_cast<size_t>(Random::below(static_cast<int>(around.size())))];
			}
		}
		if (spot.wander_steps == 0) {
			// A draw of 2 is still 1 after the decrement at the end, so the next turn skips the
			// look-or-speak choice and goes straight to a step.
			spot.wander_steps = Random::below(3) == 0 ? 2 : 1;
		}
	}
	if (!(target.x == at.x && target.y == at.y)) {
		actor->walk_straight_to_tile(target, 2 * gwin.get_std_delay(), 0);
		log_hold_line("%d steps %d,%d -> %d,%d (spot %d,%d)", npc, at.x, at.y, target.x, target.y, spot.spot.x,
		              spot.spot.y);
	}
	spot.next_action = now + (steps_before >= 2 ? 900 + static_cast<uint32_t>(Random::below(700))
	                                            : 9000 + static_cast<uint32_t>(Random::below(12000)));
	spot.wander_steps = std::max(0, spot.wander_steps - 1);
}

// Lets listed members hit a foe in reach without leaving their place. It looks at most every 250
// ms, and not while usecode runs or the timer queue is paused.
void strike_pass(Game_window& gwin, uint32_t now) {
	Party_hold_state& s = party_hold_state();
	const Usecode_machine* ucm = gwin.get_usecode();
	const Timer_queue* queue = gwin.get_tqueue();
	if (!hold_time_reached(now, s.next_strike_check) || (ucm != nullptr && ucm->is_running()) ||
	    (queue != nullptr && queue->is_paused())) {
		return;
	}
	s.next_strike_check = now + 250;
	// Walks a copy, so a change to the list during a strike cannot upset the loop.
	for (const int npc : std::vector<int>(friend_play_state().holding_members)) {
		Actor* actor = gwin.npc_by_number(npc);
		if (actor == nullptr || actor->get_flag(Ireg_game_object::dead) || !actor->is_able_to_act() ||
		    actor->get_action() != nullptr) {
			continue;
		}
		// Each member has its own time and strikes at most once in 2 seconds.
		const auto strike_time = s.strike_times.find(npc);
		if (strike_time != s.strike_times.end() && !hold_time_reached(now, strike_time->second)) {
			continue;
		}
		int points = 0;
		int weapon_shape = -1;
		const Weapon_info* info = actor->weapon_info(points, weapon_shape);
		if (info == nullptr || weapon_shape < 0) {
			continue;
		}
		const int range = actor->get_attack_range(info, -1);
		Actor_vector near;
		actor->search_nearby_actors(near, c_any_shapenum, range);
		Actor* target = nullptr;
		int best = std::numeric_limits<int>::max();
		for (Actor* other : near) {
			const int d = actor->distance_to(*other);
			const int align = other->effective_alignment();
			// In combat, any attackable actor of hostile or unknown alignment within range will
			// do; outside combat it must also be targeting this very member.
			if (!can_attack_target(actor, other) || (align != Actor::hostile && align != Actor::unknown_align) ||
			    d > range || (!gwin.in_combat() && other->get_target() != actor)) {
				continue;
			}
			// Of equally near foes the first one found stays the target.
			if (d < best) {
				best = d;
				target = other;
			}
		}
		if (target == nullptr) {
			continue;
		}
		const int facing = actor->direction_to(*target);
		// Pose 6 is for a target closer than 2, pose 3 for one further off: facing 2 at distance 1
		// gives 0x36 in the low six bits.
		actor->change_frame((actor->get_framenum() & ~0x3f) | (standing_frame(facing) + (best < 2 ? 6 : 3)));
		Combat_schedule::strike_target(actor, target, target->get_tile_pos(), weapon_shape);
		s.strike_times[npc] = now + 2000;
		// May create the record before the member's first idle turn. It stays uninitialised, so
		// idle_turn still sets the spot and keeps this time.
		s.spots[npc].last_fight = now;
	}
}
} // namespace

// The regular turn of the hold; it does nothing unless the party flag is set.
void idle_npc_behaviour() {
	Party_hold_state& s = party_hold_state();
	Game_window* gwin = Game_window::get_instance();
	if (!friend_play_state().party_holds_position || gwin == nullptr) {
		return;
	}
	Actor* player = gwin->player_actor();
	if (player != nullptr && player->map_number() != s.map) {
		set_party_hold(false);
		return;
	}
	// Companions a player has begun to steer are dropped first, so neither the idle turns nor the
	// strikes below move them.
	for (const int npc : std::vector<int>(friend_play_state().holding_members)) {
		if (gwin->npc_by_number(npc) != nullptr && player_of_companion(gwin->npc_by_number(npc)) != -1) {
			forget_member(npc);
		}
	}
	const bool quiet = hold_quiet(*gwin);
	const uint32_t now = now_ms();
	for (const int npc : std::vector<int>(friend_play_state().holding_members)) {
		Actor* actor = gwin->npc_by_number(npc);
		// Only members at rest on the wait schedule get an idle turn; one still walking or gliding
		// is left to finish.
		if (actor == nullptr || actor->get_flag(Ireg_game_object::dead) || !actor->is_able_to_act() ||
		    actor->get_flag(Ireg_game_object::asleep) || actor->get_schedule_type() != Actor::wait_schedule ||
		    actor->get_action() != nullptr || still_moving(actor)) {
			continue;
		}
		idle_turn(actor, *gwin, quiet, now);
	}
	strike_pass(*gwin, now);
}

namespace {
// The remark kind of a weather: 0 clear, 1 fog by day, 2 storm, 3 snow,
// 4 clouds; -1 keeps the last kind.
int remark_kind(int weather, const Game_clock* clock) {
	switch (weather) {
	case 0:
	case 6:
		return 0;
	case 1:
		return 3;
	case 2:
		return 2;
	case 4:
		// Without a clock this weather counts as clear.
		return clock != nullptr && clock->get_fog() > 0 ? 1 : 0;
	case 5:
		return 4;
	default:
		return -1;
	}
}

// Remarks on the weather are for the open air: no combat, usecode or pause, dungeon level 0 and no
// roof over the player.
bool remark_allowed(Game_window& gwin) {
	const Usecode_machine* ucm = gwin.get_usecode();
	const Timer_queue* queue = gwin.get_tqueue();
	const Actor* player = gwin.player_actor();
	return !gwin.in_combat() && (ucm == nullptr || !ucm->is_running()) && (queue == nullptr || !queue->is_paused()) &&
	       gwin.main_actor_can_act() && gwin.get_dungeon_level() == 0 &&
	       (player == nullptr || !player->get_tile_pos().has_roof_above());
}
} // namespace

// Has a party member comment on a change of weather. A change opens a time window, later calls
// wait in it for a fitting moment, and one attempt at a line closes it.
void ambient_party_remark() {
	Party_hold_state& s = party_hold_state();
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_effects() == nullptr) {
		return;
	}
	const uint32_t now = now_ms();
	int kind = remark_kind(gwin->get_effects()->current_weather(), gwin->get_clock());
	if (kind < 0) {
		kind = s.last_remark_kind;
	}
	if (kind != s.last_remark_kind) {
		// The first weather of a run is no change to remark on.
		s.pending_remark_kind = s.last_remark_kind == -1 ? -1 : kind;
		s.last_remark_kind = kind;
		// Only a pending remark needs its window: the first weather of a
		// run draws nothing from the shared chance.
		if (s.pending_remark_kind >= 0) {
			const uint32_t r = static_cast<uint32_t>(Random::below(1500));
			// One random value shifts both ends, so the window is always 15 seconds long and opens
			// 2.5 to 4 seconds after the change.
			s.remark_window_start = now + 2500 + r;
			s.remark_window_end = now + 17500 + r;
		}
	}
	if (s.pending_remark_kind < 0 || !hold_time_reached(now, s.remark_window_start)) {
		return;
	}
	// The window passed without a fitting moment, and the remark is dropped as stale.
	if (static_cast<int32_t>(now - s.remark_window_end) > 0) {
		s.pending_remark_kind = -1;
		return;
	}
	// The remark stays pending here, so the next call tries again.
	if (!remark_allowed(*gwin)) {
		return;
	}
	Actor* members[9] = {};
	const int n = std::min(gwin->list_party_members(members, false), 9);
	if (n <= 0) {
		s.pending_remark_kind = -1;
		return;
	}
	const Actor* avatar = gwin->get_main_actor();
	std::vector<Actor*> candidates;
	for (int i = 0; i < n; ++i) {
		Actor* m = members[i];
		// A speaker must be alive, awake, able to act, steered by nobody and within 12 of the
		// Avatar.
		if (m == nullptr || m->get_flag(Ireg_game_object::dead) || !m->is_able_to_act() ||
		    m->get_flag(Ireg_game_object::asleep) || gwin->is_guest_actor(m) || player_of_companion(m) != -1 ||
		    m == gwin->get_controlled_actor() || (avatar != nullptr && m->distance_to(*avatar) > 12)) {
			continue;
		}
		candidates.push_back(m);
	}
	const int pending = s.pending_remark_kind;
	// Cleared before the speaker and text are known, so a try that finds neither is not repeated.
	s.pending_remark_kind = -1;
	// Each kind has a block of 16 texts, kind 2 starting at 3600. Clear weather uses two blocks of
	// its own instead, 3648 for hours 6 to 19 and 3664 for the night; without a clock it is taken
	// as noon.
	int first = 3568 + 16 * pending;
	if (pending == 0) {
		const Game_clock* clock = gwin->get_clock();
		const int hour = clock != nullptr ? clock->get_hour() : 12;
		first = hour >= 6 && hour <= 19 ? 3648 : 3664;
	}
	int count = 0;
	// Counts the texts up to the first empty one, at most 16 and within the table, so the draw
	// below cannot land on an empty line.
	while (count < 16 && first + count < Message_table::message_count() &&
	       Message_table::message_text(static_cast<uint32_t>(first + count))[0] != '\0') {
		++count;
	}
	if (count == 0 || candidates.empty()) {
		return;
	}
	Actor* speaker = candidates[static_cast<size_t>(Random::below(static_cast<int>(candidates.size())))];
	gwin->get_effects()->remove_text(speaker);
	speaker->say_text(text(first + Random::below(count)));
}
