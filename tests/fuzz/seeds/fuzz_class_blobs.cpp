// The class blobs of both ways, whole and cut short.
#include "seeds.h"
#include "support/class_blob_fixtures.h"

namespace {
namespace ts = test_support;
// Every seed is one kind byte, 31 to 35, followed by the blob that the matching fixture writer
// builds for it.
std::vector<fuzz_seeds::Seed> blobs() {
	// In the refusal blob the literal is split after \x02 because a hex escape would otherwise
	// take the digits of 1618 as its own.
	return {fuzz_seeds::with_head({31}, ts::skill_request_blob(21, 1, 300, false)),
	        fuzz_seeds::with_head({31}, ts::skill_request_blob(12, 0, 3, true)),
	        fuzz_seeds::with_head({32}, ts::class_state_blob(7, 1, {{12, 30}, {11, 0}})),
	        fuzz_seeds::with_head({32}, ts::class_state_blob(3, 0xffff, {{12, 4}}, 200)),
	        fuzz_seeds::with_head({33}, ts::skill_used_blob(1, 12)),
	        fuzz_seeds::with_head({34}, ts::refusal_blob(6021, {"\x02" "1618", "12"})),
	        fuzz_seeds::with_head({35}, ts::actor_marks_blob({{0, 1, 3}, {1, 300, 4}}, 9))};
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_class_blobs, blobs);
