// The usecode machine running assembled programs: the instructions, calls
// and returns, exceptions, the conversation instructions, flags, classes,
// the intrinsic convention and the general intrinsics, and hostile code.
#include "files/data_source.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/shortcut_bar_gump.h"
#include "support/captured_output.h"
#include "support/child_process.h"
#include "support/hud_bars.h"
#include "support/object_rules.h"
#include "support/usecode_assembler.h"
#include "usecode/ucinternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <pthread.h>
#include <sstream>

namespace {
using test_support::assemble_usecode;
using test_support::Captured_stream;

// A machine whose player picks the answers given, in turn.
class Test_machine : public Usecode_internal {
public:
	Test_machine() : Usecode_internal(Empty_table{}) {}
	// Indices into the answers on offer, used up from the front.
	std::vector<int> picks;
	// Counts the questions put to the player, so that a test can tell whether several cases share
	// one.
	int waits = 0;

protected:
	// Takes the place of the player. With no picks left it gives -1 at once, so a test cannot hang
	// waiting for input.
	int wait_for_answer() override {
		++waits;
		if (picks.empty()) {
			return -1;
		}
		const int pick = picks.front();
		picks.erase(picks.begin());
		return pick;
	}
};

// Saves and restores the global game_type around each test, since flags and the intrinsic table
// depend on it.
class Interp : public testing::Test {
protected:
	void SetUp() override {
		saved_type = game_type;
		game_type = BLACK_GATE;
	}
	void TearDown() override { game_type = saved_type; }

	// Adds the functions to the current machine. A function that is loaded again replaces the old
	// one and starts without statics.
	void load(const std::string& text) {
		const test_support::Bytes bytes = assemble_usecode(text);
		IBufferDataView in(bytes.data(), bytes.size());
		m().read_usecode_stream(in, false, "test usecode");
	}
	// A one-function program of the given code, run once.
	int run_code(const std::string& code, int locals = 4, const std::string& data = "") {
		// 0x800 is the lowest number that is not an object function without a symbol table, so the
		// machine expects no item argument. The data text must bring its own newline, because the
		// code line follows it directly.
		load("function 0x800\n locals " + std::to_string(locals) + "\n" + data + " code\n" + code + "\nend\n");
		return m().run_function(0x800, nullptr, 1);
	}
	// Gives the static as the machine prints it: ints as four hex digits, texts in quotes.
	// "(none)" means that the function is missing or that the static was not made, which is how
	// the tests show that a store did not run.
	std::string static_text(int fun, int n) {
		const Usecode_function* f = m().find_function(fun);
		if (f == nullptr || static_cast<size_t>(n) >= f->statics.size()) {
			return "(none)";
		}
		std::ostringstream out;
		f->statics[static_cast<size_t>(n)].print(out);
		return out.str();
	}
	std::string result() { return static_text(0x800, 0); }
	// Runs function 0x800 with the answers name and bye offered and the
	// player picking bye. A top-level run drops the answers of the last:
	// these come in between, as the answer intrinsics would give them.
	int run_picking_bye() {
		// push_call sets up the frame without running it. That leaves room to add the answers
		// before run_frames starts the code. The -2 differs from the run results 1, 0 and -1.
		if (!m().push_call(0x800, 1, nullptr, true, false, 0)) {
			ADD_FAILURE() << "function 0800 was not called";
			return -2;
		}
		m().get_conversation().add_answer("name");
		m().get_conversation().add_answer("bye");
		// Index 1 is the second answer added, "bye".
		m().picks = {1};
		return m().run_frames();
	}

	Test_machine& m() { return *machine; }
	// Gives the next case a new machine, without the old one's statics, globals or budget.
	// References into the old machine's functions end here.
	void fresh() { machine = std::make_unique<Test_machine>(); }

