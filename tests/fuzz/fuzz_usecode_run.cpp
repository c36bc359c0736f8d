// Any bytes as a usecode file whose functions then run, on a small world,
// under each game's intrinsic table: the first byte picks the table, the
// rest is the stream. The player answers every wait with the first answer,
// and a run stops after a budget of instructions, so that endless loops end.
// No run may take longer than its budget allows (element copies and the
// like count as instructions), nor nest runs deeper than the machine's
// bound, whatever the code does.
#include "files/data_source.h"
#include "files/exceptions.h"
#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "usecode/ucinternal.h"

#include <chrono>
#include <iostream>

namespace {
class Answering_machine : public Usecode_internal {
public:
	Answering_machine() : Usecode_internal(Empty_table{}) {}

protected:
	int wait_for_answer() override { return 0; }
};

constexpr uint64_t budget = 20000;
constexpr int most_runs = 64;
// A budget step is far below a microsecond, a copied element too: a run
// of 20,000 that takes seconds does work the budget does not see. (Ten
// seconds lies far above what the sanitizers' builds on a loaded machine
// take, and below the fuzzer's own timeout, so that such a run is named.)
constexpr auto longest_run = std::chrono::seconds(10);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::Synthetic_world& world = test_support::fuzz_world();
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	std::streambuf* out = std::cout.rdbuf(nullptr);
	const Orvan_Game saved_type = game_type;
	const bool saved_beta = game_is_beta;
	game_type = data[0] % 3 == 0 ? BLACK_GATE : SERPENT_ISLE;
	game_is_beta = data[0] % 3 == 2;
	{
		Answering_machine machine;
		machine.set_instruction_budget(budget);
		IBufferDataView in(data + 1, size - 1);
		try {
			machine.read_usecode_stream(in, false, "fuzz usecode");
		} catch (const file_read_exception&) {
		}
		Game_object* avatar = world.window().get_main_actor();
		int runs = 0;
		const int slots = machine.function_slot_count();
		for (int id = 0; id < slots && runs < most_runs; id++) {
			if (!machine.function_exists(id)) {
				continue;
			}
			runs++;
			const auto start = std::chrono::steady_clock::now();
			const int result = machine.run_function(id, runs % 2 == 0 ? avatar : nullptr, 1);
			if (result < -1 || result > 1 || machine.has_active_frames() || machine.stack_depth() != 0) {
				__builtin_trap();
			}
			if (machine.deepest_nesting() > Usecode_internal::most_nested_runs ||
			    std::chrono::steady_clock::now() - start > longest_run) {
				__builtin_trap();
			}
		}
	}
	// What the runs left behind (timed scripts, bodies) goes, so that the
	// memory a run may take is measured afresh for every input.
	test_support::fuzz_reset_world();
	game_type = saved_type;
	game_is_beta = saved_beta;
	std::cerr.rdbuf(err);
	std::cout.rdbuf(out);
	return 0;
}
