#ifndef LNTF_TESTS_SUPPORT_LOBBY_WAITS_H
#define LNTF_TESTS_SUPPORT_LOBBY_WAITS_H

#include "shapes/message_table.h"
#include "support/fake_rtc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace test_support {
// Polls until the condition holds or the limit passes; whether it held.
template <class F> bool wait_until(F&& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
	const auto end = std::chrono::steady_clock::now() + limit;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > end) return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

// Friend Mode's failure texts 6465-6480 as "m<number>", with " %1" where
// the text takes an argument, so that a test sees which one was chosen.
inline void set_friend_failure_texts() {
	for (int n = 6465; n <= 6480; ++n) {
		const bool takes_argument = n == 6469 || n == 6472 || n == 6478 || n == 6479;
		Message_table::set_message(static_cast<uint32_t>(n), "m" + std::to_string(n) + (takes_argument ? " %1" : ""));
	}
}
// A lobby test's frame: the failure texts above, and PeerConnections stood in.
class Lobby_test : public ::testing::Test {
protected:
	void SetUp() override { set_friend_failure_texts(); }
	void TearDown() override { Message_table::clear(); }
	Fake_peers peers;
};
} // namespace test_support

#endif