	std::unique_ptr<Test_machine> machine = std::make_unique<Test_machine>();
	Orvan_Game saved_type = NO_GAME;
};

TEST_F(Interp, ArithmeticAndComparisonsAcrossKinds) {
	struct Case {
		const char* code;
		const char* expect;
	};
	// The value pushed first is the left operand, so 7 and 5 give 2 with sub. Ints print as their
	// low 16 bits: 0x12345 shows as 2345. A text compares with an int by its number, but two texts
	// are joined by add. arrc takes the top value first and dissolves arrays: 1, then [2, 3], then
	// 4 gives [4, 2, 3, 1]. The event id is 1 because run_code passes it.
	const Case cases[] = {
	    {"pushi 7\n pushi 5\n sub", "0002"},
	    {"pushi 7\n pushi 5\n add", "000c"},
	    {"pushi 7\n pushi 2\n div", "0003"},
	    {"pushi 7\n pushi 2\n mod", "0001"},
	    {"pushi -3\n pushi 4\n mul", "fff4"},
	    {"pushi 0xffff", "ffff"},
	    {"pushb 0xff", "00ff"},
	    {"pushi32 0x12345", "2345"},
	    {"pushs @five\n pushi 7\n cmplt", "0001"},
	    {"pushi 7\n pushs @five\n cmpgt", "0001"},
	    {"pushi 5\n pushi 5\n cmpge", "0001"},
	    {"pushi 6\n pushi 5\n cmple", "0000"},
	    {"pushs @five\n pushs @five\n cmpeq", "0001"},
	    {"pushi 5\n pushi 6\n cmpne", "0001"},
	    {"arrc 0\n pushi 1\n and", "0000"},
	    {"pushi 0\n pushi 1\n or", "0001"},
	    {"pushs @five\n not", "0000"},
	    {"push true", "0001"},
	    {"push false\n not", "0001"},
	    {"pushs @five\n pushs @five\n add", "\"55\""},
	    {"pushi 1\n pushi 3\n pushi 2\n arrc 2\n pushi 4\n arrc 3", "[ 0004, 0002, 0003, 0001 ]"},
	    {"pushi 1\n pushi 2\n arra", "[ 0001, 0002 ]"},
	    {"pushi 2\n pushi 1\n pushi 2\n arrc 2\n in", "0001"},
	    {"pushi 9\n pushi 1\n pushi 2\n arrc 2\n in", "0000"},
	    {"push eventid", "0001"},
	    {"pushi 4\n pop eventid\n push eventid", "0004"},
	};
	for (const Case& c : cases) {
		fresh();
		const int r = run_code(std::string(c.code) + "\n pop static 0\n ret", 4, " data five \"5\"\n");
		EXPECT_EQ(r, 1) << c.code;
		EXPECT_EQ(result(), c.expect) << c.code;
		// A finished run must leave nothing behind, or the next run on this machine would find it
		// on the stack.
		EXPECT_EQ(m().stack_depth(), 0U) << c.code;
	}
}

// The integer instructions over every pairing of set and unset ints at the
// edges of the range: what the run leaves is what the values' own
// operations give, the unset mark included.
TEST_F(Interp, IntegerInstructionsGiveWhatTheValuesOwnOperationsGive) {
	// Local 3 is never set: pushing it pushes an unset int 0.
	struct Operand {
		const char* push;
		Uc_value value;
	};
	// The two ends of the int range make add, sub and mul overflow; the run must then give what
	// the Uc_value operations give for the same operands.
	const Operand operands[] = {
	    {"push 3", Uc_value()},
	    {"pushi32 0", Uc_value(0)},
	    {"pushi32 1", Uc_value(1)},
	    {"pushi32 -1", Uc_value(-1)},
	    {"pushi32 7", Uc_value(7)},
	    {"pushi32 -2147483648", Uc_value(INT_MIN)},
	    {"pushi32 2147483647", Uc_value(INT_MAX)},
	};
	const auto number = [](bool b) { return Uc_value(b ? 1 : 0); };
	struct Op {
		const char* mnemonic;
		Uc_value (*apply)(Uc_value left, const Uc_value& right);
	};
	const Op ops[] = {
	    {"add", [](Uc_value l, const Uc_value& r) { return l.add(r); }},
	    {"sub", [](Uc_value l, const Uc_value& r) { return l.subtract(r); }},
	    {"mul", [](Uc_value l, const Uc_value& r) { return l.multiply(r); }},
	    {"cmpgt", [](Uc_value l, const Uc_value& r) { return Uc_value(l.to_int() > r.to_int() ? 1 : 0); }},
	    {"cmplt", [](Uc_value l, const Uc_value& r) { return Uc_value(l.to_int() < r.to_int() ? 1 : 0); }},
	    {"cmpge", [](Uc_value l, const Uc_value& r) { return Uc_value(l.to_int() >= r.to_int() ? 1 : 0); }},
	    {"cmple", [](Uc_value l, const Uc_value& r) { return Uc_value(l.to_int() <= r.to_int() ? 1 : 0); }},
	    {"cmpeq", [](Uc_value l, const Uc_value& r) { return Uc_value(l.equals(r) ? 1 : 0); }},
	    {"cmpne", [](Uc_value l, const Uc_value& r) { return Uc_value(l.equals(r) ? 0 : 1); }},
	    {"and", [](Uc_value l, const Uc_value& r) { return Uc_value(l.truth() && r.truth() ? 1 : 0); }},
	    {"or", [](Uc_value l, const Uc_value& r) { return Uc_value(l.truth() || r.truth() ? 1 : 0); }},
	};
	// Compares the unset mark as well as the number, since an unset 0 and a set 0 print alike.
	const auto same = [](const Uc_value& got, const Uc_value& want) {
		return got.is_int() && got.to_int() == want.to_int() && got.is_unset() == want.is_unset();
	};
	const auto shown = [](const Uc_value& v) {
		std::ostringstream out;
		v.print(out);
		return out.str() + (v.is_unset() ? " (unset)" : "");
	};
	for (const Op& op : ops) {
		// Every pairing in one run, each result kept in a static of its own.
		std::string code;
		// Seven operands on either side make 49 results, so n numbers statics 0 to 48.
		int n = 0;
		for (const Operand& left : operands) {
			for (const Operand& right : operands) {
				code += std::string(" ") + left.push + "\n " + right.push + "\n " + op.mnemonic + "\n pop static " +
				        std::to_string(n++) + "\n";
			}
		}
		fresh();
		ASSERT_EQ(run_code(code + " ret"), 1) << op.mnemonic;
		const std::vector<Uc_value>& statics = m().find_function(0x800)->statics;
		ASSERT_EQ(statics.size(), static_cast<size_t>(n)) << op.mnemonic;
		// The count starts again, and these loops must visit the operands in the order of those
		// that built the code, or results and expectations would not line up.
		n = 0;
		for (const Operand& left : operands) {
			for (const Operand& right : operands) {
				const Uc_value want = op.apply(left.value, right.value);
				const Uc_value& got = statics[static_cast<size_t>(n++)];
				EXPECT_TRUE(same(got, want)) << left.push << " " << op.mnemonic << " " << right.push << ": "
				                             << shown(got) << ", not " << shown(want);
			}
		}
		EXPECT_EQ(m().stack_depth(), 0U) << op.mnemonic;
	}
	// The unary ones, and a variable's round trip through the stack.
	for (const Operand& operand : operands) {
		fresh();
		const std::string x = operand.push;
		// Static 0 keeps the result of not. Static 1 tells which way jne went: it jumps on a false
		// value, so the operand's truth is left there. Static 2 is the operand after a trip
		// through local 0, unset mark included.
		ASSERT_EQ(run_code(" " + x + "\n not\n pop static 0\n " + x +
		                   "\n jne zero\n pushi 1\n pop static 1\n jmp tail\n"
		                   "zero:\n pushi 0\n pop static 1\n"
		                   "tail:\n " +
		                   x + "\n pop 0\n push 0\n pop static 2\n ret"),
		          1)
		    << x;
		const std::vector<Uc_value>& statics = m().find_function(0x800)->statics;
		ASSERT_EQ(statics.size(), 3U) << operand.push;
		EXPECT_TRUE(same(statics[0], number(!operand.value.truth()))) << operand.push << ": " << shown(statics[0]);
		EXPECT_TRUE(same(statics[1], number(operand.value.truth()))) << operand.push << ": " << shown(statics[1]);
		EXPECT_TRUE(same(statics[2], operand.value)) << operand.push << ": " << shown(statics[2]);
	}
}

// The budget ends a loop of plain instructions at the same instruction
// whatever the budget's remainder: the run executes one fewer than the
// budget, and the message names the last it executed.
TEST_F(Interp, TheBudgetStopsALoopOfNumbersAtItsLastStep) {
	struct Case {
		uint64_t budget;
		const char* last_ip;
		const char* counted;
	};
	// Each pass adds 1 to local 0 and keeps it in static 0 (ip 10, taken by
	// the general loop), then jumps back (ip 13).
	const Case cases[] = {
	    {5, "7", "(none)"}, {6, "a", "(none)"}, {7, "d", "(none)"},   {8, "10", "0001"},
	    {9, "13", "0001"},  {10, "0", "0001"},  {1000, "10", "007d"},
	};
	// One pass is eight instructions, and the raw 4c 05 00 counts as one of them. A budget of 5
	// runs four and ends at ip 7. A budget of 1000 runs 999, which is 124 passes and seven more:
	// the last is the store at ip 10, so static 0 reads 125, or 7d.
	for (const Case& c : cases) {
		fresh();
		load(R"(
function 0x800
  locals 1
  code
  top:
    push 0
    pushi 1
    add
    bytes 4c 05 00
    pop 0
    push 0
    pop static 0
    jmp top
end
)");
		m().set_instruction_budget(c.budget);
		Captured_stream err(std::cerr);
		// A run that is stopped returns 0, while a static stored before the stop keeps its value.
		EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0) << c.budget;
		EXPECT_EQ(err.text(), "Usecode run stopped: its budget of " + std::to_string(c.budget) +
		                          " instructions is spent (at function = 0800, ip = " + c.last_ip + ")\n")
		    << c.budget;
		EXPECT_EQ(result(), c.counted) << c.budget;
		// Stopping must clear the frames and the stack as a normal end does, so that a later run
		// starts clean.
		EXPECT_FALSE(m().has_active_frames());
		EXPECT_EQ(m().stack_depth(), 0U);
	}
}

