// The usecode interpreter's speed: an assembled arithmetic loop of about
// 10^7 instructions, beside a plain switch loop over the same bytes and Lua
// 5.4 running the same loop, with the ratios to both; loops over a
// 1,000-element array, arra growth and calls.
#include "files/data_source.h"
#include "support/paired_rate.h"
#include "support/usecode_assembler.h"
#include "usecode/ucinternal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#if LNTF_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {
// Each pass of the arithmetic loop runs this many instructions:
// push, pushi, sub, pop, push, push, add, pop, push, pushi, cmpgt, jne, jmp.
constexpr int64_t pass_instructions = 13;
constexpr int64_t passes = 10000000 / pass_instructions;

const char* program = R"(
function 0x800
  locals 2
  code
    pushi32 PASSES
    pop 0
    pushi 0
    pop 1
  top:
    push 0
    pushi 1
    sub
    pop 0
    push 1
    push 0
    add
    pop 1
    push 0
    pushi 0
    cmpgt
    jne done
    jmp top
  done:
    ret
end
function 0x801
  locals 5
  code
    arrc 0
    pop 4
    pushi 0
    pop 0
  fill:
    push 4
    push 0
    arra
    pop 4
    push 0
    pushi 1
    add
    pop 0
    push 0
    pushi 1000
    cmplt
    jne filled
    jmp fill
  filled:
    pushi 0
    pop 0
    initloop
  each:
    loop 1 2 3 4 over
    push 0
    push 3
    add
    pop 0
    jmp each
  over:
    ret
end
function 0x802
  locals 1
  code
    pushi 1000
    pop 0
  again:
    call32 0x803
    push 0
    pushi 1
    sub
    pop 0
    push 0
    pushi 0
    cmpgt
    jne out
    jmp again
  out:
    ret
end
function 0x803
  code
    ret
end
)";

Usecode_internal& machine() {
	static Usecode_internal m{Usecode_internal::Empty_table{}};
	static bool loaded = false;
	if (!loaded) {
		std::string text = program;
		text.replace(text.find("PASSES"), 6, std::to_string(passes));
		const test_support::Bytes bytes = test_support::assemble_usecode(text);
		IBufferDataView in(bytes.data(), bytes.size());
		m.read_usecode_stream(in, false, "bench usecode");
		loaded = true;
	}
	return m;
}

void BM_usecode_arithmetic_loop(benchmark::State& state) {
	Usecode_internal& m = machine();
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.run_function(0x800, nullptr, 1));
	}
	state.SetItemsProcessed(state.iterations() * passes * pass_instructions);
}
BENCHMARK(BM_usecode_arithmetic_loop)->Unit(benchmark::kMillisecond);

// The same bytes through the least interpreter there is: ints only, one
// switch, no checks. What the machine's values, bounds and messages cost.
int plain_switch_loop(const Usecode_function& f) {
	const uint8_t* b = f.body.get();
	const size_t data = b[0] | b[1] << 8;
	const size_t code = 2 + data + 6 + 2 * static_cast<size_t>(b[2 + data + 4] | b[2 + data + 5] << 8);
	int32_t stack[16];
	int sp = 0;
	int32_t locals[2] = {0, 0};
	size_t pc = code;
	const auto s16 = [b](size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); };
	for (;;) {
		switch (b[pc]) {
		case 0x9f:
			std::memcpy(&stack[sp++], b + pc + 1, 4);
			pc += 5;
			break;
		case 0x1f:
			stack[sp++] = s16(pc + 1);
			pc += 3;
			break;
		case 0x21:
			stack[sp++] = locals[b[pc + 1]];
			pc += 3;
			break;
		case 0x12:
			locals[b[pc + 1]] = stack[--sp];
			pc += 3;
			break;
		case 0x09:
			sp--;
			stack[sp - 1] += stack[sp];
			pc++;
			break;
		case 0x0a:
			sp--;
			stack[sp - 1] -= stack[sp];
			pc++;
			break;
		case 0x16:
			sp--;
			stack[sp - 1] = stack[sp - 1] > stack[sp] ? 1 : 0;
			pc++;
			break;
		case 0x05:
			pc += 3;
			if (stack[--sp] == 0) {
				pc += static_cast<size_t>(s16(pc - 2));
			}
			break;
		case 0x06:
			pc += 3 + static_cast<size_t>(s16(pc + 1));
			break;
		default:
			return locals[1];
		}
	}
}

void BM_plain_switch_loop(benchmark::State& state) {
	const Usecode_function* f = machine().find_function(0x800);
	for (auto _ : state) {
		benchmark::DoNotOptimize(plain_switch_loop(*f));
	}
	state.SetItemsProcessed(state.iterations() * passes * pass_instructions);
}
BENCHMARK(BM_plain_switch_loop)->Unit(benchmark::kMillisecond);

#if LNTF_HAVE_LUA
const std::string& lua_chunk() {
	static const std::string chunk =
	    "local i = " + std::to_string(passes) +
	    " local acc = 0 while true do i = i - 1 acc = acc + i if not (i > 0) then break end end return acc";
	return chunk;
}

void run_lua_loop(lua_State* lua) {
	luaL_loadstring(lua, lua_chunk().c_str());
	lua_call(lua, 0, 1);
	benchmark::DoNotOptimize(lua_tointeger(lua, -1));
	lua_pop(lua, 1);
}

// Lua's loop does the same passes; its items count the usecode
// instructions those passes stand for.
void BM_lua_loop(benchmark::State& state) {
	lua_State* lua = luaL_newstate();
	for (auto _ : state) {
		run_lua_loop(lua);
	}
	lua_close(lua);
	state.SetItemsProcessed(state.iterations() * passes * pass_instructions);
}
BENCHMARK(BM_lua_loop)->Unit(benchmark::kMillisecond);
#endif

// The arithmetic loop against the plain switch loop (x_switch) and Lua
// (x_lua), in turns on this process's processor time: the ratios stand
// however busy the machine is.
void BM_usecode_loop_ratios(benchmark::State& state) {
	Usecode_internal& m = machine();
	const Usecode_function* f = m.find_function(0x800);
	const auto ours = [&m] { benchmark::DoNotOptimize(m.run_function(0x800, nullptr, 1)); };
	const double items = double(passes * pass_instructions);
	Paired_spread against_switch;
	for (auto _ : state) {
		against_switch = paired_cpu_rate(
		    ours, items, [f] { benchmark::DoNotOptimize(plain_switch_loop(*f)); }, items, 15);
	}
	report_spread(state, "x_switch", against_switch);
#if LNTF_HAVE_LUA
	lua_State* lua = luaL_newstate();
	report_spread(state, "x_lua",
	              paired_cpu_rate(
	                  ours, items, [lua] { run_lua_loop(lua); }, items, 15));
	lua_close(lua);
#endif
}
BENCHMARK(BM_usecode_loop_ratios)->Iterations(1)->Unit(benchmark::kMillisecond);

// 1,000 arra steps build the array, then a loop sums it: items are elements.
void BM_usecode_array_growth_and_loop(benchmark::State& state) {
	Usecode_internal& m = machine();
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.run_function(0x801, nullptr, 1));
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_usecode_array_growth_and_loop)->Unit(benchmark::kMicrosecond);

// Items are calls of a function that returns at once.
void BM_usecode_calls(benchmark::State& state) {
	Usecode_internal& m = machine();
	for (auto _ : state) {
		benchmark::DoNotOptimize(m.run_function(0x802, nullptr, 1));
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_usecode_calls)->Unit(benchmark::kMicrosecond);
} // namespace
