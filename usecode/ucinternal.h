#ifndef LNTF_USECODE_UCINTERNAL_H
#define LNTF_USECODE_UCINTERNAL_H

#include "usecode/intrinsic_names.h"
#include "usecode/ucframe.h"
#include "usecode/ucfunction.h"
#include "usecode/ucmachine.h"
#include "usecode/ucsymtbl.h"
#include "usecode/ucval.h"

#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class Actor;
class IDataSource;

// The length of an instruction by its opcode (operand bytes + 1), 0 for an
// opcode above the instruction table.
int instruction_length(int opcode);
// The name in the running game's intrinsic table, null beyond it.
const char* intrinsic_name(int intrinsic);
// The mnemonic of an opcode (two-word ones with a tab), null for none.
const char* instruction_mnemonic(int opcode);
// The operand kind code of an opcode's row in the instruction table, -1
// above the table.
int instruction_operand_kind(int opcode);
// The name in the running game's intrinsic table, null beyond it.
const char* intrinsic_name(int intrinsic);
class Usecode_internal;
// The handler in the running game's intrinsic table; false beyond it.
bool intrinsic_handler(int intrinsic, Uc_value (Usecode_internal::*&handler)(Uc_value*, int));
// The intrinsics that still give the neutral answer while their subsystem
// is missing.
const std::vector<std::string>& neutral_intrinsic_names();

// In Serpent Isle the face that shows while speech n plays; -1 for none.
int si_speech_for_kind(int n);

// The object as an actor, none when it is not one.
Actor* as_actor_or_null(Game_object* obj);
// Whether the object can walk to the tile.
bool is_reachable_position(Game_object* obj, const Tile_pos& pos);
class Shape_info;
// Numbered shape flag 0-30 of a shape's record, as usecode asks for them;
// false for any other number.
bool shape_info_flag(const Shape_info& info, int flag);
// Search results in position order: greater y first, then greater x, then
// the higher lift.
void sort_in_position_order(Game_object_vector& objects);
// The object's screen rectangle, grown by 5 pixels, joins the dirty area.
void mark_object_area_dirty(Game_object* obj);
// In Black Gate the camera eggs (shape 275, frame 7, criterion 0) within 16
// tiles hatch.
void activate_camera_eggs(const Tile_pos& pos);

// The usecode machine with the games' functions: the function table read
// from "<STATIC>/usecode" and "<PATCH>/usecode" in pages of 256 numbers,
// the symbol table that came with them, the global statics, and the state
// files that keep them with a saved game.
class Usecode_internal : public Usecode_machine {
public:
	// Reads the usecode files: file_open_exception when "<STATIC>/usecode"
	// is missing outside map editing, or "<PATCH>/usecode" exists but will
	// not open.
	Usecode_internal();
	// A machine with an empty table, for the tools that hand it streams of
	// their own.
	struct Empty_table {};
	explicit Usecode_internal(Empty_table);
	~Usecode_internal() override;

	// The value stack's size, the calls a run may stack and the variables
	// those calls may hold together: more stops the run as an abort.
	static constexpr size_t stack_size = 1024;
	static constexpr size_t most_frames = 4096;
	static constexpr size_t most_frame_variables = size_t{1} << 20;

	int run_function(int fun, Game_object* item, int event) override;
	// Speech entry n, and its subtitles through usecode function 0x614
	// when no speech plays or subtitles are wanted with it.
	void play_speech_line(int n) override;
	bool has_active_frames() const override { return !call_stack.empty(); }
	bool event_running_for(const Game_object* obj, int event) override;
	bool call_method(Uc_value& instance, int fun, Game_object* item) override;
	int call_function_with_args(int fun, std::vector<Uc_value>& args, Game_object* item) override;

	bool push_call(int fun, int event, Game_object_shared item, bool new_chain, bool replaced, int num_args);
	void pop_frame();
	void return_with_value(const Uc_value& val);
	void unwind_to_catch(const Uc_value& thrown);
	// Runs the call stack until the chain it was started for ends: 1, or 0
	// when an abort or a thrown value came on the way.
	int run_frames();
	Uc_value dispatch_intrinsic(int intrinsic, int num_args);

	// Instructions a run may execute before it is stopped as an abort, for
	// tests and fuzzing; 0 (the game's) lets endless loops be endless.
	void set_instruction_budget(uint64_t n) { budget = n; }

