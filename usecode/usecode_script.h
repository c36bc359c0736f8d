#ifndef LNTF_USECODE_USECODE_SCRIPT_H
#define LNTF_USECODE_USECODE_SCRIPT_H

#include "objs/game_object.h"
#include "usecode/ucval.h"
#include "world/timer_queue.h"

#include <cstdint>

class IDataSource;
class ODataSource;

// A little program attached to one object, played out step by step on the
// timer queue. Every queued script is on one program-wide list (newest
// first), which is how an object's scripts are found, saved with the object
// and halted.
//
// The steps themselves are run by the usecode interpreter; until it is part
// of the engine, a script that falls due runs the function calls and the
// removal it begins with and ends at the first other step.
class Usecode_script : public Time_sensitive {
public:
	static constexpr int dont_halt_marker = 35; // '#'
	static constexpr int finish_marker = 44;    // ','
	// A function number follows; it runs for the script's object.
	static constexpr int call_function = 85;
	// Takes the script's object out of the world.
	static constexpr int remove_item = 45;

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

	// Onto the list and the game window's timer queue, due after delay ms;
	// without its '#' marker it halts the object's other scripts.
	void queue_start(int delay);
	// Unless it will not be halted, it ends at its next call.
	void halt();
	static void halt_all_for_object(Game_object* obj);
	// Halts the scripts that may be halted whose object (or its outermost
	// owner) is on the map and farther than dist tiles from the tile.
	static void halt_distant(const Tile_pos& from, int dist);
	// The next listed script after `after` (from the newest when null) that
	// belongs to the object; for a null object, one whose object is gone.
	static Usecode_script* find_for_object(const Game_object* obj, const Usecode_script* after = nullptr);
	// The next started (queued) script of the object after `after`; null
	// when there is none.
	static Usecode_script* find_active_for_object(const Game_object* obj, const Usecode_script* after = nullptr);
	// A started script that cannot be halted holds the object.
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
	void run_steps();

	Usecode_script* next = nullptr;
	Usecode_script* prev = nullptr;
	Game_object_weak obj;
	Uc_value code;
	int32_t position = 0;
	int32_t frame_index = 0;
	bool in_list = false;
	bool no_halt = false;
	bool must_finish = false;
	int32_t delay = 0;

	static Usecode_script* first;
	static int count_listed;
};

#endif
