// The run loop: the instructions of a usecode function body, executed one
// by one on the call stack until the chain the run started ends.
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/notebook_gump.h"
#include "gumps/shortcut_bar_gump.h"
#include "usecode/ucinternal.h"
#include "usecode/ucsymtbl.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <iostream>

namespace {
// operand_bytes leaves out the opcode byte itself. pops and pushes hold fixed counts, so an
// instruction that takes as many values as an operand says is not described by them: arrc has 0
// pops here, though the run loop takes up to its operand's number.
struct Opcode_info {
	const char* mnemonic;
	uint8_t operand_bytes;
	uint8_t kind;
	uint8_t pops;
	uint8_t pushes;
};
// The table covers opcodes 0x00 to 0xe1, and starttry32 at 0xe1 fills its last entry. A row with a
// higher opcode needs this number raised first.
constexpr int opcode_count = 0xe2;

struct Opcode_row {
	uint8_t opcode;
	Opcode_info info;
};
// The opcodes that have an instruction; every other one has no operands.
constexpr Opcode_row opcode_rows[] = {
    {0x02, {"loop", 10, 10, 0, 0}},
    {0x04, {"startconv", 2, 2, 0, 0}},
    {0x05, {"jne", 2, 2, 1, 0}},
    {0x06, {"jmp", 2, 29, 0, 0}},
    {0x07, {"cmps", 4, 20, 0, 0}},
    {0x09, {"add", 0, 0, 2, 1}},
    {0x0a, {"sub", 0, 0, 2, 1}},
    {0x0b, {"div", 0, 0, 2, 1}},
    {0x0c, {"mul", 0, 0, 2, 1}},
    {0x0d, {"mod", 0, 0, 2, 1}},
    {0x0e, {"and", 0, 0, 2, 1}},
    {0x0f, {"or", 0, 0, 2, 1}},
    {0x10, {"not", 0, 0, 1, 1}},
    {0x12, {"pop", 2, 4, 1, 0}},
    {0x13, {"push\ttrue", 0, 0, 0, 1}},
    {0x14, {"push\tfalse", 0, 0, 0, 1}},
    {0x16, {"cmpgt", 0, 0, 2, 1}},
    {0x17, {"cmplt", 0, 0, 2, 1}},
    {0x18, {"cmpge", 0, 0, 2, 1}},
    {0x19, {"cmple", 0, 0, 2, 1}},
    {0x1a, {"cmpne", 0, 0, 2, 1}},
    {0x1c, {"addsi", 2, 1, 0, 0}},
    {0x1d, {"pushs", 2, 1, 0, 1}},
    {0x1e, {"arrc", 2, 22, 0, 1}},
    {0x1f, {"pushi", 2, 0, 0, 1}},
    {0x21, {"push", 2, 4, 0, 1}},
    {0x22, {"cmpeq", 0, 0, 2, 1}},
    {0x24, {"call", 2, 6, 0, 0}},
    {0x25, {"ret", 0, 0, 0, 0}},
    {0x26, {"aidx", 2, 4, 1, 1}},
    {0x2c, {"ret2", 0, 0, 0, 0}},
    {0x2d, {"retv", 0, 0, 1, 0}},
    {0x2e, {"initloop", 0, 0, 0, 0}},
    {0x2f, {"addsv", 2, 4, 0, 0}},
    {0x30, {"in", 0, 0, 2, 1}},
    {0x31, {"conv_something", 4, 7, 0, 0}},
    {0x32, {"retz", 0, 0, 0, 0}},
    {0x33, {"say", 0, 0, 0, 0}},
    {0x38, {"callis", 3, 3, 0, 1}},
    {0x39, {"calli", 3, 3, 0, 0}},
    {0x3e, {"push\titemref", 0, 0, 0, 1}},
    {0x3f, {"abrt", 0, 0, 0, 0}},
    {0x40, {"endconv", 0, 0, 0, 0}},
    {0x42, {"pushf", 2, 5, 0, 1}},
    {0x43, {"popf", 2, 5, 1, 0}},
    {0x44, {"pushb", 1, 9, 0, 1}},
    {0x46, {"setarrayelem", 2, 0, 2, 0}},
    {0x47, {"calle", 2, 23, 1, 0}},
    {0x48, {"push\teventid", 0, 0, 0, 1}},
    {0x4a, {"arra", 0, 0, 2, 1}},
    {0x4b, {"pop\teventid", 0, 0, 1, 0}},
    {0x4c, {"dbgline", 2, 0, 0, 0}},
    {0x4d, {"dbgfunc", 4, 1, 0, 0}},
    {0x50, {"push\tstatic", 2, 17, 0, 1}},
    {0x51, {"pop\tstatic", 2, 17, 1, 0}},
    {0x52, {"callo", 2, 23, 1, 1}},
    {0x53, {"callind", 0, 24, 2, 0}},
    {0x54, {"push\tclsvar", 2, 18, 0, 1}},
    {0x55, {"pop\tclsvar", 2, 18, 1, 0}},
    {0x56, {"callm", 2, 25, 0, 0}},
    {0x57, {"callms", 4, 26, 0, 0}},
    {0x58, {"clscreate", 2, 28, 0, 0}},
    {0x59, {"classdel", 0, 0, 1, 0}},
    {0x5a, {"aidxs", 2, 17, 1, 1}},
    {0x5b, {"setstaticarrayelem", 2, 0, 2, 0}},
    {0x5c, {"staticloop", 10, 27, 0, 0}},
    {0x5d, {"aidxclsvar", 2, 18, 1, 1}},
    {0x5e, {"setclsvararrayelem", 2, 0, 2, 0}},
    {0x5f, {"clsvarloop", 10, 10, 0, 0}},
    {0x60, {"push\tchoice", 0, 0, 0, 1}},
    {0x61, {"starttry", 2, 2, 0, 0}},
    {0x62, {"endtry", 0, 0, 0, 0}},
    {0x82, {"loop32", 12, 16, 0, 0}},
    {0x84, {"startconv32", 4, 14, 0, 0}},
    {0x85, {"jne32", 4, 14, 1, 0}},
    {0x86, {"jmp32", 4, 30, 0, 0}},
    {0x87, {"cmps32", 6, 21, 0, 0}},
    {0x9c, {"addsi32", 4, 13, 0, 0}},
    {0x9d, {"pushs32", 4, 13, 0, 1}},
    {0x9f, {"pushi32", 4, 12, 0, 1}},
    {0xa4, {"call32", 4, 31, 0, 0}},
    {0xae, {"initloop32", 0, 0, 0, 0}},
    {0xb1, {"conv_something32", 6, 15, 0, 0}},
    {0xbf, {"throw", 0, 0, 1, 0}},
    {0xc2, {"pushfvar", 0, 0, 1, 1}},
    {0xc3, {"popfvar", 0, 0, 2, 0}},
    {0xc7, {"calle32", 4, 31, 1, 0}},
    {0xcd, {"dbgfunc32", 8, 13, 0, 0}},
    {0xd3, {nullptr, 0, 0, 0, 0}},
    {0xd4, {"callindex", 1, 9, 0, 0}},
    {0xdc, {"staticloop32", 12, 16, 0, 0}},
    {0xdf, {"clsvarloop32", 12, 16, 0, 0}},
    {0xe1, {"starttry32", 4, 14, 0, 0}},
};

// Value initialisation gives an opcode without a row a null mnemonic and zeros for the rest, which
// the run loop reads as a length of one byte. As the result is a constexpr variable, a row whose
// opcode lies outside the table fails to compile.
constexpr std::array<Opcode_info, opcode_count> make_opcode_table() {
	std::array<Opcode_info, opcode_count> table{};
	for (const Opcode_row& row : opcode_rows) {
		table[row.opcode] = row.info;
	}
	return table;
}
constexpr std::array<Opcode_info, opcode_count> opcode_table = make_opcode_table();

// The flags above this cannot be stored.
constexpr int last_flag = 32767;
// Flags whose change may bring the party's bars back.
constexpr int bg_bars_flag = 0x3b;
constexpr int si_bars_flag = 3;
// A Serpent Isle flag that never stays set.
constexpr int si_cleared_flag = 0x272;

// Operands lie low byte first: the bytes 34 12 read as 0x1234. The readers here do no bounds test,
// so the caller must have checked that the operands end inside the code.
inline uint32_t u16_at(const uint8_t* p) {
	return p[0] | p[1] << 8;
}
// The cast brings the sign back: the bytes fe ff read as 65534 and become -2, which is how a short
// jump goes backwards.
inline int32_t s16_at(const uint8_t* p) {
	return static_cast<int16_t>(u16_at(p));
}
// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
// 24 as a plain int would overflow.
inline uint32_t u32_at(const uint8_t* p) {
	return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t s32_at(const uint8_t* p) {
	return static_cast<int32_t>(u32_at(p));
}
// A jump from the end of the instruction; one that lands before the body
// start wraps to far beyond its end, where the bound test finds it.
inline size_t jump(size_t from, int64_t offset) {
	// From 10 with an offset of -13 the sum is -3, which as a size_t lies just below its maximum.
	return static_cast<size_t>(static_cast<int64_t>(from) + offset);
}
} // namespace

// Counts the opcode byte too: pushi has two operand bytes and gives 3. A result of 0 means the
// number is outside the table; an opcode that merely has no row gives 1.
int instruction_length(int opcode) {
	if (opcode < 0 || opcode >= opcode_count) {
		return 0;
	}
	return opcode_table[opcode].operand_bytes + 1;
}

// Gives -1 only for a number outside the table. An opcode without a row gives 0, the same as the
// listed instructions of kind 0.
int instruction_operand_kind(int opcode) {
	return opcode >= 0 && opcode < opcode_count ? opcode_table[opcode].kind : -1;
}

// The result is null for a number outside the table, for an opcode without a row and for 0xd3,
// whose row has no mnemonic, so a caller has to test it before printing.
const char* instruction_mnemonic(int opcode) {
	return opcode >= 0 && opcode < opcode_count ? opcode_table[opcode].mnemonic : nullptr;
}

// n must not be negative, since it is used as an unsigned index at once. The run loop makes sure
// of that, and of the upper limit last_flag, before it calls this.
void Usecode_internal::set_flag(int n, const Uc_value& val) {
	std::vector<uint8_t>& flags = global_flags();
	if (static_cast<size_t>(n) >= flags.size()) {
		// Storage grows by whole blocks and the new flags start at 0. Dividing first and then
		// adding one makes room for n itself: n = 2 * flag_block asks for three blocks, not two.
		flags.resize((static_cast<size_t>(n) / flag_block + 1) * flag_block, 0);
	}
	const bool set = val.to_int() != 0;
	flags[static_cast<size_t>(n)] = set ? 1 : 0;
	// The notebook hears of each setting, also when the flag was set already, but not of a
	// clearing.
	if (set) {
		Notebook_gump::global_flag_set(n);
	}
	// This comes after the notebook call, so the notebook still learns of the setting although the
	// flag reads 0 from here on.
	if (game_type == SERPENT_ISLE && n == si_cleared_flag) {
		flags[static_cast<size_t>(n)] = 0;
	}
	// The new value plays no part here: clearing the flag brings the bars back as well as setting
	// it. Nothing happens while either of the two is on screen.
	if ((game_type == BLACK_GATE && n == bg_bars_flag) || (game_type == SERPENT_ISLE && n == si_bars_flag)) {
		if (!Face_stats::is_shown() && !ShortcutBar_gump::is_shown()) {
			Face_stats::show();
			ShortcutBar_gump::show();
		}
	}
}

// Pushes exactly one value on every path, so the stack keeps its shape whatever the index is. The
// caller has popped the index already.
void Usecode_internal::array_read(Uc_value* var, const Uc_value& index) {
	// Indexes count from 1; any int may come, INT_MIN too.
	const int64_t i = static_cast<int64_t>(index.to_int()) - 1;
	if (i < 0) {
		// The number printed is the index after 1 was taken off, so a script's index 0 is reported
		// as -1.
		std::cerr << "AIDX: Negative array index: " << i << std::endl;
		push(Uc_value(0));
		return;
	}
	if (var == nullptr) {
		push(Uc_value(0));
	} else if (var->is_array()) {
		// The bound is tested in 64 bits before the cast, so the cast to int cannot change the
		// number.
		push(i < var->count() ? var->element(static_cast<int>(i)) : Uc_value(0));
	} else {
		// A value that is no array is read like an array of one element: on the int 7, index 1
		// gives 7 and index 2 gives 0.
		push(i == 0 ? *var : Uc_value(0));
	}
}

// Takes the index from the top of the stack and the value from below it. Both are popped before
// the index is judged, so a rejected store still leaves the stack balanced.
void Usecode_internal::array_store(Uc_value& var) {
	// The index is cut to 16 bits after 1 is taken off: index 1 becomes 0, while 40000 becomes
	// 39999 and then -25537, which is ignored below. An array therefore grows to at most 32768
	// elements here.
	const int i = static_cast<int16_t>(static_cast<int64_t>(pop().to_int()) - 1);
	Uc_value val = pop();
	if (i < 0) {
		return;
	}
	// A variable that holds no array goes through resize whatever its count, because element_slot
	// is asked for a slot right after. An array that is long enough keeps its size.
	if (!var.is_array() || var.count() < i + 1) {
		var.resize(i + 1);
	}
	*var.element_slot(i) = std::move(val);
}

// The instance is looked for in the slot of the last argument, so with three arguments it is
// locals[2]. The result points into the frame's locals and is only good while that vector stays as
// it is; it is null when there are no arguments or the slot holds something else.
Uc_value* Usecode_internal::class_instance(Usecode_frame* f) {
	if (f->num_args <= 0) {
		return nullptr;
	}
	Uc_value& inst = f->locals[static_cast<size_t>(f->num_args - 1)];
	return inst.is_class_instance() ? &inst : nullptr;
}

// True means that push_call started the method's frame, and the run loop must then read the front
// of the call stack anew. A negative method id ends it before any call. The callee gets the event
// of the current frame, so frame must be set.
bool Usecode_internal::call_class_method(Usecode_class_symbol* cls, int method) {
	const int fun = cls->get_method_id(method);
	return fun >= 0 && push_call(fun, frame->event, nullptr, false, false, 0);
}

// Both texts are looked up before anything is printed, so a bad offset gives the fault alone and
// no half-written report.
void Usecode_internal::debug_function(Usecode_frame* f, uint32_t name_off, uint32_t names_off) {
	size_t name_len = 0;
	size_t names_len = 0;
	const char* name = f->data_text(name_off, name_len);
	const char* names = f->data_text(names_off, names_len);
	if (name == nullptr || names == nullptr) {
		fault("Data pointer out of range!");
		return;
	}
	std::cout << "Debug opcode found at function = ";
	std::cout << std::hex << std::setfill('0') << std::setw(4) << f->function->id << ", ip = " << (f->ip - f->code)
	          << std::dec << std::setfill(' ') << "." << std::endl;
	std::cout << "Information is: funcname = '" << std::string(name, name_len) << "'." << std::endl;
	if (names_len == 0) {
		return;
	}
	// The names follow one another, each ended by its 0 byte, up to the end
	// of the data segment.
	std::vector<std::string> list;
	// Offsets count from the start of the data segment. With the names a and bc stored from offset
	// 10, the entries start at 10 and 12, and the walk stands at 15 after them.
	size_t at = names_off;
	while (at < f->data_end - f->data) {
		size_t len = 0;
		const char* n = f->data_text(static_cast<uint32_t>(at), len);
		list.emplace_back(n, len);
		at += len + 1;
	}
	// In an object function one of the arguments is not a named parameter and is taken off the
	// count.
	const int params = f->num_args - (is_object_function(f->function->id) ? 1 : 0);
	// Shared by both calls of names_of: the parameters use up the first names and the variables go
	// on where they stopped, while the printed numbers start at #0 again. With two parameters and
	// three names, the first variable gets the third name.
	size_t next = 0;
	const auto names_of = [&](int count) {
		for (int i = 0; i < count; i++) {
			std::cout << (i > 0 ? ", " : "") << "#" << i << " = ";
			if (next < list.size()) {
				std::cout << "'" << list[next++] << "'";
			} else {
				std::cout << "(missing)";
			}
		}
		std::cout << std::endl;
	};
	std::cout << "Parameter names follow: ";
	names_of(std::max(params, 0));
	std::cout << "Variable names follow: ";
	names_of(f->num_locals);
}

// The array loops: the loop instruction is also the head the body jumps
// back to. False when an operand named no variable.
bool Usecode_internal::loop_instruction(Usecode_frame* f, int op, bool& loop_start) {
	// f->next must stand on the first operand byte, which the run loop arranges by setting it to
	// pc + 1. Four 16-bit numbers come first, then an offset of two or four bytes, so the 10 or 12
	// added below has to agree with the opcode table.
	const uint8_t* p = f->bytes + f->next;
	const uint32_t counter_n = u16_at(p);
	const uint32_t length_n = u16_at(p + 2);
	const uint32_t element_n = u16_at(p + 4);
	const uint32_t array_n = u16_at(p + 6);
	const bool wide = op >= 0x80;
	const int32_t offset = wide ? s32_at(p + 8) : s16_at(p + 8);
	f->next += wide ? 12 : 10;
	const size_t exit = jump(f->next, offset);
	const size_t vars = f->locals.size();
	// The array's number is left out of this test, as its meaning depends on the opcode: a local,
	// a static or a member of the class instance. Each case below tests it in its own way.
	for (const uint32_t n : {counter_n, length_n, element_n}) {
		if (n >= vars) {
			fault(std::string("Local variable #") + std::to_string(n) + " out of range!");
			return false;
		}
	}
	Uc_value* arr = nullptr;
	// Dropping the high bit joins the wide forms to the narrow ones: 0x82 becomes 0x02, 0xdc
	// becomes 0x5c, and 0xdf lands in the default case like 0x5f.
	switch (op & 0x7f) {
	case 0x02:
		if (array_n >= vars) {
			fault(std::string("Local variable #") + std::to_string(array_n) + " out of range!");
			return false;
		}
		arr = &f->locals[array_n];
		break;
	case 0x5c: {
		// A negative number means the statics shared by all functions, others the function's own:
		// 0xfffe is -2 and names global static 2. The sign is turned in int, where even -32768 has
		// its positive counterpart.
		const int s = static_cast<int16_t>(array_n);
		std::vector<Uc_value>& list = s < 0 ? get_statics() : f->function->statics;
		const size_t at = static_cast<size_t>(s < 0 ? -s : s);
		if (at >= list.size()) {
			fault(std::string(s < 0 ? "Global" : "Local") + " static variable #" + std::to_string(s < 0 ? -s : s) + " out of range!");
			return false;
		}
		arr = &list[at];
		break;
	}
	default: {
		Uc_value* inst = class_instance(f);
		arr = inst != nullptr ? inst->member_slot(static_cast<int>(array_n)) : nullptr;
		if (arr == nullptr) {
			fault(std::string("Class variable #") + std::to_string(array_n) + " out of range!");
			return false;
		}
		break;
	}
	}
	// References into the locals are good here because nothing in the rest of this function
	// resizes that vector.
	Uc_value& counter = f->locals[counter_n];
	Uc_value& length = f->locals[length_n];
	Uc_value& element = f->locals[element_n];
	// initloop has set loop_start for the first pass only; on later passes the length and counter
	// kept in the locals carry the loop. An unset array skips the body and leaves those locals
	// alone.
	if (loop_start) {
		if (arr->is_unset()) {
			f->next = exit;
			loop_start = false;
			return true;
		}
		length = Uc_value(arr->count());
		counter = Uc_value(0);
	}
	// The counter holds how many elements have been handed out, which is also the index of the
	// next one. A body that put another kind of value there restarts the count at 0.
	int c = counter.is_int() ? counter.to_int() : 0;
	const int n = arr->count();
	if (length.is_int() && n != length.to_int()) {
		const int64_t was = length.to_int();
		// Say B was the last element seen in A, B, C, so c is 2. If the body removed B, position 1
		// now holds C, which differs, and c drops to 1 so that C still comes next. If it added D
		// at the end, position 1 still holds B and c stays 2. A change by more than one element is
		// not followed.
		if (was - n == 1 || n - was == 1) {
			// The body changed the array by one element: the counter follows
			// the element it saw last.
			const Uc_value& last = arr->is_array() ? arr->element(c - 1) : *arr;
			if (!last.equals(element)) {
				c += n > was ? 1 : -1;
			}
		}
	}
	// Stored anew on each pass, so that the next one compares against the present count and
	// corrects one change only once.
	length = Uc_value(n);
	c = std::max(c, 0);
	if (c < n) {
		// The element is copied out before the local is written, because the operands may name the
		// same local for the array and the element.
		Uc_value e = arr->is_array() ? arr->element(c) : *arr;
		element = std::move(e);
		// Moved on before the body runs. After the last element the counter equals the length, and
		// the next visit to this instruction takes the exit.
		counter = Uc_value(c + 1);
		loop_start = false;
	} else {
		f->next = exit;
		loop_start = false;
	}
	return true;
}

namespace {
// The integer lane's instructions, by opcode; 0 for those it leaves to the
// general loop.
enum Lane_slot : uint8_t {
	// Must stay first: its value 0 is what make_lane_slots leaves for every opcode it does not
	// name.
	lane_leave,
	lane_jne,
	lane_jne32,
	lane_jmp,
	lane_jmp32,
	lane_add,
	lane_sub,
	lane_mul,
	lane_and,
	lane_or,
	lane_not,
	lane_pop,
	lane_push_true,
	lane_push_false,
	lane_cmpgt,
	lane_cmplt,
	lane_cmpge,
	lane_cmple,
	lane_cmpne,
	lane_cmpeq,
	lane_pushi,
	lane_pushi32,
	lane_push,
	lane_pushb,
	lane_push_eventid,
	lane_dbgline,
	lane_slot_count
};

// With 256 entries a code byte can index this table without a range test, which the smaller opcode
// table could not offer.
constexpr std::array<uint8_t, 256> make_lane_slots() {
	std::array<uint8_t, 256> slots{};
	slots[0x05] = lane_jne;
	slots[0x85] = lane_jne32;
	slots[0x06] = lane_jmp;
	slots[0x86] = lane_jmp32;
	slots[0x09] = lane_add;
	slots[0x0a] = lane_sub;
	slots[0x0c] = lane_mul;
	slots[0x0e] = lane_and;
	slots[0x0f] = lane_or;
	slots[0x10] = lane_not;
	slots[0x12] = lane_pop;
	slots[0x13] = lane_push_true;
	slots[0x14] = lane_push_false;
	slots[0x16] = lane_cmpgt;
	slots[0x17] = lane_cmplt;
	slots[0x18] = lane_cmpge;
	slots[0x19] = lane_cmple;
	slots[0x1a] = lane_cmpne;
	slots[0x22] = lane_cmpeq;
	slots[0x1f] = lane_pushi;
	slots[0x9f] = lane_pushi32;
	slots[0x21] = lane_push;
	slots[0x44] = lane_pushb;
	slots[0x48] = lane_push_eventid;
	slots[0x4c] = lane_dbgline;
	return slots;
}
constexpr std::array<uint8_t, 256> lane_slots = make_lane_slots();

// An unset int counts as 0, as to_int() has it.
inline int32_t lane_int(const Uc_value& v) {
	return v.is_unset() ? 0 : v.int_number();
}
// Sums are worked out unsigned and turned back, so that an overflow wraps instead of being
// undefined: 2147483647 + 1 gives -2147483648.
inline int32_t wrapping(uint32_t v) {
	return static_cast<int32_t>(v);
}
} // namespace

// GCC and Clang jump from each instruction straight to the next one's code
// (labels as values), so that each has its own guess of where the next one
// goes; elsewhere (and with LNTF_USECODE_SWITCH_DISPATCH defined, to try
// that road here) one switch does.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(LNTF_USECODE_SWITCH_DISPATCH)
#define LNTF_LANE_THREADED 1
// The pasted name must be the one the codes table takes the address of: lane_add gives
// lane_add_code.
#define LNTF_LANE_CASE(slot) slot##_code:
#else
#define LNTF_LANE_THREADED 0
#define LNTF_LANE_CASE(slot) case slot:
#endif

// Most of what a game's usecode runs moves and compares plain numbers; this
// loop keeps the position, the stack top and the budget in registers for
// those instructions. Whatever it cannot finish exactly as the general loop
// would (a value of another kind, a full or empty stack, a variable out of
// range, the budget's last step, a position outside the code, operands cut
// off) it leaves untouched for the general loop, which also writes every
// message.
void Usecode_internal::run_integer_lane(Usecode_frame* f) {
	// f must be the front frame. Its positions, the stack height and the budget live in local
	// copies from here to the leave label, so code added between must not call anything that reads
	// or changes sp, steps_left, f->next or f->ip.
	static_assert(Uc_value::int_type == 0, "two ints are told by one test of their kinds or'ed");
	// The last step is the general loop's: it stops the run there.
	if (steps_left <= 1) {
		return;
	}
	// One step is held back for the instruction the general loop will take over. With 10 steps and
	// 3 instructions done here, fuel goes from 9 to 6, steps_left is written back as 7, and the
	// general loop's own instruction makes it 6.
	uint64_t fuel = steps_left - 1;
	const uint8_t* const b = f->bytes;
	const size_t code = f->code;
	const size_t end = f->end;
	// Comparing pc - code with this span tests both ends at once: a pc below code wraps to a huge
	// number and fails as one past the end does.
	const size_t span = end - code;
	Uc_value* const bottom = stack.get();
	Uc_value* const ceiling = bottom + stack_size;
	Uc_value* const vars = f->locals.data();
	const size_t var_count = f->locals.size();
	size_t pc = f->next;
	// The start of the last instruction finished here. It begins with the frame's own value, so a
	// lane that does nothing changes nothing.
	size_t ip = f->ip;
	// One past the top value.
	Uc_value* top = bottom + sp;
	// These are declared ahead of the instructions because a jump to a case may not pass over an
	// initialisation in the same scope.
	Uc_value* left = nullptr;
	Uc_value* right = nullptr;
	uint32_t n = 0;
	bool truth = false;
	int32_t result = 0;

#if LNTF_LANE_THREADED
	// The entries must stand in the order of Lane_slot, since the slot number is the index. A new
	// instruction needs its enumerator, its entry here and its code at matching places.
	static const void* const codes[lane_slot_count] = {
	    &&lane_leave_code,        &&lane_jne_code,        &&lane_jne32_code, &&lane_jmp_code,
	    &&lane_jmp32_code,        &&lane_add_code,        &&lane_sub_code,   &&lane_mul_code,
	    &&lane_and_code,          &&lane_or_code,         &&lane_not_code,   &&lane_pop_code,
	    &&lane_push_true_code,    &&lane_push_false_code, &&lane_cmpgt_code, &&lane_cmplt_code,
	    &&lane_cmpge_code,        &&lane_cmple_code,      &&lane_cmpne_code, &&lane_cmpeq_code,
	    &&lane_pushi_code,        &&lane_pushi32_code,    &&lane_push_code,  &&lane_pushb_code,
	    &&lane_push_eventid_code, &&lane_dbgline_code,
	};
// Straight on to the next instruction's code, unless the budget or the
// code's end is reached.
#define LNTF_LANE_NEXT                                                                                                 \
	if (fuel == 0 || pc >= end) {                                                                                      \
		goto leave;                                                                                                    \
	}                                                                                                                  \
	goto* codes[lane_slots[b[pc]]]
#else
#define LNTF_LANE_NEXT goto next
#endif
// The instruction at pc is done and spends its step; the next follows it.
#define LNTF_LANE_STEP(length)                                                                                         \
	ip = pc;                                                                                                           \
	pc += (length);                                                                                                    \
	--fuel;                                                                                                            \
	LNTF_LANE_NEXT
// A jump lands anywhere: the general loop reports one outside the code.
#define LNTF_LANE_JUMP(length, offset)                                                                                 \
	ip = pc;                                                                                                           \
	pc = jump(pc + (length), offset);                                                                                  \
	--fuel;                                                                                                            \
	if (pc - code >= span) {                                                                                           \
		goto leave;                                                                                                    \
	}                                                                                                                  \
	LNTF_LANE_NEXT
// A jump unless the int on top, which it takes, is true.
#define LNTF_LANE_JNE(length, offset_at)                                                                               \
	LNTF_LANE_OPERANDS((length) - 1);                                                                                  \
	LNTF_LANE_ONE_INT;                                                                                                 \
	truth = top[-1].int_number() != 0;                                                                                 \
	(--top)->drop_int();                                                                                               \
	LNTF_LANE_JUMP(length, truth ? 0 : offset_at(b + pc + 1))
// Two ints on top of the stack, or the general loop takes the instruction.
#define LNTF_LANE_TWO_INTS                                                                                             \
	if (top - bottom < 2 || (top[-1].get_type() | top[-2].get_type()) != 0) {                                          \
		goto leave;                                                                                                    \
	}                                                                                                                  \
	right = top - 1;                                                                                                   \
	left = top - 2
// Only tests and takes nothing, so an instruction that leaves here still finds its operand on the
// stack. The empty expression at the end absorbs the semicolon written after the macro.
#define LNTF_LANE_ONE_INT                                                                                              \
	if (top == bottom || !top[-1].is_int()) {                                                                          \
		goto leave;                                                                                                    \
	}                                                                                                                  \
	static_cast<void>(0)
// A push needs a free slot; those above the top hold unset ints.
#define LNTF_LANE_ROOM                                                                                                 \
	if (top == ceiling) {                                                                                              \
		goto leave;                                                                                                    \
	}                                                                                                                  \
	static_cast<void>(0)
// The distance to the end includes the opcode byte, hence the test for less or equal: with two
// operand bytes, a pc three before the end passes and one two before it leaves.
#define LNTF_LANE_OPERANDS(bytes)                                                                                      \
	if (end - pc <= (bytes)) {                                                                                         \
		goto leave;                                                                                                    \
	}                                                                                                                  \
	static_cast<void>(0)

	// The full test is needed on entry, as f->next may come from a jump of the general loop. Later
	// on a plain step only moves forward and needs the upper bound alone, and jumps repeat the
	// full test.
	if (pc - code >= span) {
		goto leave;
	}
#if LNTF_LANE_THREADED
	goto* codes[lane_slots[b[pc]]];
#else
next:
	if (fuel == 0 || pc >= end) {
		goto leave;
	}
	switch (lane_slots[b[pc]]) {
#endif
	LNTF_LANE_CASE(lane_leave)
	goto leave;
	// All tests come before the pop. Once the int is dropped there is no way back to the general
	// loop for this instruction.
	LNTF_LANE_CASE(lane_jne)
	LNTF_LANE_JNE(3, s16_at);
	LNTF_LANE_CASE(lane_jne32)
	LNTF_LANE_JNE(5, s32_at);
	LNTF_LANE_CASE(lane_jmp)
	LNTF_LANE_OPERANDS(2);
	LNTF_LANE_JUMP(3, s16_at(b + pc + 1));
	LNTF_LANE_CASE(lane_jmp32)
	LNTF_LANE_OPERANDS(4);
	LNTF_LANE_JUMP(5, s32_at(b + pc + 1));
	LNTF_LANE_CASE(lane_add)
	LNTF_LANE_TWO_INTS;
	// An unset left takes the right as it is; an unset right adds nothing.
	if (left->is_unset()) {
		left->take_int(*right);
	} else if (!right->is_unset()) {
		left->store_int(
		    wrapping(static_cast<uint32_t>(left->int_number()) + static_cast<uint32_t>(right->int_number())));
	}
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_sub)
	LNTF_LANE_TWO_INTS;
	// An unset left counts as 0; an unset right makes the result 0.
	if (right->is_unset() && !left->is_unset()) {
		// So 5 less an unset int is 0, while an unset int less 3 is -3.
		result = 0;
	} else {
		result = wrapping(static_cast<uint32_t>(lane_int(*left)) - static_cast<uint32_t>(lane_int(*right)));
	}
	left->store_int(result);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_mul)
	LNTF_LANE_TWO_INTS;
	left->store_int(wrapping(static_cast<uint32_t>(lane_int(*left)) * static_cast<uint32_t>(lane_int(*right))));
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_and)
	LNTF_LANE_TWO_INTS;
	left->store_int(left->int_number() != 0 && right->int_number() != 0 ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_or)
	LNTF_LANE_TWO_INTS;
	left->store_int(left->int_number() != 0 || right->int_number() != 0 ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_not)
	LNTF_LANE_ONE_INT;
	top[-1].store_int(top[-1].int_number() != 0 ? 0 : 1);
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_pop)
	LNTF_LANE_OPERANDS(2);
	n = u16_at(b + pc + 1);
	// The number is tested before it is used as an index. The variable's old value must be an int
	// as well as the new one, because take_int is used here for replacing one int by another;
	// other kinds go to the general loop.
	if (n >= var_count || top == bottom || (vars[n].get_type() | top[-1].get_type()) != 0) {
		goto leave;
	}
	vars[n].take_int(top[-1]);
	(--top)->drop_int();
	LNTF_LANE_STEP(3);
	LNTF_LANE_CASE(lane_push_true)
	LNTF_LANE_ROOM;
	(top++)->store_int(1);
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_push_false)
	LNTF_LANE_ROOM;
	(top++)->store_int(0);
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_cmpgt)
	LNTF_LANE_TWO_INTS;
	// The four order comparisons read an unset int as 0 through lane_int, unlike cmpeq and cmpne.
	left->store_int(lane_int(*left) > lane_int(*right) ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_cmplt)
	LNTF_LANE_TWO_INTS;
	left->store_int(lane_int(*left) < lane_int(*right) ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_cmpge)
	LNTF_LANE_TWO_INTS;
	left->store_int(lane_int(*left) >= lane_int(*right) ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_cmple)
	LNTF_LANE_TWO_INTS;
	left->store_int(lane_int(*left) <= lane_int(*right) ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_cmpne)
	LNTF_LANE_TWO_INTS;
	// Ints compare by number alone, set or not.
	left->store_int(left->int_number() != right->int_number() ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_cmpeq)
	LNTF_LANE_TWO_INTS;
	left->store_int(left->int_number() == right->int_number() ? 1 : 0);
	(--top)->drop_int();
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_pushi)
	LNTF_LANE_OPERANDS(2);
	LNTF_LANE_ROOM;
	(top++)->store_int(s16_at(b + pc + 1));
	LNTF_LANE_STEP(3);
	LNTF_LANE_CASE(lane_pushi32)
	LNTF_LANE_OPERANDS(4);
	LNTF_LANE_ROOM;
	(top++)->store_int(s32_at(b + pc + 1));
	LNTF_LANE_STEP(5);
	LNTF_LANE_CASE(lane_push)
	LNTF_LANE_OPERANDS(2);
	LNTF_LANE_ROOM;
	n = u16_at(b + pc + 1);
	// A variable holding a string, an array or another kind is left to the general loop, which
	// copies the full value.
	if (n >= var_count || !vars[n].is_int()) {
		goto leave;
	}
	(top++)->take_int(vars[n]);
	LNTF_LANE_STEP(3);
	LNTF_LANE_CASE(lane_pushb)
	LNTF_LANE_OPERANDS(1);
	LNTF_LANE_ROOM;
	(top++)->store_int(b[pc + 1]);
	LNTF_LANE_STEP(2);
	LNTF_LANE_CASE(lane_push_eventid)
	LNTF_LANE_ROOM;
	(top++)->store_int(f->event);
	LNTF_LANE_STEP(1);
	LNTF_LANE_CASE(lane_dbgline)
	LNTF_LANE_OPERANDS(2);
	f->line = static_cast<int32_t>(u16_at(b + pc + 1));
	LNTF_LANE_STEP(3);
