#ifndef LNTF_TESTS_SUPPORT_SESSION_LINKS_H
#define LNTF_TESTS_SUPPORT_SESSION_LINKS_H

#include "files/ticks.h"
#include "friend/friend_session.h"
#include "support/friend_wire.h"
#include "support/hostile_peer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {
// A session hosting on a free port of 127.0.0.1 with no lobby.
bool host_on_free_port(Friend_session& host, uint32_t session, uint16_t& port);

// Polls the sessions and pumps the raw links, with a pause of a
// millisecond between passes, until done answers true or about two
// seconds of real time passed; answers done's last answer.
bool pump_until(const std::function<bool()>& done, std::initializer_list<Friend_session*> sessions,
                std::initializer_list<Raw_link*> links = {});
// A few passes of the same, for what is to be seen not to happen.
void pump_passes(int passes, std::initializer_list<Friend_session*> sessions,
                 std::initializer_list<Raw_link*> links = {});

// Collects what arrives on the link until a record of one of the types
// came or the time ran out; answers all records that came.
std::vector<Wire_record> records_until(Raw_link& link, std::initializer_list<int> types,
                                       std::initializer_list<Friend_session*> sessions);
// The first record of those types that came, or one of type -1.
Wire_record first_of(Raw_link& link, std::initializer_list<int> types, std::initializer_list<Friend_session*> sessions);

// A host named "Iolo" on a free port of 127.0.0.1, its clock stepped by
// hand from 1000 ms; reset when the case ends.
class Hosting_test : public testing::Test {
protected:
	explicit Hosting_test(uint32_t session) : session_(session) {}
	void SetUp() override {
		host.own_name = "Iolo";
		ASSERT_TRUE(host_on_free_port(host, session_, port));
	}
	void TearDown() override { host.reset(); }
	Ticks::Manual_clock clock{1000};
	Friend_session host;
	uint16_t port = 0;

private:
	uint32_t session_;
};
} // namespace test_support

#endif
