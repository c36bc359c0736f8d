#ifndef LNTF_USECODE_UCMACHINE_H
#define LNTF_USECODE_UCMACHINE_H

#include "objs/tile_pos.h"
#include "usecode/keyring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Game_object;
class Usecode_class_symbol;
class Usecode_function;

// What usecode saw clicked before a caller put its own choice in place.
struct Click_overrides {
	std::weak_ptr<Game_object> object;
	Tile_pos tile{-1, -1, -1};
	bool has_object = false;
	bool has_tile = false;
};

// The usecode machine as the rest of the engine calls it. The machine with
// the games' functions overrides these; the answers here are those of a
// machine with no usecode loaded: nothing runs and no function exists.
class Usecode_machine {
public:
	// The flag table holds at most this many flags, and starts with (and
	// grows in steps of) the block.
	static constexpr size_t flag_block = 2048;
	static constexpr size_t most_flags = 32768;

	Usecode_machine();
	Usecode_machine(const Usecode_machine&) = delete;
	Usecode_machine& operator=(const Usecode_machine&) = delete;
	virtual ~Usecode_machine() = default;

	// Runs the function at once with the object as its item, until it
	// returns. Events: 1 double-click, 2 field or mirror, 3 egg, 4 hit or
	// combat use.
	virtual void run_function(int, Game_object*, int) {}
	// Whether a function runs now for the object with the event.
	virtual bool function_running_for(const Game_object*, int) { return false; }
	// Whether any function runs now (the machine has active frames).
	virtual bool is_running() const { return false; }
	// The function number of a usecode symbol, -1 when the loaded usecode has
	// none; quiet keeps a miss off the error stream.
	virtual int function_id_by_name(const char* name, bool quiet) = 0;
	// The function that belongs to a shape.
	virtual int shape_function_id(int) { return -1; }
	virtual bool function_exists(int) { return false; }
	virtual Usecode_function* find_function(int) { return nullptr; }
	// The symbol table's name of a function; null without one.
	virtual const char* function_name(int) { return nullptr; }
	virtual Usecode_class_symbol* class_symbol(int) { return nullptr; }
	virtual Usecode_class_symbol* class_symbol_by_name(const char*) { return nullptr; }
	// Whether the function's code calls the intrinsic.
	virtual bool calls_intrinsic(int, int) { return false; }
	virtual int function_slot_count() { return 0; }
	// Plays the speech entry of the game's voice archive; the machine with
	// no usecode plays it straight.
	virtual void play_speech_line(int entry);

	// The object usecode sees as clicked, in place of the player's click.
	virtual void set_click_object_override(Game_object* obj);
	// Takes the present overrides away, for restore_click_overrides to put
	// back.
	virtual Click_overrides take_click_overrides();
	virtual void restore_click_overrides(const Click_overrides& saved);
	const Click_overrides& get_click_overrides() const { return overrides; }

	Key_ring& get_keyring() { return keyring; }

	// The global flags, one byte each; the game set-up reads the start
	// flags (59 in Black Gate, 3 in Serpent Isle) and may grow the table.
	std::vector<uint8_t>& global_flags() { return usecode_global_flags; }
	bool global_flag(size_t n) const { return n < usecode_global_flags.size() && usecode_global_flags[n] != 0; }
	// n clear flags, n rounded up to whole blocks (at least one, at most
	// most_flags).
	void reset_global_flags(size_t n = flag_block);

	// The usecode timers by number: set_timer keeps a game hour count.
	std::map<int, int32_t>& get_timers() { return timers; }

	// The usecode state of the gamedat directory: keyring.dat, flaginit and
	// usecode.dat (the party list, the timers, the saved position); the
	// machine with functions adds usecode.var. Each file is written through
	// a temporary: a failed write (file_exception) leaves the old one whole.
	// A missing flaginit is a file_read_exception outside map editing.
	virtual void read_state();
	virtual void write_state();

	// The tile that the save_pos intrinsic remembered (x -1: none) and its
	// map.
	const Tile_pos& get_saved_pos() const { return saved_pos; }
	int get_saved_map() const { return saved_map; }
	void set_saved_pos(const Tile_pos& pos, int map) {
		saved_pos = pos;
		saved_map = map;
	}

protected:
	void read_keyring_unless_beta();
	void read_flags();
	void read_usecode_dat();
	void write_flags();
	void write_usecode_dat();

private:
	Click_overrides overrides;
	Key_ring keyring;
	std::vector<uint8_t> usecode_global_flags;
	std::map<int, int32_t> timers;
	Tile_pos saved_pos{-1, -1, -1};
	int saved_map = -1;
};

// The game's usecode machine, owned by the game window: the one that reads
// the games' usecode files.
std::unique_ptr<Usecode_machine> make_usecode_machine();

#endif
