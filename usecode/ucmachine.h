#ifndef LNTF_USECODE_UCMACHINE_H
#define LNTF_USECODE_UCMACHINE_H

#include "objs/tile_pos.h"
#include "usecode/keyring.h"

#include <cstdint>
#include <memory>
#include <vector>

class Game_object;

// What usecode saw clicked before a caller put its own choice in place.
struct Click_overrides {
	std::weak_ptr<Game_object> object;
	Tile_pos tile{-1, -1, -1};
	bool has_object = false;
	bool has_tile = false;
};

// The usecode machine as the rest of the engine calls it. The interpreter
// overrides these; the answers here are those of a machine with no usecode
// loaded: nothing runs and no function exists.
class Usecode_machine {
public:
	Usecode_machine() = default;
	Usecode_machine(const Usecode_machine&) = delete;
	Usecode_machine& operator=(const Usecode_machine&) = delete;
	virtual ~Usecode_machine() = default;

	// Runs the function at once with the object as its item, until it
	// returns. Events: 1 double-click, 2 field or mirror, 3 egg, 4 hit or
	// combat use.
	virtual void run_function(int, Game_object*, int) {}
	// Whether a function runs now for the object with the event.
	virtual bool function_running_for(const Game_object*, int) { return false; }
	// The function number of a usecode symbol, -1 when the loaded usecode has
	// none; quiet keeps a miss off the error stream.
	virtual int function_id_by_name(const char* name, bool quiet) = 0;
	// The function that belongs to a shape.
	virtual int shape_function_id(int) { return -1; }
	virtual bool function_exists(int) { return false; }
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
	// The usecode state of the gamedat directory: the global flags in
	// "<GAMEDAT>/flaginit" (a missing file: none set). The interpreter adds
	// its own files. Writing goes through a temporary; file_write_exception
	// when it fails, the old file then kept.
	virtual void read_state();
	virtual void write_state();

private:
	Click_overrides overrides;
	Key_ring keyring;
	std::vector<uint8_t> usecode_global_flags;
};

// The game's usecode machine, owned by the game window. Until the
// interpreter comes, one with no usecode loaded: no function exists.
std::unique_ptr<Usecode_machine> make_usecode_machine();

#endif