TEST_F(Interp, ElementReadsAndStores) {
	struct Case {
		const char* code;
		const char* expect;
		const char* message;
	};
	// Indices count from 1, and a lone value acts as an array of one. Index 0 becomes -1 and draws
	// the message; the smallest int shows that the subtraction must be wider than 32 bits. A store
	// past the end fills the gap with zeros, and a store at 0 or below is ignored. A static must
	// exist before an element of it can be set.
	const Case cases[] = {
	    {"pushi 7\n pop 0\n pushi 1\n aidx 0", "0007", ""},
	    {"pushi 7\n pop 0\n pushi 2\n aidx 0", "0000", ""},
	    {"pushi 7\n pop 0\n pushi 0\n aidx 0", "0000", "AIDX: Negative array index: -1\n"},
	    {"pushi 7\n pop 0\n pushi32 -2147483648\n aidx 0", "0000", "AIDX: Negative array index: -2147483649\n"},
	    {"pushi 5\n pushi32 -2147483648\n setarrayelem 0\n push 0", "0000", ""},
	    {"pushi 1\n pushi 2\n arrc 2\n pop 0\n pushi 2\n aidx 0", "0001", ""},
	    {"pushi 1\n pushi 2\n arrc 2\n pop 0\n pushi 9\n aidx 0", "0000", ""},
	    {"pushi 5\n pushi 3\n setarrayelem 0\n push 0", "[ 0000, 0000, 0005 ]", ""},
	    {"pushi 1\n arrc 1\n pop 0\n pushi 5\n pushi 0\n setarrayelem 0\n push 0", "[ 0001 ]", ""},
	    {"pushi 5\n pushi 2\n setstaticarrayelem 1\n push static 1", "0000",
	     "Local static variable #1 out of range! (at function = 0800, ip = 6)\n"},
	    {"pushi 0\n pop static 1\n pushi 5\n pushi 2\n setstaticarrayelem 1\n pushi 2\n aidxs 1", "0005", ""},
	    {"pushi 1\n aidxs -3", "0000", "Global static variable #3 out of range!"},
	};
	for (const Case& c : cases) {
		fresh();
		Captured_stream err(std::cerr);
		EXPECT_EQ(run_code(std::string(c.code) + "\n pop static 0\n ret"), 1) << c.code;
		EXPECT_EQ(result(), c.expect) << c.code;
		EXPECT_EQ(err.text(), c.message) << c.code;
	}
}

TEST_F(Interp, LoopsVisitEveryElementAlsoOfChangingArrays) {
	struct Case {
		const char* array;
		const char* expect;
	};
	// The body appends each element to static 0; element 1 appends 9
	// to the array.
	const Case cases[] = {
	    {"pushi 4\n pushi 5\n pushi 6\n arrc 3\n", "[ 0006, 0005, 0004 ]"},
	    {"pushi 4\n", "[ 0004 ]"},
	    {"", "[  ]"},
	    {"pushi 2\n pushi 1\n arrc 2\n", "[ 0001, 0002, 0009 ]"},
	};
	for (const Case& c : cases) {
		fresh();
		// Local 2 receives the element and local 3 holds the array. The jne sends the loop on
		// unless the element is 1; in that case 9 is added to the array while it is being walked.
		const std::string code = std::string("arrc 0\n pop static 0\n") + c.array + (c.array[0] ? " pop 3\n" : "") +
		                         " initloop\n"
		                         "top:\n loop 0 1 2 3 done\n"
		                         " push static 0\n push 2\n arra\n pop static 0\n"
		                         " push 2\n pushi 1\n cmpeq\n jne top\n"
		                         " push 3\n pushi 9\n arra\n pop 3\n jmp top\n"
		                         "done:\n ret";
		// In the last case the array is [1, 2]. Visiting 1 makes it [1, 2, 9], and the loop must
		// take the new size into account to reach the 9. With no array pushed, local 3 stays unset
		// and the body does not run.
		EXPECT_EQ(run_code(code), 1) << c.array;
		EXPECT_EQ(result(), c.expect) << c.array;
	}
}

TEST_F(Interp, StaticsLiveAcrossRunsAndGlobalsAreShared) {
	load(R"(
function 0x800
  code
    push static 0
    pushi 1
    add
    pop static 0
    push static -2
    pushi 10
    add
    pop static -2
    ret
end
function 0x801
  code
    push static -2
    pop static 0
    ret
end
)");
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	EXPECT_EQ(m().run_function(0x801, nullptr, 1), 1);
	// A static belongs to its function and outlives the run, so two runs count to 2. Negative
	// numbers name globals shared by the functions: two times 10 is 20, read as 14 hex by 0x801.
	EXPECT_EQ(static_text(0x800, 0), "0002");
	EXPECT_EQ(static_text(0x801, 0), "0014");
	// Global -2 is slot 2, so the list has grown to slots 0, 1 and 2.
	ASSERT_EQ(m().get_statics().size(), 3U);
}

// Parameter 0 is the value pushed first: 30 - 12 leaves 18, or 12 hex, as the returned value. call
// takes a place in the extern list, and call32 takes the function's number itself.
TEST_F(Interp, CallsPassArgumentsAndReturnValues) {
	load(R"(
function 0x800
  locals 1
  extern 0x801
  code
    pushi 30
    pushi 12
    call 0
    pop 0
    pushi 5
    call32 0x802
    push 0
    arra
    pop static 0
    ret
end
function 0x801
  args 2
  code
    push 0
    push 1
    sub
    retv
end
function 0x802
  args 2
  code
    push 0
    push 1
    arrc 2
    retv
end
)");
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	// 0x802 wanted two values and found one: a 0 was pushed on top of it.
	EXPECT_EQ(result(), "[ 0000, 0005, 0012 ]");
	// The filled-in argument must be taken off again like a real one, so nothing may be left after
	// the return.
	EXPECT_EQ(m().stack_depth(), 0U);
	EXPECT_FALSE(m().has_active_frames());
}

TEST_F(Interp, ThrownValuesAreCaughtByACallerNeverByTheRaiser) {
	load(R"(
function 0x800
  code
    starttry caught
    call32 0x801
    pushi 1
    pop static 0
    ret
  caught:
    pop static 0
    ret
end
function 0x801
  code
    starttry own
    pushi 42
    throw
  own:
    pushi 7
    pop static 0
    ret
end
function 0x802
  code
    call32 0x801
    pushi 1
    pop static 0
    ret
end
)");
	// The throw skips the handler that 0x801 set up itself and lands in that of 0x800, which finds
	// the thrown 42 on the stack. The result is 0 even though the value was caught.
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0);
	EXPECT_EQ(static_text(0x800, 0), "002a");
	EXPECT_EQ(static_text(0x801, 0), "(none)");
	// 0x802 has no handler, so the run ends there: the store after the call is not reached, and
	// frames and stack are cleared all the same.
	EXPECT_EQ(m().run_function(0x802, nullptr, 1), 0);
	EXPECT_EQ(static_text(0x802, 0), "(none)");
	EXPECT_FALSE(m().has_active_frames());
	EXPECT_EQ(m().stack_depth(), 0U);
}

TEST_F(Interp, AbortEndsTheRunAndTheNextRunGoesOn) {
	load(R"(
function 0x800
  code
    abrt
    pushi 1
    pop static 0
    ret
end
function 0x801
  code
    pushi 2
    pop static 0
    ret
end
)");
	// The three results of a run: 0 when it was ended early, here by abrt, 1 when the function
	// came to its end, and -1 when there is no such function.
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0);
	EXPECT_EQ(static_text(0x800, 0), "(none)");
	EXPECT_EQ(m().run_function(0x801, nullptr, 1), 1);
	EXPECT_EQ(m().run_function(0x999, nullptr, 1), -1);
}

TEST_F(Interp, AValueReturnedToNoCallerIsDropped) {
	load(R"(
function 0x800
  code
    pushi 1
    retv
end
)");
	// 2000 runs are more than the 1024 values the stack may hold, so values left behind by retv
	// would end in an overflow and not merely in a wrong depth.
	for (int i = 0; i < 2000; i++) {
		ASSERT_EQ(m().run_function(0x800, nullptr, 1), 1);
	}
	EXPECT_EQ(m().stack_depth(), 0U);
}

