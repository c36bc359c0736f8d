/*
 * Keeps a chain of timed looks going for each watched actor: queue_check adds an entry, and
 * on_timer answers it and queues the next. The chain ends when on_timer finds the actor out of
 * range or forget_npc is called; both clear the nearby mark, which lets Npc_actor::mark_nearby
 * start it again. Entries hold bare actor pointers, so an actor must be forgotten before it is
 * destroyed.
 */
#include "actors/npc_proximity.h"

#include "actors/actor.h"
#include "actors/special_sleepers.h"
#include "actors/npc_actor.h"
#include "actors/pathfinder_clients.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/tile_pos.h"
#include "schedules/schedule.h"

bool Npc_proximity_handler::woken_by_proximity = false;

// The user data of an entry is the actor it watches.
namespace {
Actor* actor_of(uintptr_t udata) {
	return reinterpret_cast<Actor*>(udata);
}

uintptr_t udata_of(const Actor* actor) {
	return reinterpret_cast<uintptr_t>(actor);
}

void set_mark(Actor* actor, bool on) {
	if (Npc_actor* npc = actor->to_npc()) {
		npc->set_nearby(on);
	}
}

// Within the span of n tiles that starts at first, across the seam.
bool in_span(int t, int first, int n) {
	// Wrapping the difference handles the seam: in a world of N tiles, first = N - 2 and t = 3
	// give 5, inside a span of 6.
	return wrap_tile(t - first) < n;
}

// The sleeper must have a chunk, as on_timer has checked; the candidate may be null or unplaced.
bool wakes(const Actor* sleeper, const Actor* candidate) {
	if (candidate == nullptr || candidate == sleeper || candidate->get_chunk() == nullptr ||
	    candidate->get_chunk()->get_map() != sleeper->get_chunk()->get_map()) {
		return false;
	}
	return candidate->distance_to(*sleeper) <= Npc_proximity_handler::waking_distance &&
	       clear_line_between(sleeper, candidate);
}
} // namespace

Npc_proximity_handler::~Npc_proximity_handler() {
	if (Timer_queue* queue = gwin.get_tqueue()) {
		while (in_queue() && queue->remove(this)) {
		}
	}
}

void Npc_proximity_handler::queue_check(uint64_t now, Actor* actor, int extra) {
	Timer_queue* queue = gwin.get_tqueue();
	if (queue == nullptr || actor == nullptr) {
		return;
	}
	const int delay = gwin.get_std_delay();
	// With a standard delay of 200 and extra 5, a friendly actor is looked at after 5000 to 12998,
	// a hostile one after 1000 to 4998.
	const int r = actor->effective_alignment() < Actor::hostile ? Random::between(2000, 5999)
	                                                             : Random::between(0, 1999);
	const uint64_t due = now + static_cast<uint64_t>(extra) * static_cast<uint64_t>(delay) +
	                     static_cast<uint64_t>(r) * static_cast<uint64_t>(delay) / 100;
	queue->add(due, this, udata_of(actor));
}

void Npc_proximity_handler::on_timer(uint64_t now, uintptr_t udata) {
	Actor* actor = actor_of(udata);
	if (actor == nullptr) {
		return;
	}
	// Pixels become tiles of 8, rounded up: a width of 320 gives 40, and the margins make it 60.
	const int across = (gwin.get_game_width() + 7) / 8 + 2 * view_margin;
	const int down = (gwin.get_game_height() + 7) / 8 + 2 * view_margin;
	const Tile_pos at = actor->get_tile_pos();
	const World_chunk* chunk = actor->get_chunk();
	if (!in_span(at.x, wrap_tile(gwin.get_scrolltx() - view_margin), across) ||
	    !in_span(at.y, wrap_tile(gwin.get_scrollty() - view_margin), down) || chunk == nullptr ||
	    chunk->get_map() != gwin.get_map() || actor->get_flag(Ireg_game_object::dead)) {
		// Nothing is queued on this path, so the watch lapses.
		set_mark(actor, false);
		return;
	}
	Schedule* schedule = actor->get_schedule();
	// Party members and the special sleepers are never woken here, but their looks go on.
	if (schedule != nullptr && actor->get_schedule_type() == Actor::sleep_schedule &&
	    !actor->get_flag(Ireg_game_object::in_party) && !special_sleeper_in_black_gate(actor)) {
		bool found = wakes(actor, gwin.get_main_actor());
		for (const Game_window::Guest_actor& guest : gwin.get_guest_actors()) {
			if (found) {
				break;
			}
			found = wakes(actor, guest.actor);
		}
		// Somebody near wakes the sleeper in one look out of three on average; otherwise the next
		// look tries again.
		if (found && Random::below(3) == 0) {
			constexpr int getting_up = 10;
			schedule->ending(getting_up);
			woken_by_proximity = true;
			if (actor->has_creature_cries()) {
				actor->say_message(202);
			} else if (actor->can_talk()) {
				actor->say_random_message(149, 154);
			}
			actor->begin_stepping(0, wake_start_delay);
			queue_check(now, actor, extra_after_waking);
			return;
		}
	}
	queue_check(now, actor, extra_after_look);
}

void Npc_proximity_handler::forget_npc(Actor* actor) {
	if (actor == nullptr) {
		return;
	}
	// The mark goes even when there is no queue to clean.
	set_mark(actor, false);
	if (Timer_queue* queue = gwin.get_tqueue()) {
		queue->remove_entry(this, udata_of(actor));
	}
}

void Npc_proximity_handler::list_queued_npcs(std::vector<Actor*>& out) const {
	const Timer_queue* queue = gwin.get_tqueue();
	if (queue == nullptr) {
		return;
	}
	Timer_queue_cursor cursor(*queue, this);
	Time_sensitive* object = nullptr;
	uintptr_t udata = 0;
	while (cursor.next(object, udata)) {
		out.push_back(actor_of(udata));
	}
}

void Npc_proximity_handler::pause_for_seconds(int seconds) {
	// A new pause replaces the old one, even if it ends sooner.
	pause_until = Ticks::now_ms() + static_cast<uint64_t>(seconds) * 1000;
}
