#ifndef LNTF_USECODE_UCMACHINE_H
#define LNTF_USECODE_UCMACHINE_H

#include "objs/world_leave_watch.h"
#include "objs/tile_pos.h"
#include "usecode/keyring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usecode/conversation.h"

class Actor;
class Game_object;
class Text_gump;
class Uc_value;
using Game_object_shared = std::shared_ptr<Game_object>;
class Usecode_class_symbol;
class Usecode_function;

// What usecode saw clicked before a caller put its own choice in place.
struct Click_overrides {
	std::weak_ptr<Game_object> object;
	Tile_pos tile{-1, -1, -1};
	bool has_object = false;
	bool has_tile = false;
	// Objects that the next clicks answer, in turn.
	std::vector<std::weak_ptr<Game_object>> queued;
};

// The usecode machine as the rest of the engine calls it. The machine with
// the games' functions overrides these; the answers here are those of a
// machine with no usecode loaded: nothing runs and no function exists.
//
// The conversation's own hold on an object (the guest's shopping actor) is
// let go when the object leaves the world.
class Usecode_machine : private World_leave_watch {
public:
	// The flag table holds at most this many flags, and starts with (and
	// grows in steps of) the block.
	static constexpr size_t flag_block = 2048;
	static constexpr size_t most_flags = 32768;

	Usecode_machine();
	Usecode_machine(const Usecode_machine&) = delete;
	Usecode_machine& operator=(const Usecode_machine&) = delete;
	virtual ~Usecode_machine();

	// Runs the function at once with the object as its item, until it
	// returns. Events: 1 double-click, 2 field or mirror, 3 egg, 4 hit or
	// combat use, 5 readied. 1 when the run ended normally, 0 when an abort
	// or a thrown value ended it, -1 when there is no such function.
	virtual int run_function(int, Game_object*, int) { return -1; }
	virtual bool has_active_frames() const { return false; }
	// Whether a function runs now for the object with the event.
	virtual bool event_running_for(const Game_object*, int) { return false; }
	// Puts a frame of method fun for the instance on the call stack without
	// running it; fun -1 deletes the instance. Whether a frame was pushed.
	virtual bool call_method(Uc_value& instance, int fun, Game_object* item);
	// Runs fun to its end with these arguments (a method's instance last)
	// and the item; fun -1 only deletes the instance, the last argument.
	// As run_function.
	virtual int call_function_with_args(int fun, std::vector<Uc_value>& args, Game_object* item);
	// Whether any function runs now (the machine has active frames).
	bool is_running() const { return has_active_frames(); }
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

	// The object usecode sees as clicked, in place of the player's click;
	// it drops the tile override, and none empties the queued objects too.
	virtual void set_click_object_override(Game_object* obj);
	virtual Game_object* click_object_override();
	virtual void queue_click_object(Game_object* obj);
	// The tile usecode sees as clicked; it drops the object override.
	virtual void set_click_tile_override(const Tile_pos& tile);
	// The tile override, null when there is none.
	virtual const Tile_pos* click_tile_override();
	// Takes the present overrides away, for restore_click_overrides to put
	// back.
	virtual Click_overrides take_click_overrides();
	virtual void restore_click_overrides(const Click_overrides& saved);
	const Click_overrides& get_click_overrides() const { return overrides; }

	Key_ring& get_keyring() { return keyring; }

	// The conversation: faces, texts and answers.
	Conversation& get_conversation() { return conversation; }
	void finish_conversation() { conversation.close(); }
	int faces_shown() const { return conversation.get_num_faces_on_screen(); }
	// The say text collects until show_pending_text shows it.
	void append_text(const char* text);
	void append_text(const std::string& text) { append_text(text.c_str()); }
	const std::optional<std::string>& get_pending_text() const { return pending_text; }
	// The say instruction: the pending text into the book when one is open,
	// else beside the current face, piece by piece: '~' ends a piece and
	// '*' waits for a click.
	virtual void show_pending_text();
	// The pending text into the open book.
	void text_to_book();
	// Output waiting for a page or a click is shown before usecode goes on:
	// the book page by page, or a face text the player has not clicked away.
	virtual void flush_text_displays();
	// Waits for a click or key unless the screen is faded out; the face
	// texts count as read afterwards.
	void click_to_continue();
	// Waits for the player to pick one of the shown answers; its index, or
	// -1 when there are none or no pick can come. The pick becomes the
	// chosen answer.
	int get_user_choice();
	const std::optional<std::string>& get_chosen_answer() const { return chosen_answer; }
	void forget_chosen_answer() { chosen_answer.reset(); }
	// The book or scroll that conversation text goes to, owned from here on;
	// the one open before is deleted, and none closes it.
	void set_book(Text_gump* book);
	Text_gump* get_book() const { return book.get(); }
	// The face shape of an NPC value (an object or an NPC number; 356 and
	// -356 the Avatar), negative for none; the actor it names, and the frame
	// of the Avatar's portrait.
	int face_shape_for(const Uc_value& v, Actor*& actor, int& frame);
	void show_npc_face(const Uc_value& v, const Uc_value& frame, int slot);
	void remove_npc_face(const Uc_value& v);
	// The text over the object as a text effect.
	void say_over_item(const Uc_value& obj, const Uc_value& text);
	int get_speech_track() const { return speech_track; }
	void set_speech_track(int track) { speech_track = track; }

	// Friend Mode: the guest's own actor while it runs a Black Gate shop
	// NPC's usecode locally, that function, and the answers it may offer.
	Actor* guest_purchase_actor = nullptr;
	int guest_shop_function = -1;
	std::vector<std::string> guest_shop_answers;

	// What a usecode value names: an object (none when nothing), a tile.
	Game_object* value_to_object(const Uc_value& val);
	Tile_pos value_to_position(const Uc_value& val);
	// A timed script of the code for the object the value names, due after
	// delay ms; without an object a line on the error stream and nothing.
	void start_script(const Uc_value& obj, Uc_value code, int delay_ms);
	// The object the running function runs for, none when nothing runs.
	Game_object* get_caller_item() const { return caller_item.get(); }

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
	// The nested input loop of a choice, with the answers shown: the index
	// of the picked answer, -1 when no pick can come (no events arrive).
	virtual int wait_for_answer();

	Game_object_shared caller_item;

	void read_keyring_unless_beta();
	void read_flags();
	void read_usecode_dat();
	void write_flags();
	void write_usecode_dat();

private:
	void object_leaving(const Game_object* obj) override;

	Click_overrides overrides;
	Key_ring keyring;
	Conversation conversation;
	std::optional<std::string> pending_text;
	std::optional<std::string> chosen_answer;
	std::unique_ptr<Text_gump> book;
	int speech_track = 0;
	std::vector<uint8_t> usecode_global_flags;
	std::map<int, int32_t> timers;
	Tile_pos saved_pos{-1, -1, -1};
	int saved_map = -1;
};

// The game's usecode machine, owned by the game window: the one that reads
// the games' usecode files.
std::unique_ptr<Usecode_machine> make_usecode_machine();

#endif