TEST_F(Interp, ClassesMethodsAndDeletedHandles) {
	load(R"(
symbols
  class Lamp 0
    symbol light 0 0x810
    methods 0x810
    vars 2
  endclass
end
function 0x800
  locals 2
  code
    pushi 20
    pushi 10
    clscreate 0
    pop 0
    push 0
    pop 1
    push 0
    callm 0
    push 1
    classdel
    push 0
    classdel
    push 0
    callms 0 0
    pushi 3
    classdel
    ret
end
function 0x810
  args 1
  code
    push clsvar 0
    push clsvar 1
    arrc 2
    push static 0
    arra
    pop static 0
    pushi 99
    pop clsvar 0
    ret
end
)");
	Captured_stream err(std::cerr);
	// clscreate takes member 0 from the top of the stack, so member 0 is 10 and member 1 is 20;
	// the method's arrc reads them back in the other order, as 14 and a. Deleting the instance a
	// second time through the other handle does nothing, and neither does classdel on the int 3.
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	// The first call saw both members; the second, through a handle whose
	// instance was deleted through the other one, saw none.
	EXPECT_EQ(static_text(0x810, 0), "[ 0000, 0000, 0014, 000a, 0000 ]");
	EXPECT_EQ(err.text(), "");
}

TEST_F(Interp, ConversationCasesFollowThePlayersChoice) {
	load(R"(
function 0x800
  data name "name"
  data bye "bye"
  code
    startconv done
    pushs @name
    cmps 1 notname
    pushi 1
    pop static 0
  notname:
    pushs @bye
    cmps 1 notbye
    pushi 2
    pop static 0
    push choice
    pop static 1
  notbye:
    conv_something 0 nodefault
    pushi 3
    pop static 2
  nodefault:
    endconv
  done:
    ret
end
)");
	// The offered "name" is not the choice, so the first cmps jumps past its body. The second
	// matches, and push choice gives the text that was picked.
	EXPECT_EQ(run_picking_bye(), 1);
	EXPECT_EQ(static_text(0x800, 0), "0002");
	EXPECT_EQ(static_text(0x800, 1), "\"bye\"");
	// A case has taken the answer, so conv_something jumps over its body and static 2 is not made.
	EXPECT_EQ(static_text(0x800, 2), "(none)");
	// The first cmps asks the player and the second looks at the same answer; a second question
	// would make this 2.
	EXPECT_EQ(m().waits, 1);
}

TEST_F(Interp, SayCollectsTextsAndShowsThem) {
	load(R"(
function 0x800
  locals 3
  data hi "Hi "
  code
    pushi 12
    pop 0
    pushi -4
    pop 1
    addsi @hi
    addsv 0
    addsv 1
    addsv 2
    say
    ret
end
)");
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	// The pieces are "Hi ", then 12, then nothing for the -4, then 0 for the local that was not
	// set.
	EXPECT_EQ(m().get_conversation().get_last_text(), "Hi 120");
	// say must also empty the collected text, or the next one would start with it.
	EXPECT_FALSE(m().get_pending_text().has_value());
}

TEST_F(Interp, FlagsGrowAndCarryTheirSideEffects) {
	// Flag 626 shows the hidden bars again.
	test_support::Rules_world world;
	const test_support::Open_bars bars;
	// Both bars start hidden, so that being shown afterwards can be put down to flag 626.
	Face_stats::hide();
	ShortcutBar_gump::hide();
	load(R"(
function 0x800
  code
    pushi 1
    popf 5000
    pushf 5000
    pop static 0
    pushi 1
    popf 626
    pushi 1
    pushi 59
    popfvar
    pushi 59
    pushfvar
    pop static 1
    ret
end
)");
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	// Setting flag 5000 grew the list past that number, and the flags set later fit into it.
	EXPECT_EQ(m().global_flags().size(), 6144U);
	EXPECT_EQ(static_text(0x800, 0), "0001");
	// popfvar takes the flag's number from the top of the stack and the value from below it, so 1
	// and then 59 sets flag 59.
	EXPECT_EQ(static_text(0x800, 1), "0001");
	EXPECT_TRUE(m().global_flag(626));
	EXPECT_TRUE(Face_stats::is_shown());
	EXPECT_TRUE(ShortcutBar_gump::is_shown());
	// The same program under the other game: there flag 626 does not stay set. TearDown puts the
	// game type back.
	game_type = SERPENT_ISLE;
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	EXPECT_FALSE(m().global_flag(626));
}

TEST_F(Interp, HostileCodeEndsWithItsMessage) {
	struct Case {
		const char* what;
		std::string function;
		int result;
		const char* message;
	};
	// Result 1 means that the function came to its end, with the bad instruction passed over or
	// the function left; 0 means that the machine stopped the run. The ip in a message is the
	// start of the instruction in hex: in the flag case pushi, popf, pushf and pushi take three
	// bytes each, so pushfvar is at c.
	const Case cases[] = {
	    {"jump out", "code\n jmp -100\n", 1,
	     "Usecode: jumped outside of code segment of function 0800 ! Aborting.\n"},
	    {"operands cut", "code\n pushi 1\n bytes 1f 01\n", 0,
	     "Operands lie outside of code segment.  (at function = 0800, ip = 3)\n"},
	    {"no instruction", "code\n bytes 00\n ret\n", 1, "Opcode 0 not known.  (at function = 0800, ip = 0)\n"},
	    {"local out of range", "locals 1\n code\n push 5\n pop 0\n ret\n", 1,
	     "Local variable #5 out of range! (at function = 0800, ip = 0)\n"},
	    {"data out of range", "data \"x\"\n code\n pushs 7\n addsi 9\n ret\n", 1,
	     "Data pointer out of range! (at function = 0800, ip = 0)\nData pointer out of range! (at function = 0800, "
	     "ip = 3)\n"},
	    {"extern out of range", "code\n call 2\n ret\n", 1, "Extern offset out of range! (at function = 0800, ip = 0)\n"},
	    {"flag out of range", "code\n pushi 1\n popf 40000\n pushf 9000\n pushi -1\n pushfvar\n ret\n", 1,
	     "Global flag #40000 out of range! (at function = 0800, ip = 3)\nGlobal flag #9000 out of range! (at "
	     "function = 0800, ip = 6)\nGlobal flag #-1 out of range! (at function = 0800, ip = c)\n"},
	    {"missing class", "code\n clscreate 3\n pushi 1\n callm 0\n callms 0 5\n ret\n", 1,
	     "Can't create obj. for class #3\nnullptr class pointer! (at function = 0800, ip = 6)\nnullptr class "
	     "pointer! (at function = 0800, ip = 9)\n"},
	    {"loop without loop", "code\n initloop\n ret\n", 1, "Invalid 2nd byte in loop!\n"},
	    {"underflow", "code\n pop static 0\n ret\n", 1, "Stack underflow on function 0800 at IP 0000\n"},
	    {"overflow", "code\n top:\n pushi 1\n jmp top\n", 0,
	     "Usecode stack overflow: a run holds more than 1024 values (at function = 0800, ip = 0)\n"},
	    {"class variable", "args 1\n code\n pushi 1\n aidxclsvar 4\n pushi 1\n pushi 1\n setclsvararrayelem 4\n ret\n",
	     1,
	     "Class variable #4 out of range! (at function = 0800, ip = 3)\nClass variable #4 out of range! (at "
	     "function = 0800, ip = c)\n"},
	    {"push choice without an answer", "code\n push choice\n classdel\n pushi 1\n classdel\n ret\n", 1, ""},
	};
	for (const Case& c : cases) {
		fresh();
		Captured_stream err(std::cerr);
		load("function 0x800\n" + c.function + "end\n");
		EXPECT_EQ(m().run_function(0x800, nullptr, 1), c.result) << c.what;
		EXPECT_EQ(err.text(), c.message) << c.what;
		// However a run ends, frames and stack must be empty, or the next run would build on the
		// remains.
		EXPECT_FALSE(m().has_active_frames()) << c.what;
		EXPECT_EQ(m().stack_depth(), 0U) << c.what;
	}
}

