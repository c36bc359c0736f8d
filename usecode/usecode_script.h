#ifndef LNTF_USECODE_USECODE_SCRIPT_H
#define LNTF_USECODE_USECODE_SCRIPT_H

#include "objs/game_object.h"
#include "usecode/ucval.h"
#include "world/timer_queue.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class IDataSource;
class ODataSource;

// A little program attached to one object, played out step by step on the
// timer queue. Every queued script is on one program-wide list (newest
// first), which is how an object's scripts are found, saved with the object
// and halted.
//
// Each timer call runs the opcodes that go straight on ("next") and then
// one that waits; the script is queued again after the delay that gives.
class Usecode_script : public Time_sensitive {
public:
	// The opcodes.
	enum Opcode {
		cont = 1,
		nop = 2,
		restart = 10,
		repeat = 11,
		repeat2 = 12,
		nop2 = 33,
		dont_halt_marker = 35, // '#'
		wait_while_near = 36,
		delay_ticks = 39,
		delay_minutes = 40,
		delay_hours = 41,
		wait_while_far = 43,
		finish_marker = 44, // ','
		remove_item = 45,
		step_n = 48,
		step_nw = 55,
		descend = 56,
		rise = 57,
		frame = 70,
		egg = 72,
		set_egg = 73,
		next_frame_max = 77,
		next_frame = 78,
		prev_frame_min = 79,
		prev_frame = 80,
		say = 82,
		step = 83,
		music = 84,
		call_function = 85, // usecode
		speech = 86,
		sfx = 88,
		face_dir = 89,
		weather = 90,
		frame_0 = 97,
		frame_15 = 112,
		hit = 120,
		attack = 122,
		call_function2 = 128, // usecode with an event
		revive = 129,
	};
	// A timer call runs at most this many opcodes that go straight on; past
	// it the call ends as after a wait, so that an endless repeat over such
	// opcodes still lets the game run.
	static constexpr int most_next_steps = 4096;

	// The code value: an array with elements is taken as it is, no code
	// gives an empty array, anything else becomes the one element of a new
	// array.
	Usecode_script(Game_object* obj, Uc_value code = Uc_value());
	// A script read back from a saved game, to be queued after its delay.
	Usecode_script(Game_object* obj, Uc_value code, int frame_index, bool no_halt, int delay);
	~Usecode_script() override;
	Usecode_script(const Usecode_script&) = delete;
	Usecode_script& operator=(const Usecode_script&) = delete;

	void append_value(int v);
	void append_pair(int op, int operand);
	void append_values(std::initializer_list<int> values);
	void append_string(int op, std::string text);

	// Onto the list and the game window's timer queue, due after delay ms;
	// without its '#' marker it halts the object's other scripts.
	void queue_start(int delay);
	// Unless it will not be halted, it ends at its next call.
	void halt();
	static void halt_all_for_object(Game_object* obj);
	// The scripts not yet started whose object (its outermost owner) is
	// farther than dist tiles from the tile lose their '#' protection and
	// halt; one marked ',' is first run to its end.
	static void halt_distant(const Tile_pos& from, int dist);
	// The next listed script after `after` (from the newest when null) that
	// belongs to the object; for a null object, one whose object is gone.
	static Usecode_script* find_for_object(const Game_object* obj, const Usecode_script* after = nullptr);
	// The next started script (position above 0) of the object after
	// `after`; null when there is none.
	static Usecode_script* find_active_for_object(const Game_object* obj, const Usecode_script* after = nullptr);
	// A queued script that cannot be halted holds the object.
	static bool holds_object(const Game_object* obj);
	// Deletes every listed script.
	static void clear_all();
	static int get_count_listed() { return count_listed; }

	// The saved form: count, position, the code values, frame index,
	// no-halt flag, and the milliseconds until it is due. Answers the bytes
	// written, or -1 (writing nothing) for a script that is not queued or
	// whose code cannot be stored.
	int save(ODataSource& out) const;
	// A script for the object from its saved form, not yet queued; null
	// when the data is not one.
	static Usecode_script* restore(Game_object* obj, IDataSource& in);

	void on_timer(uint64_t now, uintptr_t udata) override;
	// Runs the steps due now: the opcodes that go on and one that waits,
	// or with finish every one to the end. Answers the delay in ms until
	// the next call.
	int run_steps(bool finish);
	// One step of the object in the direction (0-7, -1 none), the lift
	// changed by dz: a walk frame for an actor, four steps for a barge.
	void step_object(int dir, int dz);
	// The say opcode shows nothing.
	void silence_barks() { barks_silenced = true; }

	Game_object* get_object() const { return obj.lock().get(); }
	const Uc_value& get_code() const { return code; }
	int get_count() const { return code.count(); }
	int get_position() const { return position; }
	void set_position(int pos) { position = pos; }
	int get_frame_index() const { return frame_index; }
	bool is_no_halt() const { return no_halt; }
	bool is_must_finish() const { return must_finish; }
	// A restored script's saved delay.
	int get_delay() const { return delay; }
	bool is_listed() const { return in_list; }

private:
	void unlink();
	// The element at position + k, or a value that is no int past the end.
	const Uc_value& operand(int k) const;

	Usecode_script* next = nullptr;
	Usecode_script* prev = nullptr;
	Game_object_weak obj;
	Uc_value code;
	int32_t position = 0;
	int32_t frame_index = 0;
	bool in_list = false;
	bool no_halt = false;
	bool must_finish = false;
	bool barks_silenced = false;
	int32_t delay = 0;
	// Whoever usecode ran for when the script was made.
	Game_object_weak acting;

	static Usecode_script* first;
	static int count_listed;
};

#endif
