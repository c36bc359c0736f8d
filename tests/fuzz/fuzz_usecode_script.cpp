// Any bytes as a timed script's saved body: restored on an object of a
// small world and, when it reads, run to its end a bounded number of times.
// Nothing may read past the code, and a script that never ends still
// returns from each run.
#include "files/data_source.h"
#include "support/world_shapes.h"
#include "usecode/usecode_script.h"

#include <iostream>

using namespace test_support;

namespace {
// Each run ends after a bounded number of opcodes; a few runs cover the
// restarts and repeats that come back round.
constexpr int most_runs = 8;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// Torn down at exit like the other targets' worlds, so that its
	// temporary folder goes with it.
	static World world;
	std::streambuf* out = std::cout.rdbuf(nullptr);
	std::streambuf* err = std::cerr.rdbuf(nullptr);
	auto stone = world.place(world_shape::stone, 20, 20);
	IBufferDataView in(data, size);
	if (Usecode_script* script = Usecode_script::restore(stone.get(), in)) {
		for (int k = 0; k < most_runs && script->get_position() < script->get_count(); k++) {
			script->run_steps(true);
		}
		if (script->get_position() > script->get_count()) {
			__builtin_trap();
		}
		delete script;
	}
	if (stone->get_chunk() != nullptr) {
		stone->remove_self();
	}
	Usecode_script::clear_all();
	std::cout.rdbuf(out);
	std::cerr.rdbuf(err);
	return 0;
}