	// The value stack, for tests that look at what a run left.
	size_t stack_depth() const { return sp; }
	Usecode_frame* get_current_frame() const { return frame; }
	bool get_map_changed() const { return map_changed; }
	void set_map_changed() { map_changed = true; }

	// The intrinsics by the names of the tables; each takes the call's
	// arguments (the top of the stack first, padded to 13 with unset int
	// 0) and how many the call passed.
#define LNTF_DECLARE_INTRINSIC(name) Uc_value name(Uc_value* parms, int num_parms);
	LNTF_USECODE_INTRINSICS(LNTF_DECLARE_INTRINSIC)
#undef LNTF_DECLARE_INTRINSIC
	Uc_value UNKNOWN(Uc_value* parms, int num_parms);

	// The work of the search and container intrinsics, shared with the
	// party intrinsics and Friend Mode purchases. A place or container
	// value is resolved as an object; -357 is the whole party.
	// The Avatar, then the party members in roster order.
	Uc_value party_list_value();
	int count_matching_objects(const Uc_value& place, int shape, int quality, int frame);
	// The matching contents (nested ones too); a null reference without a
	// container.
	Uc_value collect_container_items(const Uc_value& container, int shape, int quality, int frame);
	// The count that did not fit (the count added in the Serpent Isle beta).
	int add_container_items(const Uc_value& container, int count, int shape, int quality, int frame, bool temporary);
	// The number removed; a count of -359 (all) is replaced by the number
	// there was.
	int remove_container_items(const Uc_value& container, Uc_value& count_value, int shape, int quality, int frame);
	// 1 when the party had enough and something was removed.
	int remove_items_from_party(const Uc_value& count_value, int shape, int quality, int frame);
	// Into the party members in order: those who took some are listed; in
	// Serpent Isle the rest goes on the ground near the Avatar and the
	// number placed there ends the list.
	Uc_value add_items_to_party(int count, int shape, int quality, int frame, bool temporary);
	// Into the container first (listed when it took some), the rest to the
	// party.
	Uc_value add_items_to_container(Game_object* container, const Uc_value& count_value, int shape, int quality,
	                                int frame, bool temporary);
	// A purchase: every take record must be covered by the party before
	// anything changes; the give records go to the target, then the party.
	struct Party_item {
		int32_t count;
		int32_t shape;
		int32_t quality;
		int32_t frame;
	};
	bool exchange_party_items(const std::vector<Party_item>& take, const std::vector<Party_item>& give,
	                          Game_object* target);
	Uc_value find_nearby_objects(const Uc_value& place, const Uc_value& shape_value, int distance, int mask);
	Uc_value find_nearest_object(const Uc_value& obj_value, int shape, int distance);
	bool function_on_call_stack(int fun) const;
	// The walk of the path intrinsics: the NPC goes to the position and then
	// runs the function on the item (none: it only walks); 1 when a route
	// was planned.
	int path_run(const Uc_value& npc_value, const Uc_value& pos, const Uc_value& fun_value, const Uc_value& item_value,
	             const Uc_value& event_value, bool find_free, bool always, bool party_follows);
	// The actor the last path intrinsic sent walking; none once it is gone.
	Game_object* get_path_npc() const { return path_npc.lock().get(); }

	// Creation and change of objects, shared with timed scripts. A new
	// object lies nowhere, on the last-created stack, until it is placed.
	Uc_value create_object(int shape, bool equip);
	void set_object_shape(const Uc_value& obj_value, const Uc_value& shape_value);
	// whole: the frame as given, else its low five bits with the object's
	// rotation bit kept; skip_empty leaves frames without pixels alone.
	void set_object_frame(Game_object* obj, int frame_number, bool skip_empty, bool whole);
	void remove_object(Game_object* obj);
	const std::vector<Game_object_shared>& get_last_created() const {
		return last_created;
	}
	int get_telekenesis_fun() const {
		return telekenesis_fun;
	}
	void set_telekenesis_fun(int fun) {
		telekenesis_fun = fun;
	}

