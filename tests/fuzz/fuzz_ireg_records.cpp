// Any bytes as IREG data: read into a map (or, by the first byte, into a
// container's contents or after an NPC record), then every object made must
// write the record its size announces.
#include "files/data_source.h"
#include "objs/container_game_object.h"
#include "support/synthetic_world.h"
#include "support/world_fuzz.h"
#include "world/world_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size < 1) {
		return 0;
	}
	test_support::Synthetic_world& sw = test_support::fuzz_world();
	World_map& map = sw.map(1);
	const int mode = data[0] % 3;
	IBufferDataView source(data + 1, size - 1);
	auto bag = Game_object::create<Container_game_object>(test_support::world_shape::bag, 0, 0, 0, 0);
	switch (mode) {
	case 0:
		map.parse_ireg_records(source, 16, 32, nullptr, 1ul << 11);
		break;
	case 1:
		map.parse_ireg_records(source, 176, 176, bag.get(), 1ul << 11);
		map.apply_special_records(source, bag.get());
		break;
	default:
		map.apply_special_records(source, bag.get());
		map.parse_ireg_records(source, 0, 0, nullptr, 0);
		break;
	}
	test_support::fuzz_check_sizes(map);
	test_support::fuzz_check_size(bag.get());
	test_support::fuzz_reset_world();
	return 0;
}
