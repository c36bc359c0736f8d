/*
 * Drives sessions and raw links from a single thread, pass by pass, until a condition holds or
 * time runs out. The record helpers build on pump_until, taking the link's bytes inside its
 * condition.
 */
#include "support/session_links.h"

#include "support/friend_wire.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {
bool host_on_free_port(Friend_session& host, uint32_t session, uint16_t& port) {
	for (int attempt = 0; attempt < 5; attempt++) {
		// Another process may take the port before hosting starts, hence the five tries, each with
		// a new port.
		port = static_cast<uint16_t>(free_tcp_port());
		if (port != 0 && host.start_hosting(port, session, "")) {
			return true;
		}
	}
	return false;
}

namespace {
void one_pass(std::initializer_list<Friend_session*> sessions, std::initializer_list<Raw_link*> links) {
	for (Raw_link* l : links) {
		l->pump();
	}
	for (Friend_session* s : sessions) {
		s->poll();
	}
}
} // namespace

bool pump_until(const std::function<bool()>& done, std::initializer_list<Friend_session*> sessions,
                std::initializer_list<Raw_link*> links) {
	// Real time, not a test's hand-stepped clock, which would stand still here and never end the
	// loop.
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	for (;;) {
		one_pass(sessions, links);
		if (done()) {
			return true;
		}
		if (std::chrono::steady_clock::now() > end) {
			return false;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

void pump_passes(int passes, std::initializer_list<Friend_session*> sessions, std::initializer_list<Raw_link*> links) {
	for (int i = 0; i < passes; i++) {
		one_pass(sessions, links);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

namespace {
bool one_of(int type, std::initializer_list<int> types) {
	return std::find(types.begin(), types.end(), type) != types.end();
}
} // namespace

std::vector<Wire_record> records_until(Raw_link& link, std::initializer_list<int> types,
                                       std::initializer_list<Friend_session*> sessions) {
	// One reader serves all passes, so a record may arrive in pieces.
	Wire_reader reader;
	std::vector<Wire_record> got;
	pump_until(
	    [&] {
		    const std::vector<uint8_t> bytes = link.take_arrived();
		    reader.feed(bytes.data(), bytes.size());
		    bool seen = false;
		    // The loop goes on after a match, because the bytes have already left the link and
		    // later records would be lost.
		    for (Wire_record& r : reader.take()) {
			    seen = seen || one_of(r.type, types);
			    got.push_back(std::move(r));
		    }
		    return seen;
	    },
	    sessions, {&link});
	return got;
}
} // namespace test_support

namespace test_support {
// Records other than the returned one are dropped, so a later call can't find them; use
// records_until when several matter.
Wire_record first_of(Raw_link& link, std::initializer_list<int> types, std::initializer_list<Friend_session*> sessions) {
	for (const Wire_record& r : records_until(link, types, sessions)) {
		if (one_of(r.type, types)) {
			return r;
		}
	}
	Wire_record none;
	none.type = -1;
	return none;
}
} // namespace test_support
