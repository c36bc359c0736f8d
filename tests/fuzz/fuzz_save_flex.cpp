// Any bytes as a Flex save, and a Flex save built from the bytes (names
// mixing a save's files with hostile ones, nested map archives, lying index
// entries): restoring either writes nothing outside the gamedat directory,
// and a refused save leaves it as it was.
#include "support/save_fixtures.h"
#include "support/save_fuzz.h"

using namespace test_support;

namespace {
Bytes flex_from(Fuzz_reader& in, int depth) {
	std::vector<std::optional<Bytes>> slots;
	while (!in.done() && slots.size() < 32) {
		const uint8_t kind = in.byte();
		if (kind % 8 == 0) {
			slots.emplace_back(std::nullopt);
		} else if (kind % 8 == 1 && depth < 3) {
			slots.emplace_back(flex_save_entry("map01", flex_from(in, depth + 1)));
		} else if (kind % 8 == 2) {
			break;
		} else {
			const std::string name = in.name();
			slots.emplace_back(flex_save_entry(name, in.bytes(in.byte())));
		}
	}
	Bytes flex = flex_with_slots("fuzz", slots);
	// Now and then an index entry that lies.
	if (!slots.empty() && !in.done() && in.byte() % 4 == 0) {
		const size_t slot = in.byte() % slots.size();
		poke_u32_le(flex, flex_index_record(slot) + (in.byte() % 2) * 4,
		            uint32_t{in.byte()} << 24 | uint32_t{in.byte()} << 8 | in.byte());
	}
	return flex;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	Save_fuzz_world& world = Save_fuzz_world::get();
	world.reset_gamedat();
	world.restore_and_check(world.put_save(Bytes(data, data + size)));
	Fuzz_reader in(data, size);
	world.reset_gamedat();
	world.restore_and_check(world.put_save(flex_from(in, 0)));
	return 0;
}