TEST_F(Interp, EndlessRecursionAndEndlessLoopsAreStopped) {
	load(R"(
function 0x800
  code
    call32 0x800
    ret
end
function 0x801
  code
  top:
    jmp top
end
)");
	{
		// The block ends this capture before the next begins, so the second check can compare the
		// whole text.
		Captured_stream err(std::cerr);
		EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0);
		EXPECT_NE(err.text().find("Usecode calls nest more than 4096 deep"), std::string::npos);
	}
	EXPECT_FALSE(m().has_active_frames());
	// Both functions would go on for good: the recursion is stopped by its depth, but the loop
	// adds neither frames nor values, so the budget alone can end it.
	m().set_instruction_budget(1000);
	Captured_stream err(std::cerr);
	EXPECT_EQ(m().run_function(0x801, nullptr, 1), 0);
	EXPECT_EQ(err.text(), "Usecode run stopped: its budget of 1000 instructions is spent (at function = 0801, ip = 0)\n");
}

TEST_F(Interp, AnArrayOfMoreValuesThanTheStackHoldsIsFilledWithZeros) {
	struct Case {
		const char* code;
		const char* array;
	};
	// The values that exist come first, from the top down, and zeros stand for the missing ones
	// behind them. In the last case the array [2, 1] counts as one of three values, so two zeros
	// follow and the result has four elements.
	const Case cases[] = {
	    {"arrc 3", "[ 0000, 0000, 0000 ]"},
	    {"pushi 7\n pushi 8\n arrc 4", "[ 0008, 0007, 0000, 0000 ]"},
	    {"pushi 1\n pushi 2\n arrc 2\n arrc 3", "[ 0002, 0001, 0000, 0000 ]"},
	};
	for (const Case& c : cases) {
		fresh();
		Captured_stream err(std::cerr);
		EXPECT_EQ(run_code(std::string(" ") + c.code + "\n pop static 0\n ret"), 1) << c.code;
		EXPECT_EQ(result(), c.array) << c.code;
		// One line for the instruction, not one per missing value.
		const std::string text = err.text();
		EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.code << ": " << text;
		EXPECT_EQ(text.find("Stack underflow on function 0800 at IP "), 0U) << c.code;
	}
}

TEST_F(Interp, ALoopOfHugeArraysEndsWithTheBudget) {
	load(R"(
function 0x800
  code
  top:
    arrc 3000
    arrc 3000
    jmp top
end
)");
	// Far below the 3000 values of one arrc, so the first instruction alone uses it up. At one
	// step each, 99 steps would be 33 passes and would end at the jmp at ip 6; the message names
	// ip 0 because the values cost steps as well.
	m().set_instruction_budget(100);
	Captured_stream err(std::cerr);
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0);
	EXPECT_EQ(err.text(),
	          "Stack underflow on function 0800 at IP 0000\n"
	          "Usecode run stopped: its budget of 100 instructions is spent (at function = 0800, ip = 0)\n");
	EXPECT_FALSE(m().has_active_frames());
	EXPECT_EQ(m().stack_depth(), 0U);
}

TEST_F(Interp, ACaseOverMoreTextsThanTheStackHoldsLooksAtThoseItHas) {
	// The player picks "bye" and an int 9 lies below the case's texts:
	// static 0 tells whether the case was entered, static 1 is what the
	// stack held below the texts afterwards (int 0 from an empty stack).
	struct Case {
		const char* texts;
		int count;
		const char* entered;
		const char* below;
		int error_lines;
	};
	const Case cases[] = {
	    {"pushs @bye\n pushs @name", 2, "0001", "0009", 0},
	    {"pushs @bye", 3, "0001", "0000", 2},
	    {"pushs @name", 3, "0000", "0000", 2},
	    {"", 2, "0000", "0000", 2},
	    {"pushs @name\n pushs @bye", 5, "0001", "0000", 2},
	};
	// With "bye" and a count of 3, the case takes the text and the 9 below it and lacks one value.
	// It is entered, but static 1 then has nothing left to take and becomes 0, which gives the
	// second error line.
	for (const Case& c : cases) {
		// Names the case by its texts and count, since the program differs in nothing else.
		const std::string what = std::string(c.texts) + " / " + std::to_string(c.count);
		fresh();
		load(std::string(R"(
function 0x800
  data name "name"
  data bye "bye"
  code
    startconv done
    pushi 9
    )") + c.texts + "\n    cmps " + std::to_string(c.count) + R"( miss
    pushi 1
    pop static 0
    jmp below
  miss:
    pushi 0
    pop static 0
  below:
    pop static 1
  done:
    ret
end
)");
		Captured_stream err(std::cerr);
		// The run must come to its end in spite of the missing values; an underflow is reported
		// but does not stop it.
		EXPECT_EQ(run_picking_bye(), 1) << what;
		EXPECT_EQ(static_text(0x800, 0), c.entered) << what;
		EXPECT_EQ(static_text(0x800, 1), c.below) << what;
		// One line for the case however many texts it lacks, and one for
		// the pop of the value it took from below.
		const std::string text = err.text();
		EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.error_lines) << what << ": " << text;
		EXPECT_EQ(m().stack_depth(), 0U) << what;
	}
}

TEST_F(Interp, ALoopOfWideCasesOnAnEmptyStackEndsWithTheBudget) {
	for (const char* op : {"cmps", "cmps32"}) {
		fresh();
		load(std::string(R"(
function 0x800
  code
  top:
    )") + op + R"( 65535 top
end
)");
		// The case asks for 65535 texts and finds none. The single underflow line shows that it
		// ran once: the missing texts count against the budget, where a charge of one step would
		// have allowed 19 rounds and 19 lines.
		m().set_instruction_budget(20);
		Captured_stream err(std::cerr);
		EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0) << op;
		EXPECT_EQ(err.text(),
		          "Stack underflow on function 0800 at IP 0000\n"
		          "Usecode run stopped: its budget of 20 instructions is spent (at function = 0800, ip = 0)\n")
		    << op;
		EXPECT_FALSE(m().has_active_frames());
		EXPECT_EQ(m().stack_depth(), 0U);
	}
}

TEST_F(Interp, CallsHoldingTooManyVariablesAreStopped) {
	load(R"(
function 0x800
  locals 65535
  code
    call32 0x800
    ret
end
)");
	// Sixteen frames of 65535 variables make 1048560, just within the limit of 1048576, and one
	// more frame goes past it. The run is therefore stopped long before the 4096 calls allowed by
	// the depth limit.
	Captured_stream err(std::cerr);
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 0);
	EXPECT_EQ(err.text(),
	          "Usecode calls hold more than 1048576 variables; the run is stopped (at function = 0800, ip = 0)\n");
	EXPECT_FALSE(m().has_active_frames());
	EXPECT_EQ(m().stack_depth(), 0U);
}

