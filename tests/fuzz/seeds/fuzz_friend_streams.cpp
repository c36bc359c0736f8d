// A host's and a guest's streams that get past admission to every record.
#include "seeds.h"
#include "support/friend_stream_fuzz.h"

namespace {
std::vector<fuzz_seeds::Seed> host_streams() {
	return test_support::friend_stream_seeds(1);
}
std::vector<fuzz_seeds::Seed> guest_streams() {
	return test_support::friend_stream_seeds(2);
}
} // namespace

LNTF_FUZZ_SEEDS(fuzz_friend_host_stream, host_streams);
LNTF_FUZZ_SEEDS(fuzz_friend_guest_stream, guest_streams);
