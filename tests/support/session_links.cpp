#include "support/session_links.h"

#include "support/friend_wire.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace test_support {
bool host_on_free_port(Friend_session& host, uint32_t session, uint16_t& port) {
	for (int attempt = 0; attempt < 5; attempt++) {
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

std::vector<Raw_record> records_in(const std::vector<uint8_t>& bytes) {
	std::vector<Raw_record> out;
	for (size_t at = 0; at + 20 <= bytes.size(); at += 20) {
		Raw_record r;
		r.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
		               bytes.begin() + static_cast<std::ptrdiff_t>(at + 20));
		auto word = [&](size_t o) {
			return uint32_t{r.bytes[o]} << 24 | uint32_t{r.bytes[o + 1]} << 16 | uint32_t{r.bytes[o + 2]} << 8 |
			       r.bytes[o + 3];
		};
		r.type = r.bytes[6];
		r.flag = r.bytes[7];
		r.word1 = word(8);
		r.word2 = word(12);
		r.word3 = word(16);
		out.push_back(std::move(r));
	}
	return out;
}

namespace {
bool one_of(int type, std::initializer_list<int> types) {
	return std::find(types.begin(), types.end(), type) != types.end();
}
} // namespace

std::vector<Raw_record> records_until(Raw_link& link, std::initializer_list<int> types,
                                       std::initializer_list<Friend_session*> sessions) {
	std::vector<uint8_t> bytes;
	pump_until(
	    [&] {
		    append_bytes(bytes, link.take_arrived());
		    for (const Raw_record& r : records_in(bytes)) {
			    if (one_of(r.type, types)) {
				    return true;
			    }
		    }
		    return false;
	    },
	    sessions, {&link});
	return records_in(bytes);
}
} // namespace test_support

namespace test_support {
Raw_record first_of(Raw_link& link, std::initializer_list<int> types, std::initializer_list<Friend_session*> sessions) {
	for (const Raw_record& r : records_until(link, types, sessions)) {
		if (one_of(r.type, types)) {
			return r;
		}
	}
	Raw_record none;
	none.type = -1;
	return none;
}
} // namespace test_support