// Calls whose argument counts no stack holds, arrays that would grow past
// what a 16-bit index reaches, and growth that copies: each ends with one
// line, or not at all, within the budget.
TEST_F(Interp, HostileCallsAndGrowthEndWithOneLine) {
	struct Case {
		const char* what;
		std::string functions;
		int run;
		uint64_t budget;
		int result;
		const char* message; // the one error line holds it; "" for none
		int most_elements;   // static 0 of 0x800 afterwards, -1: not looked at
	};
	const std::string callee = "function 0x801\n args 2\n code\n ret\nend\n";
	// count, target, function: the call pops them in the other order.
	const auto call_with = [&](const char* count) {
		// pushi32 carries counts that do not fit 16 bits. The callee has two variables, so even
		// five arguments are more than it can take.
		return std::string("function 0x800\n code\n pushi32 ") + count + "\n pushi 0\n pushi 0x801\n bytes d3\n ret\nend\n" +
		       callee;
	};
	// The item takes the place of an object function's first argument and does not come from the
	// stack, which is why the messages speak of 65534 and not 65535.
	const std::string wide_object = "function 0x401\n args 65535\n code\n ret\nend\n";
	// Static 0 grows by the 500 elements of local 1 on every pass.
	const std::string by_500 = "function 0x800\n locals 2\n code\n pushi 9\n pushi 500\n setarrayelem 1\n"
	                           " push 1\n pop static 0\n top:\n push static 0\n push 1\n arra\n pop static 0\n"
	                           " jmp top\nend\n";
	// Static 0 doubles on every pass.
	const std::string doubling = "function 0x800\n code\n pushi 1\n pop static 0\n top:\n push static 0\n"
	                             " push static 0\n arra\n pop static 0\n jmp top\nend\n";
	// A thousand one-element appends to a local, then kept in static 0.
	const std::string thousand = "function 0x800\n locals 2\n code\n arrc 0\n pop 0\n pushi 1000\n pop 1\n top:\n"
	                             " push 0\n push 1\n arra\n pop 0\n push 1\n pushi 1\n sub\n pop 1\n push 1\n"
	                             " pushi 0\n cmpeq\n jne top\n push 0\n pop static 0\n ret\nend\n";
	// Doubling gives 1, 2, 4 and so on up to 32768; the next step would be 65536, one above the
	// ceiling. Three arrays of 32767 make 98301 and are refused in one go. A thousand appends take
	// twelve instructions a pass, about 12000 in all, so a budget of 16000 suffices only if the
	// array is not copied and charged for on every pass.
	const Case cases[] = {
	    {"a call with 200000 arguments", call_with("200000"), 0x800, 0, 0, "function 0801 with 200000 arguments", -1},
	    {"a call with more arguments than the callee's variables", call_with("5"), 0x800, 0, 0,
	     "function 0801 with 5 arguments", -1},
	    {"an object function of 65535 arguments run", wide_object, 0x401, 0, 0, "function 0401 with 65534 arguments", -1},
	    {"an object function of 65535 arguments called", "function 0x800\n code\n pushi 0\n pushi 0x401\n callind\n ret\nend\n" + wide_object,
	     0x800, 0, 0, "function 0401 with 65534 arguments", -1},
	    {"the copies of growth spend the budget", by_500, 0x800, 1000, 0, "budget of 1000 instructions is spent", 1500},
	    {"a thousand appends to an unshared array", thousand, 0x800, 16000, 1, "", 1000},
	    {"gathering arrays past the ceiling",
	     "function 0x800\n locals 1\n code\n pushi 1\n pushi 32767\n setarrayelem 0\n push 0\n push 0\n push 0\n"
	     " arrc 3\n pop static 0\n ret\nend\n",
	     0x800, 0, 0, "more than 65535 elements", -1},
	    {"doubling up to the ceiling", doubling, 0x800, 10000000, 0, "more than 65535 elements", 32768},
	    {"a call with 0x7fffffff arguments", call_with("0x7fffffff"), 0x800, 0, 0,
	     "function 0801 with 2147483647 arguments", -1},
	};
	for (const Case& c : cases) {
		fresh();
		load(c.functions);
		// The budget must be set for each machine. With 0 a run is not stopped at once: the small
		// function at the end of each case completes with it.
		m().set_instruction_budget(c.budget);
		Captured_stream err(std::cerr);
		EXPECT_EQ(m().run_function(c.run, nullptr, 1), c.result) << c.what;
		const std::string text = err.text();
		if (c.message[0] == '\0') {
			EXPECT_EQ(text, "") << c.what;
		} else {
			// The text is cut to 300 characters in the failure message, because a machine that
			// writes a line per value would flood the output.
			EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << c.what << ": " << text.substr(0, 300);
			EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text.substr(0, 300);
		}
		if (c.most_elements >= 0) {
			const Usecode_function* f = m().find_function(0x800);
			ASSERT_TRUE(f != nullptr && !f->statics.empty()) << c.what;
			EXPECT_LE(f->statics[0].count(), c.most_elements) << c.what;
			// A finished run must have reached exactly the stated size. A stopped one may be
			// smaller, but must have kept at least one element.
			EXPECT_GE(f->statics[0].count(), c.result == 1 ? c.most_elements : 1) << c.what;
		}
		EXPECT_FALSE(m().has_active_frames()) << c.what;
		EXPECT_EQ(m().stack_depth(), 0U) << c.what;
		// A refused call leaves the next run alone.
		load("function 0x7ff\n code\n pushi 3\n pop static 0\n ret\nend\n");
		m().set_instruction_budget(0);
		// 0x7ff is an object function without arguments, which draws a message of its own. It does
		// not disturb the checks above, since text was copied before this run.
		EXPECT_EQ(m().run_function(0x7ff, nullptr, 1), 1) << c.what;
	}
}

TEST_F(Interp, RunsNestedOverAndOverEndWithinASmallStack) {
	// The subtitles of a speech line are usecode, here usecode that starts
	// the speech again: every turn is one more run inside the last. A thread
	// of 1 MB stack runs it, in a child, so that an overflow ends the child
	// alone.
	fresh();
	load("function 0x614\n args 1\n code\n pushi 1\n callis 0x74 1\n pop static 0\n ret\nend\n");
	const test_support::Child_result r = test_support::run_in_child([&] {
		// Carries the machine into the thread and the results out, because a pthread body has a
		// single pointer as its argument. The -2 stays if the run did not take place.
		struct Run {
			Test_machine* machine = nullptr;
			int result = -2;
			std::string text;
		};
		Run run;
		run.machine = &m();
		pthread_attr_t attr;
		pthread_attr_init(&attr);
		pthread_attr_setstacksize(&attr, size_t{1} << 20);
		pthread_t thread;
		// The lambda captures nothing, so it can be passed as the plain function pointer that
		// pthread_create expects.
		const auto body = [](void* arg) -> void* {
			auto* run = static_cast<Run*>(arg);
			Captured_stream err(std::cerr);
			run->result = run->machine->run_function(0x614, nullptr, 1);
			run->text = err.text();
			return nullptr;
		};
		if (pthread_create(&thread, &attr, body, &run) != 0) {
			return 98;
		}
		// The join comes before run is read: the thread writes into this local, which must also
		// outlive it.
		pthread_join(thread, nullptr);
		// The error text goes to standard output because the parent looks for it in r.out.
		std::cout << run.text;
		// Adding 10 turns a result of -1 or -2 into a valid exit code: a completed run gives 11.
		// 97 stands for frames or values left behind and 98 for a thread that could not be
		// started.
		return run.machine->has_active_frames() || run.machine->stack_depth() != 0 ? 97 : run.result + 10;
	});
	// The innermost run is refused, but the outermost still comes to its end with 1. One line in
	// all means that the runs around the refused one add no messages of their own.
	EXPECT_EQ(r.exit_code, 11);
	EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out.substr(0, 300);
	EXPECT_NE(r.out.find("Usecode runs nest more than"), std::string::npos) << r.out.substr(0, 300);
}

TEST_F(Interp, ABodyTooShortForItsHeaderIsNotCalled) {
	// The record is function 0x800 with a body of three bytes: a data length of 5 with a single
	// byte after it, so there is no room for the counts.
	const test_support::Bytes bytes = assemble_usecode("raw 00 08 03 00 05 00 00\n");
	IBufferDataView in(bytes.data(), bytes.size());
	m().read_usecode_stream(in, false, "short");
	ASSERT_NE(m().find_function(0x800), nullptr);
	Captured_stream err(std::cerr);
	// The function is in the table and still gives -1, as a missing one does; the message tells
	// the two apart.
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), -1);
	EXPECT_NE(err.text().find("is not called"), std::string::npos);
}