	void read_usecode_files();
	// "<PATCH>/usecode" over the table when the patch folder has one.
	void read_patch_usecode();
	// One usecode stream into the table; a patch keeps each function it
	// replaces as the new record's replaced record. A symbol table that is
	// not whole raises file_read_exception naming the file, before the
	// stream changes anything.
	void read_usecode_stream(IDataSource& in, bool patch, const std::string& name = "usecode");

	Usecode_function* find_function(int id) override;
	bool function_exists(int id) override { return find_function(id) != nullptr; }
	int function_slot_count() override;
	const char* function_name(int id) override;
	int function_id_by_name(const char* name, bool quiet) override;
	int shape_function_id(int shape) override;
	Usecode_class_symbol* class_symbol(int n) override;
	Usecode_class_symbol* class_symbol_by_name(const char* name) override;
	bool calls_intrinsic(int id, int intrinsic) override;
	// Whether calls of the function hand it an item.
	bool is_object_function(int id);
	// The function's name and " (" its number ")", or just the number.
	void print_function_name(int id, std::ostream& out);
	void print_function_name(int id);

	Usecode_symbol_table* get_symbol_table() { return symtbl.get(); }
	std::vector<Uc_value>& get_statics() { return statics; }
	int get_page_count() const { return static_cast<int>(pages.size()); }
	int get_page_size(int page) const {
		return page >= 0 && page < get_page_count() ? static_cast<int>(pages[static_cast<size_t>(page)].size()) : 0;
	}

	void read_state() override;
	void write_state() override;
	void free_static_values();
	// "<GAMEDAT>/usecode.var" when it is there; statics of a function that
	// is not loaded are read and dropped.
	void read_static_variables();

private:
	void write_static_variables();
	void push(const Uc_value& val);
	void push(Uc_value&& val);
	Uc_value pop();
	// The line a pop from the empty stack writes.
	void report_underflow();
	// Work that stands for many instructions spends as many steps of the
	// budget, so that one instruction cannot make a run endless.
	void spend_steps(uint64_t n);
	const Uc_value& peek() const;
	// " (at function = F, ip = I)" of the instruction being run.
	void location(std::ostream& out) const;
	// The text and the location suffix, as one line of the error output.
	void fault(const std::string& text) const;
	// A push would overflow: the line is written and the run stopped.
	bool stack_full();
	// Ends the running chain as an abort, at the next instruction.
	void stop_run();
	// Drops every frame of the running chain.
	void drop_chain();
	void drop_values_above(size_t base);
	void set_flag(int n, const Uc_value& val);
	bool loop_instruction(Usecode_frame* f, int op, bool& loop_start);
	// Runs the frame's instructions that only move and combine ints, up to
	// the first that needs the general loop, which runs that one.
	void run_integer_lane(Usecode_frame* f);
	void array_read(Uc_value* var, const Uc_value& index);
	void array_store(Uc_value& var);
	// The members of the running method's instance (its last argument).
	Uc_value* class_instance(Usecode_frame* f);
	void debug_function(Usecode_frame* f, uint32_t name, uint32_t names);
	bool call_class_method(Usecode_class_symbol* cls, int method);

	std::unique_ptr<Uc_value[]> stack;
	size_t sp = 0;
	// The running frames, the front running; a null entry ends a chain.
	std::deque<std::unique_ptr<Usecode_frame>> call_stack;
	Usecode_frame* frame = nullptr;
	bool map_changed = false;
	bool answer_found = false;
	// The object usecode marked with flag 20; one that left the game reads
	// as none.
	Game_object_weak flag20_object;
	// The actor the last path intrinsic sent walking (replaced, never cleared).
	Game_object_weak path_npc;
	// A usecode function a timed script runs next; -1 for none.
	int32_t telekenesis_fun = -1;
	// Objects made or taken out by usecode and not yet placed, newest last;
	// the stack keeps them alive.
	std::vector<Game_object_shared> last_created;
	// Set by a fault that ends the run: the next instruction drops the chain.
	bool stop_requested = false;
	uint64_t budget = 0;
	uint64_t steps_left = 0;
	uint64_t steps_before_stop = 0;
	int run_depth = 0;
	void place(std::unique_ptr<Usecode_function> fun, bool patch);

	std::vector<std::vector<std::unique_ptr<Usecode_function>>> pages;
	std::vector<Uc_value> statics;
	std::unique_ptr<Usecode_symbol_table> symtbl;
};

#endif
