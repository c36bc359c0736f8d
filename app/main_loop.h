#ifndef LNTF_APP_MAIN_LOOP_H
#define LNTF_APP_MAIN_LOOP_H

#include <cstdint>

class Actor;
struct Tile_pos;

// The engine clock's milliseconds at the start of the current main-loop pass,
// for code that must agree on one "now" throughout a pass.
extern uint32_t main_loop_ticks;

// What the passes remember from one to the next, shared with the event
// handler and the wait loops. Times are the engine clock's milliseconds cut
// to 32 bits; every interval is an unsigned difference, so the wrap of the
// clock after 49 days changes nothing.
struct Main_loop_state {
	bool started = false;          // the first pass has set the times below
	uint32_t last_pass_ticks = 0;  // start of the previous pass
	uint32_t last_poll_ticks = 0;  // the last event poll, or the last reduced pass
	bool in_modal_pass = false;    // a reduced pass for a modal loop is running
	bool pointer_changed = false;  // the pointer moved or changed shape in this pass
	uint32_t speed_cursor_ticks = 0;
	uint32_t idle_ticks = 0;       // when the party's idle time was last advanced
	int walk_key_dx = 0;           // the movement keys' direction in the previous pass
	int walk_key_dy = 0;
	uint32_t companion_hint_ticks = 0;
	// The names under a single click, shown once no double click followed.
	struct Pending_names {
		bool pending = false;
		uint32_t due = 0;
		int x = 0;
		int y = 0;
	} pending_item_names;
	// The point the controller's stick walks toward (0, 0: none).
	struct Stick_walk {
		int x = 0;
		int y = 0;
		uint32_t start = 0;
		int speed_divisor = 200;
	} stick_walk;
	// The pass's own smooth scrolling, while smooth walking is off or the
	// Avatar rides a barge.
	struct Scroll_glide {
		int last_x = -1; // -1, -1: no glide under way
		int last_y = -1;
		uint32_t start = 0;
		int duration = 0;
		bool shortened = false;
	} pass_scroll_glide;
};

Main_loop_state& main_loop_state();

// One pass of the main loop: the Friend Mode session and the map-editor
// link, then (a full pass only) the 10 ms pacing and the event poll, timed
// events, walking by mouse, keys and stick, gliding, painting and the
// present. Modal loops run reduced passes (full false), which neither poll
// nor sleep.
void main_loop_pass(bool full);
// A reduced pass for a modal loop; nothing when one is running already or
// the program is ending.
void modal_loop_pass();

// The 16.16 fraction of a glide at now, 0 .. 65536: computed in 64 bits, so
// that neither a long glide nor a late pass overflows or overshoots.
int glide_fraction(uint32_t now, uint32_t start, int duration);

// The pass's smooth scrolling at now: true when it painted a glide frame.
bool pass_scroll_glide_step(uint32_t now);

// Keeps the game running (timed events, painting and the pointer, no other
// input: keys and buttons pressed meanwhile are lost) while the actor walks
// to the tile: until it stands there, its action changes, its steps stop
// or limit_ms (0: no limit) ran out. Nothing when no step is under way.
void run_until_action_done(Actor* actor, const Tile_pos& tile, int limit_ms);
// The same without a tile: until the action changes, the steps stop or the
// limit ran out.
void run_until_action_done(Actor* actor, int limit_ms);

#endif