TEST_F(Interp, ADataTextWithoutItsZeroEndsAtTheDataEnd) {
	const test_support::Bytes bytes = assemble_usecode(R"(
function 0x800
  data "ab"
  code
    pushs 0
    pop static 0
    ret
end
)");
	// The data segment's 0 byte becomes a 'c'.
	test_support::Bytes cut = bytes;
	// Four header bytes and two of data length come first, so a and b are bytes 6 and 7 and the
	// terminator is byte 8.
	cut[8] = 'c';
	IBufferDataView in(cut.data(), cut.size());
	m().read_usecode_stream(in, false, "cut");
	EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
	// The text must stop at the end of the data segment. Looking further for a zero would read the
	// counts and the code as text.
	EXPECT_EQ(result(), "\"abc\"");
}

TEST_F(Interp, ObjectFunctionsTakeNoArgumentFromTheStack) {
	load(R"(
function 0x401
  args 1
  code
    push 0
    pop static 0
    push itemref
    pop static 1
    ret
end
function 0x402
  code
    ret
end
)");
	EXPECT_EQ(m().run_function(0x401, nullptr, 1), 1);
	// Nothing was pushed for the argument: it stands for the item, and with a null item it reads
	// as 0.
	EXPECT_EQ(static_text(0x401, 0), "0000");
	Captured_stream err(std::cerr);
	// With no arguments declared, leaving out the item makes the count -1. The machine reports
	// that and runs the function all the same.
	EXPECT_EQ(m().run_function(0x402, nullptr, 1), 1);
	EXPECT_EQ(err.text(),
	          "Called usecode function 0402 with negative number of arguments.\nThe mod/game was likely compiled with "
	          "an outdated version of Tessik\n");
}

TEST_F(Interp, FunctionsCalledWithArgumentsAndMethodFrames) {
	load(R"(
function 0x800
  args 2
  code
    push 0
    push 1
    arrc 2
    pop static 0
    ret
end
)");
	std::vector<Uc_value> args{Uc_value(3), Uc_value("x")};
	EXPECT_EQ(m().call_function_with_args(0x800, args, nullptr), 1);
	// The arguments become locals in the vector's order, 3 and then "x". arrc takes the top first,
	// which turns them round in the result.
	EXPECT_EQ(result(), "[ \"x\", 0003 ]");
	Uc_value inst(0);
	inst.make_class_object(nullptr, 1);
	// A copy shares the instance, so other can show what happens to it through inst.
	Uc_value other = inst;
	std::vector<Uc_value> only{inst};
	EXPECT_EQ(m().call_function_with_args(-1, only, nullptr), -1);
	// A call that cannot be made still deletes the instance passed as its argument, and the copy
	// sees an instance without slots.
	EXPECT_EQ(other.get_slot_count(), 0);
	EXPECT_TRUE(m().call_method(other, 0x800, nullptr));
	// call_method sets up the frame but does not run it, so the function counts as active here,
	// with event 0.
	EXPECT_TRUE(m().has_active_frames());
	EXPECT_TRUE(m().event_running_for(nullptr, 0));
	EXPECT_FALSE(m().event_running_for(nullptr, 1));
}

TEST_F(Interp, IntrinsicsSeeTheirArgumentsTopFirst) {
	load(R"(
function 0x800
  data hi "Hi"
  code
    pushi 5
    pushs @hi
    calli 0x34 2
    pushi 5
    callis 0x5e 1
    pop static 0
    callis 0x300 0
    pop static 1
    ret
end
)");
	const std::string out = test_support::printed_by([&] { EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1); });
	// The text was pushed last and is printed first: the intrinsic receives the top of the stack
	// as its first argument.
	EXPECT_EQ(out, "Hi5\n");
	// The 5 is a lone value, and its array size is 1. The callis form leaves the intrinsic's
	// result for the pop.
	EXPECT_EQ(static_text(0x800, 0), "0001");
	// An intrinsic number that the machine does not have must still leave a value, here 0, or the
	// pop would underflow.
	EXPECT_EQ(static_text(0x800, 1), "0000");
}

TEST_F(Interp, TheTableFollowsTheGame) {
	struct Case {
		Orvan_Game game;
		bool beta;
		int slot;
		const char* name;
	};
	// The same slot names different intrinsics by game, and the beta flag selects a table of its
	// own. A slot without an intrinsic reads "UNKNOWN", while one past the table gives a null
	// pointer.
	const Case cases[] = {
	    {BLACK_GATE, false, 0x11, "get_item_shape"}, {SERPENT_ISLE, false, 0x11, "select_from_menu"},
	    {SERPENT_ISLE, true, 0x43, "is_dead"},       {SERPENT_ISLE, true, 0x73, "mark_virtue_stone"},
	    {SERPENT_ISLE, true, 0x94, "sib_path_run_usecode"}, {SERPENT_ISLE, true, 0xff, "UNKNOWN"},
	    {BLACK_GATE, false, 0x4e, "UNKNOWN"},        {DEV_GAME, false, 0xaa, "printf"},
	    {SERPENT_ISLE, false, 0xc7, "printf"},       {BLACK_GATE, false, 0x256, nullptr},
	};
	// The fixture restores game_type alone, so the beta flag has to be put back here. The checks
	// in the loop do not leave the test early, so the restore is reached.
	const bool saved_beta = game_is_beta;
	for (const Case& c : cases) {
		game_type = c.game;
		game_is_beta = c.beta;
		const char* name = intrinsic_name(c.slot);
		EXPECT_STREQ(name, c.name) << c.slot;
	}
	game_is_beta = saved_beta;
}

TEST_F(Interp, GeneralIntrinsics) {
	struct Case {
		const char* what;
		Uc_value (Usecode_internal::*handler)(Uc_value*, int);
		std::vector<Uc_value> args;
		int draw;
		const char* expect;
	};
	// A draw of -1 means that the handler must not draw at all. Random -3 with draw 5 gives 5 mod
	// 3 plus 1, which is 3. Die 6 1 puts its ends in order, so draw 5 gives 6. A text as a bound
	// counts as 0: draw 7 over 0 to 4 gives 2. The widest range starts at INT32_MIN + 1, and draw
	// 3 makes its low 16 bits 0004.
	const Case cases[] = {
	    {"random 1", &Usecode_internal::get_random, {Uc_value(1)}, 500, "0001"},
	    {"random 0", &Usecode_internal::get_random, {Uc_value(0)}, -1, "0000"},
	    {"random -3", &Usecode_internal::get_random, {Uc_value(-3)}, 5, "0003"},
	    {"random text", &Usecode_internal::get_random, {Uc_value("6")}, -1, "0000"},
	    {"die 6 1", &Usecode_internal::die_roll, {Uc_value(6), Uc_value(1)}, 5, "0006"},
	    {"die text 4", &Usecode_internal::die_roll, {Uc_value("x"), Uc_value(4)}, 7, "0002"},
	    {"die wide", &Usecode_internal::die_roll, {Uc_value(INT32_MIN + 1), Uc_value(INT32_MAX)}, 3,
	     "0004"},
	    {"size int", &Usecode_internal::get_array_size, {Uc_value(7)}, -1, "0001"},
	    {"size empty", &Usecode_internal::get_array_size, {Uc_value::make_array({})}, -1, "0000"},
	    {"size 3", &Usecode_internal::get_array_size, {Uc_value::make_ints({1, 2, 3})}, -1, "0003"},
	    {"article apple", &Usecode_internal::a_or_an, {Uc_value("apple")}, -1, "\"an\""},
	    {"article Yew", &Usecode_internal::a_or_an, {Uc_value("Yew")}, -1, "\"an\""},
	    {"article sword", &Usecode_internal::a_or_an, {Uc_value("sword")}, -1, "\"a\""},
	    {"article empty", &Usecode_internal::a_or_an, {Uc_value("")}, -1, "\"an\""},
	    {"article int", &Usecode_internal::a_or_an, {Uc_value(5)}, -1, "\"an\""},
	};
	for (const Case& c : cases) {
		Random::Forced_draws draws;
		if (c.draw >= 0) {
			draws.push(c.draw);
		}
		// Handlers receive an argument array of fixed size and a count; the places past the count
		// stay unset.
		Uc_value parms[13];
		for (size_t i = 0; i < c.args.size(); i++) {
			parms[i] = c.args[i];
		}
		const Uc_value r = (m().*c.handler)(parms, static_cast<int>(c.args.size()));
		std::ostringstream out;
		r.print(out);
		EXPECT_EQ(out.str(), c.expect) << c.what;
		// A forced draw left over would mean that the handler answered without using it.
		EXPECT_EQ(draws.left(), 0U) << c.what;
	}
}

