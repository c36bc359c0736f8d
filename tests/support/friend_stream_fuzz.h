#ifndef LNTF_TESTS_SUPPORT_FRIEND_STREAM_FUZZ_H
#define LNTF_TESTS_SUPPORT_FRIEND_STREAM_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace test_support {
// Feeds the bytes to a session of the role (1 host, 2 guest) as one peer's
// stream over a local socket pair and pumps it until the stream is drained;
// what the session writes back is read and dropped. The peer starts as a
// link just taken (host: not accepted; guest: its hello sent). False when a
// store passed its limit or the session stalled.
bool pump_friend_stream(int role, const uint8_t* data, size_t size);

// Streams that get far: an admission, then one of each record and text the
// role takes, a blob, and a few that end the link.
std::vector<std::vector<uint8_t>> friend_stream_seeds(int role);
} // namespace test_support

#endif
