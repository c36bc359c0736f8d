// Any bytes as a message from the lobby: the first byte says whether it came
// as a binary frame and to which role; the rest is the message. Every kind's
// reading, the error text and the ICE configuration must hold their bounds,
// and a message that throws does so only as the handler expects (caught and
// logged there).
#include "friend/lobby_guest.h"
#include "friend/lobby_protocol.h"
#include "friend/lobby_room.h"
#include "friend/public_address.h"
#include "support/fake_rtc.h"

#include <cstdlib>
#include <string>

namespace {
void check(bool ok) {
	if (!ok) {
		__builtin_trap();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size == 0) {
		return 0;
	}
	// No GStreamer under the fuzzer: stood-in PeerConnections, kept by nobody.
	static const bool installed = [] {
		set_rtc_peer_maker([](const Rtc_configuration& c) { return std::make_shared<test_support::Fake_peer>(c); });
		return true;
	}();
	(void)installed;
	const uint8_t flags = data[0];
	Lobby_frame frame;
	frame.binary = (flags & 1) != 0;
	frame.data.assign(reinterpret_cast<const char*>(data + 1), size - 1);
	const nlohmann::json message = parse_lobby_message(frame);
	check(!frame.binary || message.is_null());

	const std::string text = lobby_error_text(message, "fallback");
	check(text == "fallback" || (text.size() <= 80 && !text.empty()));
	for (const char c : text) {
		check(c >= 32 && c <= 126);
	}
	const nlohmann::json ice = message.is_object() && message.contains("ice") ? message["ice"] : message;
	const Rtc_configuration config = build_rtc_configuration(ice);
	check(!config.ice_servers.empty());

	try {
		if (flags & 2) {
			auto state = std::make_shared<Channel_state>();
			take_guest(state, {}, message);
		} else {
			auto state = std::make_shared<Host_state>();
			Rtc_host::take(state, {}, message);
			check(state->guests.size() <= room_guest_limit);
			check(state->code.empty() || is_lobby_code(state->code));
		}
	} catch (const nlohmann::json::exception&) {
		// A field of the wrong type: the socket's handler logs it and goes on.
	}
	return 0;
}