TEST_F(Interp, PrintfExpandsOnlyItsMarkers) {
	struct Case {
		Uc_value v;
		const char* expect;
	};
	// An array's first element is the format. Just %s is replaced, and %d and %n stay as they are;
	// a marker without a value becomes 0. A value that is no array is printed as it is, with
	// quotes or as hex.
	const Case cases[] = {
	    {Uc_value::make_array({Uc_value("%s is %s years"), Uc_value("Iolo"), Uc_value(30)}), "\n\"Iolo\" is 30 years"},
	    {Uc_value::make_array({Uc_value("%s and %s %d%n"), Uc_value(4)}), "\n4 and 0 %d%n"},
	    {Uc_value("plain"), "\n\"plain\""},
	    {Uc_value(26), "\n001a"},
	};
	for (const Case& c : cases) {
		Uc_value parms[13];
		parms[0] = c.v;
		Uc_value r;
		const std::string out = test_support::printed_by([&] { r = m().printf(parms, 1); });
		EXPECT_EQ(out, c.expect);
		EXPECT_EQ(r.get_type(), Uc_value::string_type);
	}
	Uc_value parms[13];
	parms[0] = Uc_value("v");
	parms[1] = Uc_value::make_array({Uc_value(3), Uc_value("w"), Uc_value::make_ints({9})});
	const std::string out = test_support::printed_by([&] { m().error_message(parms, 2); });
	// Arguments and the elements of an array are written one after the other without gaps, but an
	// array inside an array adds nothing: the 9 is missing.
	EXPECT_EQ(out, "v3w\n");
}

TEST_F(Interp, PositionsFromValues) {
	struct Case {
		Uc_value v;
		Tile_pos expect;
	};
	// With four elements the first is passed over and the next three are x, y and z; three are
	// used directly. A text that is no number counts as 0, and two elements are too few and give
	// -1 for all three.
	const Case cases[] = {
	    {Uc_value::make_ints({5, 10, 20, 0}), Tile_pos(10, 20, 0)},
	    {Uc_value::make_ints({10, 20, 0}), Tile_pos(10, 20, 0)},
	    {Uc_value::make_array({Uc_value(1), Uc_value("x"), Uc_value(3)}), Tile_pos(1, 0, 3)},
	    {Uc_value::make_ints({10, 20}), Tile_pos(-1, -1, -1)},
	};
	for (const Case& c : cases) {
		const Tile_pos p = m().value_to_position(c.v);
		EXPECT_EQ(p.x, c.expect.x);
		EXPECT_EQ(p.y, c.expect.y);
		EXPECT_EQ(p.z, c.expect.z);
	}
	// Numbers that stand for no object must give null and must not be taken for an address.
	EXPECT_EQ(m().value_to_object(Uc_value(INT32_MIN)), nullptr);
	EXPECT_EQ(m().value_to_object(Uc_value(-3)), nullptr);
	EXPECT_EQ(m().value_to_object(Uc_value(617)), nullptr);
}

TEST(UsecodeOpcodes, LengthsFollowTheTable) {
	for (const auto& op : test_support::usecode_opcodes()) {
		int length = 1;
		for (const char* o = op.operands; *o != 0; o++) {
			// One byte for the opcode, then the operands by their letters: b is one byte, d and J
			// are four, and the others are two.
			length += *o == 'b' ? 1 : (*o == 'd' || *o == 'J') ? 4 : 2;
		}
		EXPECT_EQ(instruction_length(op.opcode), length) << op.mnemonic;
		ASSERT_NE(instruction_mnemonic(op.opcode), nullptr) << op.mnemonic;
	}
	EXPECT_EQ(instruction_length(0xd3), 1);
	EXPECT_EQ(instruction_length(0xe1), 5);
	// 0xe2 has no instruction, and length 0 says so. A caller that steps through code by this
	// length must check for it, or it would stay in place.
	EXPECT_EQ(instruction_length(0xe2), 0);
	EXPECT_STREQ(instruction_mnemonic(0x48), "push\teventid");
}

} // namespace

// A class of many members made on a stack that holds none: one underflow
// line for what is missing, and a budget step per member, so that a loop of
// such objects ends with its budget instead of filling the memory.
TEST_F(Interp, AClassOfManyMembersCostsItsMembersAndOneUnderflowLine) {
	// 0x800 makes the object once, to count the error lines; 0x801 makes it in an endless loop, to
	// see the budget end it.
	load(R"(
symbols
  class Big 0
    vars 5000
  endclass
end
function 0x800
  code
    clscreate 0
    pop static 0
    push static 1
    pushi 1
    add
    pop static 1
    ret
end
function 0x801
  code
  again:
    clscreate 0
    pop static 0
    push static 1
    pushi 1
    add
    pop static 1
    jmp again
end
)");
	{
		Captured_stream err(std::cerr);
		EXPECT_EQ(m().run_function(0x800, nullptr, 1), 1);
		EXPECT_EQ(err.text(), "Stack underflow on function 0800 at IP 0000\n");
	}
	m().set_instruction_budget(60000);
	Captured_stream err(std::cerr);
	m().run_function(0x801, nullptr, 1);
	EXPECT_NE(err.text().find("budget of 60000 instructions is spent"), std::string::npos) << err.text().substr(0, 400);
	// Twelve objects of 5,000 members fill the budget, not 10,000 of them.
	EXPECT_LE(std::stoi(static_text(0x800, 1), nullptr, 16), 13) << static_text(0x800, 1);
}

// A function may declare 65,535 variables, each made afresh for every call:
// a call spends a budget step per variable, so that a loop calling it ends
// with its budget instead of running for seconds of work the budget never saw.
TEST_F(Interp, ACallSpendsABudgetStepPerVariableOfItsFrame) {
	load(R"(
function 0x800
  extern 0x801
  code
  again:
    call 0
    push static 0
    pushi 1
    add
    pop static 0
    jmp again
end
function 0x801
  locals 10000
  code
    ret
end
)");
	// Three calls of 10000 variables reach this, although the loop itself takes just a handful of
	// instructions per pass.
	m().set_instruction_budget(30000);
	Captured_stream err(std::cerr);
	m().run_function(0x800, nullptr, 1);
	EXPECT_NE(err.text().find("budget of 30000 instructions is spent"), std::string::npos) << err.text().substr(0, 400);
	// Three frames of 10,000 variables fill the budget, not 4,000 calls.
	EXPECT_LE(std::stoi(static_text(0x800, 0), nullptr, 16), 4) << static_text(0x800, 0);
}