#if !LNTF_LANE_THREADED
default:
	goto leave;
}
#endif

// Every way out after the first return passes here. pc stands on the instruction that was not
// done, and nothing of it has been carried out, so the general loop can start it from the
// beginning.
leave : f->next = pc;
f->ip = ip;
sp = static_cast<size_t>(top - bottom);
// This is at least 1, so the decrement that follows in run_frames cannot pass below 0.
steps_left = fuel + 1;
}
#undef LNTF_LANE_NEXT
#undef LNTF_LANE_STEP
#undef LNTF_LANE_JUMP
#undef LNTF_LANE_JNE
#undef LNTF_LANE_TWO_INTS
#undef LNTF_LANE_ONE_INT
#undef LNTF_LANE_ROOM
#undef LNTF_LANE_OPERANDS
#undef LNTF_LANE_CASE
#undef LNTF_LANE_THREADED

// Runs the front frame of the call stack until the stack is empty or a null entry comes to the
// front. The null entry divides this run's chain from the frames of a run it interrupted. The
// result is 0 if aborted was set on the way and 1 otherwise.
int Usecode_internal::run_frames() {
	bool aborted = false;
	// Carries the mark from initloop to the loop instruction directly after it; initloop sets it
	// only when such an instruction follows.
	bool loop_start = false;
	// A nested run spends the budget of the run it interrupts.
	struct Nesting {
		int& depth;
		explicit Nesting(int& d) : depth(d) { ++depth; }
		// The destructor takes the depth back on each way out of the run, an exception included.
		~Nesting() { --depth; }
	} nesting(run_depth);
	deepest_run = std::max(deepest_run, run_depth);
	if (run_depth == 1) {
		// A stop asked for before the run began leaves a single step, so the first decrement ends
		// the chain before any instruction is carried out. A budget of 0 means no limit, for which
		// the largest count stands in.
		steps_left = stop_requested ? 1 : (budget > 0 ? budget : UINT64_MAX);
	}
	for (;;) {
		if (call_stack.empty() || !call_stack.front()) {
			if (!call_stack.empty()) {
				// Takes away the null entry, which brings the interrupted run's own frame to the
				// front.
				call_stack.pop_front();
			}
			// An interrupted run goes on with its own frame's item.
			Usecode_frame* below = !call_stack.empty() ? call_stack.front().get() : nullptr;
			frame = below;
			caller_item = below != nullptr ? below->item : Game_object_shared();
			if (stop_requested) {
				// The fault came with the chain's last instruction.
				stop_requested = false;
				// The count was put aside when the stop was asked for; an interrupted run goes on
				// spending what it had left.
				steps_left = steps_before_stop;
				aborted = true;
			}
			return aborted ? 0 : 1;
		}
		Usecode_frame* f = call_stack.front().get();
		frame = f;
		caller_item = f->item;
		const uint8_t* const b = f->bytes;
		const size_t code = f->code;
		const size_t end = f->end;
		// Has to become false after every instruction that may add or remove a frame, because f,
		// b, code and end belong to the frame read above and f may no longer exist.
		bool same_frame = true;
		while (same_frame) {
			// The lane does as many instructions as it can, and the general loop then does exactly
			// one, so each pass makes progress even when the lane refuses at once.
			run_integer_lane(f);
			if (--steps_left == 0) {
				if (stop_requested) {
					stop_requested = false;
					steps_left = steps_before_stop;
					drop_chain();
					aborted = true;
					break;
				}
				if (budget == 0) {
					steps_left = UINT64_MAX;
				} else {
					fault(std::string("Usecode run stopped: its budget of ") + std::to_string(budget) + " instructions is spent");
					// What the stopped run interrupted stops as well.
					steps_left = 1;
					drop_chain();
					aborted = true;
					break;
				}
			}
			size_t pc = f->next;
			// Positions count from the start of f->bytes, and the body begins at code, so a jump
			// can land in front of the body without wrapping. The first test is for that.
			if (pc < code || pc >= end) {
				std::cerr << "Usecode: jumped outside of code segment of function ";
				std::cerr << std::hex << std::setfill('0') << std::setw(4) << f->function->id << std::dec
				          << std::setfill(' ') << " ! Aborting." << std::endl;
				unwind_to_catch(Uc_value("Out of bounds usecode execution!"));
				break;
			}
			// ip is the start of the instruction being carried out and next is where the frame
			// goes on; keep them apart.
			f->ip = pc;
			const int op = b[pc];
			const size_t len = static_cast<size_t>(op < opcode_count ? opcode_table[op].operand_bytes + 1 : 1);
			// pc is known to be below end here, so the subtraction cannot wrap. An opcode beyond
			// the table counts as one byte and always fits.
			if (len > end - pc) {
				fault("Operands lie outside of code segment. ");
				unwind_to_catch(Uc_value("Out of bounds usecode execution!"));
				aborted = true;
				break;
			}
			const uint8_t* const p = b + pc + 1;
			// Set before the instruction runs, so that a jump can simply replace it and a frame
			// that makes a call goes on behind the call when it returns.
			f->next = pc + len;
			const size_t after = pc + len;
			switch (op) {
			case 0x02:
			case 0x5c:
			case 0x5f:
			case 0x82:
			case 0xdc:
			case 0xdf:
				// Stepped back to the operands, because loop_instruction reads them from f->next
				// and moves past them itself. If it fails, the line below restores the plain next
				// position and the loop body is entered once as ordinary code.
				f->next = pc + 1;
				if (!loop_instruction(f, op, loop_start)) {
					f->next = after;
				}
				break;
			case 0x04:
			case 0x84: {
				const int32_t off = op == 0x04 ? s16_at(p) : s32_at(p);
				// Each round of the conversation starts with no answer matched. The user is asked
				// only when there are answers; with none, or with a negative choice, the jump
				// leaves the conversation.
				answer_found = false;
				if (!get_conversation().has_answers() || get_user_choice() < 0) {
					f->next = jump(after, off);
				}
				break;
			}
			case 0x05:
			case 0x85: {
				const int32_t off = op == 0x05 ? s16_at(p) : s32_at(p);
				bool truth = false;
				if (sp > 0) {
					truth = stack[sp - 1].truth();
					stack[--sp].release();
				} else {
					truth = pop().truth();
				}
				if (!truth) {
					f->next = jump(after, off);
				}
				break;
			}
			case 0x06:
				f->next = jump(after, s16_at(p));
				break;
			case 0x86:
				f->next = jump(after, s32_at(p));
				break;
			case 0x07:
			case 0x87: {
				const size_t count = u16_at(p);
				const int32_t off = op == 0x07 ? s16_at(p + 2) : s32_at(p + 2);
				// Only the texts the stack holds are looked at: the ones it lacks
				// are int 0, as a pop from the empty stack gives, which matches no
				// answer; they get one line for the instruction instead of one per
				// missing text, and a budget step each.
				const size_t present = std::min(count, sp);
				// With an operand of 3 and only 2 values on the stack, present is 2 and base is 0.
				// Everything above base belongs to this instruction and is gone at its end,
				// whether the search stopped early or was not made at all.
				const size_t base = sp - present;
				bool matched = false;
				// Once an answer has been matched, the later comparisons of the same round match
				// nothing and jump past their code.
				if (!answer_found) {
					const std::optional<std::string>& chosen = get_chosen_answer();
					while (sp > base && !matched) {
						const Uc_value v = pop();
						const std::string* text = v.text_or_null();
						if (chosen && text != nullptr && *text == *chosen) {
							matched = true;
						}
					}
				}
				drop_values_above(base);
				if (present < count) {
					report_underflow();
				}
				spend_steps(static_cast<uint64_t>(count));
				if (matched) {
					answer_found = true;
				} else {
					f->next = jump(after, off);
				}
				break;
			}
			case 0x09:
			case 0x0a:
			case 0x0b:
			case 0x0c:
			case 0x0d: {
				// Both operands are worked on where they lie; only an underflow
				// takes the popping road with its messages.
				Uc_value right_popped;
				Uc_value left_popped;
				const bool in_place = sp >= 2;
				if (!in_place) {
					// The right operand was pushed last and comes off first, which matters for
					// subtraction, division and remainder.
					right_popped = pop();
					left_popped = pop();
				}
				const Uc_value& right = in_place ? stack[sp - 1] : right_popped;
				Uc_value& left = in_place ? stack[sp - 2] : left_popped;
				switch (op) {
				case 0x09:
					left.add(right);
					break;
				case 0x0a:
					left.subtract(right);
					break;
				case 0x0b:
					left.divide(right);
					break;
				case 0x0c:
					left.multiply(right);
					break;
				default:
					left.remainder(right);
					break;
				}
				if (in_place) {
					// The result already lies in the slot below, so only the right operand's slot
					// is cleared.
					stack[--sp].release();
				} else {
					push(std::move(left));
				}
				break;
			}
			case 0x0e:
			case 0x0f: {
				// Both values are popped before they are combined. Writing the pops inside the &&
				// or || would skip the second one and leave a value on the stack.
				const bool right = pop().truth();
				const bool left = pop().truth();
				push(Uc_value(op == 0x0e ? (left && right ? 1 : 0) : (left || right ? 1 : 0)));
				break;
			}
			case 0x10:
				push(Uc_value(pop().truth() ? 0 : 1));
				break;
			case 0x12: {
				const uint32_t n = u16_at(p);
				if (n < f->locals.size() && sp > 0) {
					f->locals[n] = std::move(stack[--sp]);
					// The slot is released after the move, since the integer lane relies on free
					// slots holding unset ints.
					stack[sp].release();
					break;
				}
				// The value is popped even when the variable's number is bad, so the fault does
				// not leave it behind on the stack.
				Uc_value v = pop();
				if (n >= f->locals.size()) {
					fault(std::string("Local variable #") + std::to_string(n) + " out of range!");
				} else {
					f->locals[n] = std::move(v);
				}
				break;
			}
			case 0x13:
				push(Uc_value(1));
				break;
			case 0x14:
				push(Uc_value(0));
				break;
			case 0x16:
			case 0x17:
			case 0x18:
			case 0x19: {
				int right = 0;
				int left = 0;
				if (sp >= 2) {
					right = stack[sp - 1].to_int();
					left = stack[sp - 2].to_int();
					stack[--sp].release();
					stack[--sp].release();
				} else {
					right = pop().to_int();
					left = pop().to_int();
				}
				bool r = false;
				switch (op) {
				case 0x16:
					r = left > right;
					break;
				case 0x17:
					r = left < right;
					break;
				case 0x18:
					r = left >= right;
					break;
				default:
					r = left <= right;
					break;
				}
				push(Uc_value(r ? 1 : 0));
				break;
			}
			case 0x1a:
			case 0x22: {
				const Uc_value right = pop();
				const Uc_value left = pop();
				const bool same = right.equals(left);
				// Serves both opcodes: for cmpeq the left side is true and the result is same; for
				// cmpne it is false and the result is the opposite. Equal values give 1 and 0.
				push(Uc_value((op == 0x22) == same ? 1 : 0));
				break;
			}
			case 0x1c:
			case 0x9c:
			case 0x1d:
			case 0x9d: {
				const uint32_t off = op < 0x80 ? u16_at(p) : u32_at(p);
				size_t n = 0;
				const char* text = f->data_text(off, n);
				if (text == nullptr) {
					fault("Data pointer out of range!");
				} else if ((op & 0x7f) == 0x1c) {
					append_text(std::string(text, n));
				} else {
					push(Uc_value(std::string(text, n)));
				}
				break;
			}
			case 0x1e: {
				const size_t count = u16_at(p);
				const size_t present = std::min(count, sp);
				Uc_value arr = Uc_value::make_array({});
				bool full = false;
				for (size_t i = 0; i < present; i++) {
					// append stands to the left of || so that it runs, with its pop, for each
					// value even after one did not fit. Values go in as they are popped, the one
					// pushed last first.
					full = !arr.append(pop()) || full;
				}
				if (full) {
					array_full();
				}
				// The values the stack lacks are int 0, as a pop from the empty
				// stack gives, with one line for the instruction instead of one
				// per missing value.
				if (present < count) {
					report_underflow();
					for (size_t i = present; i < count; i++) {
						arr.concat(Uc_value(0));
					}
				}
				spend_steps(static_cast<uint64_t>(arr.count()));
				push(std::move(arr));
				break;
			}
			case 0x1f:
				push(Uc_value(s16_at(p)));
				break;
			case 0x9f:
				push(Uc_value(s32_at(p)));
				break;
			case 0x21: {
				const uint32_t n = u16_at(p);
				if (n >= f->locals.size()) {
					fault(std::string("Local variable #") + std::to_string(n) + " out of range!");
					push(Uc_value(0));
				} else {
					push(f->locals[n]);
				}
				break;
			}
			case 0x24:
			case 0xa4: {
				// The narrow form holds an index into the function's list of externals, the wide
				// form the function number itself. A bad index is reported and the frame goes on
				// with its next instruction.
				int fun = 0;
				if (op == 0x24) {
					const uint32_t index = u16_at(p);
					if (index >= static_cast<uint32_t>(f->num_externals)) {
						fault("Extern offset out of range!");
						break;
					}
					fun = f->external(static_cast<int>(index));
				} else {
					fun = s32_at(p);
				}
				// When push_call starts no frame, this one simply goes on. The callee gets the
				// caller's present event.
				same_frame = !push_call(fun, f->event, nullptr, false, false, 0);
				break;
			}
			// Text displays are flushed while the frame is still there. After pop_frame, f must
			// not be touched again.
			case 0x25:
			case 0x2c:
				flush_text_displays();
				pop_frame();
				same_frame = false;
				break;
			case 0x2d: {
				flush_text_displays();
				// The result is taken off the stack before the frame is left.
				const Uc_value result = pop();
				return_with_value(result);
				same_frame = false;
				break;
			}
			case 0x32:
				flush_text_displays();
				return_with_value(Uc_value(0));
				same_frame = false;
				break;
			case 0x26: {
				const uint32_t n = u16_at(p);
				// Popped before the variable is checked, so that both ways take one value and push
				// one.
				const Uc_value index = pop();
				if (n >= f->locals.size()) {
					fault(std::string("Local variable #") + std::to_string(n) + " out of range!");
					push(Uc_value(0));
				} else {
					array_read(&f->locals[n], index);
				}
				break;
			}
			case 0x2e:
			case 0xae:
				// Looks at the following byte, after making sure there is one. The mask accepts
				// the wide loop opcodes too. Any other byte gives a message only, and loop_start
				// keeps its value.
				if (after < end && ((b[after] & 0x7f) == 0x02 || (b[after] & 0x7f) == 0x5c || (b[after] & 0x7f) == 0x5f)) {
					loop_start = true;
				} else {
					std::cerr << "Invalid 2nd byte in loop!" << std::endl;
				}
				break;
			case 0x2f: {
				const uint32_t n = u16_at(p);
				if (n >= f->locals.size()) {
					fault(std::string("Local variable #") + std::to_string(n) + " out of range!");
					break;
				}
				const Uc_value& v = f->locals[n];
				if (v.get_type() == Uc_value::string_type) {
					append_text(v.get_text());
				} else if (v.is_int()) {
					// A negative int adds no text at all, while a value that is neither string nor
					// int adds a 0.
					if (v.to_int() >= 0) {
						append_text(std::to_string(v.to_int()));
					}
				} else {
					append_text("0");
				}
				break;
			}
			case 0x30: {
				// The list lies on top and the value looked for below it, so a script pushes the
				// value first.
				const Uc_value arr = pop();
				const Uc_value val = pop();
				push(Uc_value(arr.find(val.first_or_self()) >= 0 ? 1 : 0));
				break;
			}
			case 0x31:
			case 0xb1: {
				// The offset starts behind the first two operand bytes, which are not read here.
				// If an answer was already matched the jump is taken; otherwise the code that
				// follows runs and counts as the match.
				const int32_t off = op == 0x31 ? s16_at(p + 2) : s32_at(p + 2);
				if (answer_found) {
					f->next = jump(after, off);
				} else {
					answer_found = true;
				}
				break;
			}
			case 0x33:
				show_pending_text();
				break;
			case 0x38:
			case 0x39: {
				const Uc_value result = dispatch_intrinsic(static_cast<int>(u16_at(p)), p[2]);
				if (op == 0x38) {
					push(result);
				}
				// An intrinsic may start a nested run, which changes frame and caller_item.
				// Reading the front frame again sets them for this one.
				same_frame = false;
				break;
			}
			case 0x3e:
				push(Uc_value(f->item));
				break;
			case 0x3f:
				flush_text_displays();
				unwind_to_catch(Uc_value("abort executed"));
				aborted = true;
				same_frame = false;
				break;
			case 0x40:
				answer_found = true;
				break;
			case 0x42: {
				const uint32_t n = u16_at(p);
				// Reading does not enlarge the flags: a number beyond those stored is a fault and
				// reads as 0, while popf makes room for it.
				if (n >= global_flags().size()) {
					fault(std::string("Global flag #") + std::to_string(n) + " out of range!");
					push(Uc_value(0));
				} else {
					push(Uc_value(global_flag(n) ? 1 : 0));
				}
				break;
			}
			case 0x43:
			case 0xc3: {
				// popfvar finds the number on top and the value below; popf has the number as its
				// operand. The value is popped before the range test, so a bad number leaves
				// nothing behind.
				const int n = op == 0x43 ? static_cast<int>(u16_at(p)) : pop().to_int();
				const Uc_value v = pop();
				if (n < 0 || n > last_flag) {
					fault(std::string("Global flag #") + std::to_string(n) + " out of range!");
				} else {
					set_flag(n, v);
				}
				break;
			}
			case 0xc2: {
				const int n = pop().to_int();
				if (n < 0 || static_cast<size_t>(n) >= global_flags().size()) {
					fault(std::string("Global flag #") + std::to_string(n) + " out of range!");
					push(Uc_value(0));
				} else {
					push(Uc_value(global_flag(static_cast<size_t>(n)) ? 1 : 0));
				}
				break;
			}
			case 0x44:
				push(Uc_value(static_cast<int>(p[0])));
				break;
			case 0x46: {
				const uint32_t n = u16_at(p);
				if (n >= f->locals.size()) {
					fault(std::string("Local variable #") + std::to_string(n) + " out of range!");
				} else {
					array_store(f->locals[n]);
				}
				break;
			}
			case 0x47:
			case 0xc7:
			case 0x52: {
				const int fun = op == 0xc7 ? s32_at(p) : static_cast<int>(u16_at(p));
				const Uc_value target = pop();
				Game_object* obj = value_to_object(target);
				// Locking the weak pointer gives the new frame a share in the object, or null when
				// there is no target or nobody holds it by shared pointer.
				Game_object_shared item = obj != nullptr ? obj->weak_from_this().lock() : nullptr;
				same_frame = !push_call(fun, f->event, std::move(item), false, op == 0x52, 0);
				break;
			}
			case 0x53:
			case 0xd3:
			case 0xd4: {
				const Uc_value fun_val = pop();
				// A value that is no int calls function 0. The order on the stack is the function
				// on top, then the target, then, for 0xd3 only, a count; 0xd4 has its count as an
				// operand.
				const int fun = fun_val.is_int() ? fun_val.to_int() : 0;
				const Uc_value target = pop();
				Game_object* obj = value_to_object(target);
				Game_object_shared item = obj != nullptr ? obj->weak_from_this().lock() : nullptr;
				int count = 0;
				if (op == 0xd3) {
					count = pop().to_int();
				} else if (op == 0xd4) {
					count = p[0];
				}
				same_frame = !push_call(fun, f->event, std::move(item), false, false, std::max(count, 0));
				break;
			}
			case 0x48:
				push(Uc_value(f->event));
				break;
			case 0x4a: {
				const Uc_value right = pop();
				Uc_value left = pop();
				// The usual "a = a & x" finds a's elements unshared but by a
				// itself, and grows them in place; what is copied is paid for.
				uint64_t copies = 0;
				// A refused append is reported, and left is pushed either way, so the instruction
				// still leaves its one value.
				if (left.append(right, &copies)) {
					spend_steps(copies);
				} else {
					array_full();
				}
				push(std::move(left));
				break;
			}
			case 0x4b:
				// Changes the event of this frame only, but later calls from it hand the new value
				// on.
				f->event = pop().to_int();
				break;
			case 0x4c:
				f->line = static_cast<int32_t>(u16_at(p));
				break;
			case 0x4d:
				debug_function(f, u16_at(p), u16_at(p + 2));
				break;
			case 0xcd:
				debug_function(f, u32_at(p), u32_at(p + 4));
				break;
			case 0x50:
			case 0x51:
			case 0x5a:
			case 0x5b: {
				const int s = s16_at(p);
				// The same rule as in the static loops: negative numbers name the global statics,
				// the rest those of the function.
				std::vector<Uc_value>& list = s < 0 ? get_statics() : f->function->statics;
				const size_t at = static_cast<size_t>(s < 0 ? -s : s);
				Uc_value* var = at < list.size() ? &list[at] : nullptr;
				if (op == 0x50) {
					// A static that was not written yet reads as 0 and the list is not enlarged by
					// it; writing one does enlarge it, so storing number 5 into an empty list
					// makes six entries.
					push(var != nullptr ? *var : Uc_value(0));
				} else if (op == 0x51) {
					Uc_value v = pop();
					if (var == nullptr) {
						list.resize(at + 1);
						var = &list[at];
					}
					*var = std::move(v);
				} else if (var == nullptr) {
					std::cerr << (s < 0 ? "Global" : "Local") << " static variable #" << (s < 0 ? -s : s)
					          << " out of range!";
					if (op == 0x5b) {
						location(std::cerr);
						std::cerr << std::endl;
					} else {
						// The index is taken off and a 0 put in its place, as a read of an
						// existing static would exchange it for an element.
						pop();
						push(Uc_value(0));
					}
				} else if (op == 0x5a) {
					array_read(var, pop());
				} else {
					array_store(*var);
				}
				break;
			}
			case 0x54:
			case 0x55:
			case 0x5d:
			case 0x5e: {
				const int n = static_cast<int>(u16_at(p));
				Uc_value* inst = class_instance(f);
				Uc_value* var = inst != nullptr ? inst->member_slot(n) : nullptr;
				if (op == 0x54) {
					push(var != nullptr ? *var : Uc_value(0));
				} else if (op == 0x55) {
					Uc_value v = pop();
					// The value was popped already, so without an instance or such a member it is
					// just dropped.
					if (var != nullptr) {
						*var = std::move(v);
					}
				} else if (var == nullptr) {
					fault(std::string("Class variable #") + std::to_string(n) + " out of range!");
					if (op == 0x5d) {
						pop();
					}
				} else if (op == 0x5d) {
					array_read(var, pop());
				} else {
					array_store(*var);
				}
				break;
			}
			case 0x56:
			case 0x57: {
				const int method = static_cast<int>(u16_at(p));
				Usecode_class_symbol* cls = nullptr;
				if (op == 0x56) {
					// The instance is looked at but left on the stack for the method. callms names
					// its class by the second operand instead.
					cls = peek().is_class_instance() ? peek().class_of() : nullptr;
				} else {
					cls = class_symbol(static_cast<int>(u16_at(p + 2)));
				}
				if (cls == nullptr) {
					fault("nullptr class pointer!");
					pop();
					break;
				}
				same_frame = !call_class_method(cls, method);
				break;
			}
			case 0x58: {
				const int n = static_cast<int>(u16_at(p));
				Usecode_class_symbol* cls = class_symbol(n);
				if (cls == nullptr) {
					std::cerr << "Can't create obj. for class #" << n << std::endl;
					push(Uc_value(0));
					break;
				}
				const int members = std::max(cls->get_num_vars(), 0);
				Uc_value inst(0);
				inst.make_class_object(cls, members);
				// A class may declare 65,535 members: those the stack lacks are
				// int 0 with one underflow line, and each member is a budget
				// step, so that a loop of such objects ends with its budget.
				const size_t present = std::min(static_cast<size_t>(members), sp);
				// Member 0 gets the value pushed last. With three members and two values on the
				// stack, members 0 and 1 are filled from it and member 2 is 0.
				for (size_t i = 0; i < static_cast<size_t>(members); i++) {
					*inst.member_slot(static_cast<int>(i)) = i < present ? pop() : Uc_value(0);
				}
				if (present < static_cast<size_t>(members)) {
					report_underflow();
				}
				spend_steps(static_cast<uint64_t>(members));
				push(std::move(inst));
				break;
			}
			case 0x59: {
				Uc_value v = pop();
				v.delete_class_object();
				break;
			}
			case 0x60: {
				const std::optional<std::string>& chosen = get_chosen_answer();
				// Without a chosen answer an empty string is pushed, so there is one value on the
				// stack in either case.
				push(Uc_value(chosen ? *chosen : std::string()));
				break;
			}
			case 0x61:
				// A frame holds a single catch position: a second starttry replaces the first, and
				// endtry clears it without bringing an earlier one back.
				f->catch_pos = jump(after, s16_at(p));
				break;
			case 0xe1:
				f->catch_pos = jump(after, s32_at(p));
				break;
			case 0x62:
				f->catch_pos = Usecode_frame::no_catch;
				break;
			case 0xbf: {
				flush_text_displays();
				// Popped before unwinding, which may remove this frame.
				const Uc_value thrown = pop();
				unwind_to_catch(thrown);
				aborted = true;
				same_frame = false;
				break;
			}
			default:
				fault(std::string("Opcode ") + std::to_string(op) + " not known. ");
				// Goes on with the very next byte, so an unknown opcode costs one step and one
				// message.
				f->next = pc + 1;
				break;
			}
		}
	}
}
