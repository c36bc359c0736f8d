/*
 * Turns the callbacks of a WebRTC data channel, which arrive on other threads, into a byte stream
 * that the owner polls. The handlers from watch_channel write into a shared Channel_state under
 * its mutex, and Rtc_connection's send and receive read that state, so errors and closes show up
 * as return values. Calls into the channel, peer and lobby socket are made after the mutex is
 * released, since their handlers may want it. A separate part turns the lobby's JSON list into the
 * ICE servers a peer is built with.
 */
#include "friend/rtc_connection.h"

#include "friend/format_message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {
constexpr int rtc_closed_before_open_text = 6468;
constexpr int rtc_channel_error_text = 6469;
constexpr int rtc_open_late_text = 6471;
// Asked only when the lobby names no STUN server of its own.
constexpr const char* rtc_default_stun_server = "stun:stun.cloudflare.com:3478";

void rtc_log_line(FILE* stream, const std::string& line) {
	std::fprintf(stream, "Friend Mode: %s\n", line.c_str());
	std::fflush(stream);
}

// The checks a server URL must pass before webrtcbin is given it: a known
// scheme, then a host, an optional port and an optional query.
void rtc_check_ice_url(const std::string& url) {
	static const char* const schemes[] = {"stun:", "stuns:", "turn:", "turns:"};
	size_t start = std::string::npos;
	// Each scheme ends in its colon, so "stun:" does not match "stuns:host" and at most one entry
	// fits.
	for (const char* scheme : schemes) {
		if (url.rfind(scheme, 0) == 0) {
			start = std::strlen(scheme);
		}
	}
	if (start == std::string::npos) {
		throw std::invalid_argument("unknown scheme");
	}
	// What is left is host and port: "turn:user:pw@host:3478?transport=udp" loses its scheme, then
	// the query, then all up to the last '@', which gives "host:3478".
	std::string rest = url.substr(start);
	if (rest.rfind("//", 0) == 0) rest.erase(0, 2);
	rest = rest.substr(0, rest.find('?'));
	if (const size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
	if (rest.empty() || rest[0] == ':' || rest.find_first_of(" \t\r\n/") != std::string::npos) {
		throw std::invalid_argument("no host");
	}
	const size_t colon = rest.rfind(':');
	// A bracketed IPv6 host has colons of its own, so the port check is left out for it.
	if (colon != std::string::npos && rest.find(']') == std::string::npos) {
		const std::string port = rest.substr(colon + 1);
		// The order matters: std::stoi throws on text that is no number or too large, so length
		// and digits are tested first. "65536" passes both and fails on the range.
		if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
		    std::stoi(port) == 0 || std::stoi(port) > 65535) {
			throw std::invalid_argument("bad port");
		}
	}
}

// A missing field gives an empty string; one that is not a string throws, and
// build_rtc_configuration then skips that URL.
std::string rtc_string_field(const nlohmann::json& object, const char* name) {
	const auto it = object.find(name);
	return it == object.end() ? std::string() : it->get<std::string>();
}
} // namespace

namespace {
std::atomic<int64_t> rtc_clock_ahead_ms{0};
} // namespace

std::chrono::steady_clock::time_point rtc_now() {
	return std::chrono::steady_clock::now() + std::chrono::milliseconds(rtc_clock_ahead_ms.load());
}

// Skips add up: two of 1000 ms put rtc_now 2000 ms ahead, for the whole process.
void rtc_clock_skip(std::chrono::milliseconds ahead) {
	rtc_clock_ahead_ms += ahead.count();
}

std::string friend_failure_text(int n, const std::string& argument) {
	return format_message_arg(message_id(n), argument);
}

// The first failure stays, and a link that had opened closes without a text. The mutex is not
// recursive, so the caller must not hold it.
void Channel_state::fail(const std::string& text) {
	std::lock_guard<std::mutex> lock(mutex);
	if (!open && failure.empty()) {
		failure = text;
	}
	closed = true;
}

// The state owns the channel and the channel keeps these handlers, so a strong pointer in them
// would form a cycle that never frees either.
void watch_channel(const std::shared_ptr<Rtc_channel>& channel, const std::weak_ptr<Channel_state>& weak) {
	channel->on_open([weak] {
		const std::shared_ptr<Channel_state> state = weak.lock();
		if (!state) return;
		std::shared_ptr<Lobby_websocket> lobby;
		std::shared_ptr<Rtc_peer> peer;
		{
			std::lock_guard<std::mutex> lock(state->mutex);
			state->open = true;
			// Taken out under the lock, so that either this handler or Rtc_connection::close gets
			// the socket to close, not both.
			lobby = std::move(state->lobby);
			state->lobby.reset();
			peer = state->peer;
		}
		if (lobby) {
			lobby->close();
		}
		bool relayed = false;
		if (peer && peer->selected_pair_relayed(relayed)) {
			std::printf("Friend Mode: link open %s\n", relayed ? "through the relay" : "directly");
			std::fflush(stdout);
		}
	});
	channel->on_closed([weak] {
		const std::shared_ptr<Channel_state> state = weak.lock();
		if (!state) return;
		std::lock_guard<std::mutex> lock(state->mutex);
		if (!state->open && state->failure.empty()) {
			state->failure = friend_failure_text(rtc_closed_before_open_text);
		}
		state->closed = true;
	});
	channel->on_error([weak](const std::string& error) {
		const std::shared_ptr<Channel_state> state = weak.lock();
		if (!state) return;
		const std::string text = friend_failure_text(rtc_channel_error_text, error);
		std::lock_guard<std::mutex> lock(state->mutex);
		if (!state->open && state->failure.empty()) {
			state->failure = text;
		}
		state->closed = true;
	});
	channel->on_message([weak](const uint8_t* data, size_t length) {
		const std::shared_ptr<Channel_state> state = weak.lock();
		if (!state) return;
		bool too_much = false;
		{
			std::lock_guard<std::mutex> lock(state->mutex);
			// Exactly the cap is still accepted. One byte more drops the whole queue, as a stream
			// with a piece missing is of no use to the reader.
			if (state->received.size() + length > rtc_received_cap) {
				state->received.clear();
				state->received.shrink_to_fit();
				state->closed = true;
				too_much = true;
			} else if (length > 0) {
				state->received.insert(state->received.end(), data, data + length);
			}
		}
		if (too_much) {
			rtc_log_line(stderr, "peer sent too much; closing");
		}
	});
}

// Takes an array of objects whose "urls" is a string or an array of strings, and passes over other
// shapes. One bad URL costs only itself, because the try sits inside the loop.
Rtc_configuration build_rtc_configuration(const nlohmann::json& ice) {
	Rtc_configuration config;
	bool have_stun = false;
	if (ice.is_array()) {
		for (const nlohmann::json& element : ice) {
			if (!element.is_object()) continue;
			const auto urls_it = element.find("urls");
			if (urls_it == element.end()) continue;
			std::vector<std::string> urls;
			if (urls_it->is_string()) {
				urls.push_back(urls_it->get<std::string>());
			} else if (urls_it->is_array()) {
				for (const nlohmann::json& u : *urls_it) {
					if (u.is_string()) urls.push_back(u.get<std::string>());
				}
			} else {
				continue;
			}
			for (const std::string& url : urls) {
				try {
					// The prefix "turn" covers "turns" as well. A TURN entry without a user name
					// matches neither branch and is left out.
					if (url.rfind("turn", 0) == 0 && element.contains("username")) {
						rtc_check_ice_url(url);
						Rtc_ice_server server{url, rtc_string_field(element, "username"), rtc_string_field(element, "credential")};
						config.ice_servers.push_back(std::move(server));
					} else if (url.rfind("stun", 0) == 0) {
						rtc_check_ice_url(url);
						config.ice_servers.push_back(Rtc_ice_server{url, {}, {}});
						have_stun = true;
					}
				} catch (const std::exception& e) {
					// A server's URL may carry its user name and password: the line shows neither.
					rtc_log_line(stderr, "skipped ICE server " + shown_ice_url(url) + " (" + e.what() + ")");
				}
			}
		}
	}
	// The flag is set only after a STUN URL passed its check, so a list with just TURN servers or
	// bad STUN URLs still gets the default.
	if (!have_stun) {
		config.ice_servers.push_back(Rtc_ice_server{rtc_default_stun_server, {}, {}});
	}
	const char* relay = std::getenv("FRIEND_RTC_RELAY_ONLY");
	config.relay_only = relay && relay[0] == '1';
	return config;
}

Rtc_connection::Rtc_connection(std::shared_ptr<Channel_state> state, std::chrono::steady_clock::time_point open_deadline)
    : state(std::move(state)), open_deadline(open_deadline) {}

Rtc_connection::~Rtc_connection() {
	close();
	state.reset();
}

// Returns -1 once the link is closed, 0 when nothing was taken and the caller should try again,
// else the bytes taken, often fewer than asked. With room in the buffer, 40000 bytes go as 16384,
// 16384 and 7232 over three calls.
int32_t Rtc_connection::send(const void* data, int32_t length) {
	std::shared_ptr<Rtc_channel> channel;
	{
		std::lock_guard<std::mutex> lock(state->mutex);
		if (state->closed) return -1;
		if (!state->open) {
			// No timer watches the deadline; it is noticed only when send or receive is called. No
			// earlier failure is overwritten, since whatever sets one also sets closed, which was
			// tested above.
			if (rtc_now() > open_deadline) {
				state->failure = friend_failure_text(rtc_open_late_text);
				state->closed = true;
				return -1;
			}
			return 0;
		}
		if (!state->channel) return 0;
		// This copy keeps the channel alive if close() drops the state's pointer while the send
		// runs unlocked.
		channel = state->channel;
	}
	if (length <= 0) return 0;
	try {
		if (channel->buffered_amount() > rtc_buffered_limit) {
			return 0;
		}
		const size_t largest = channel->max_message_size();
		const size_t n = std::min<size_t>({static_cast<size_t>(length), static_cast<size_t>(rtc_send_piece), largest});
		if (n == 0) return 0;
		channel->send(static_cast<const uint8_t*>(data), n);
		return static_cast<int32_t>(n);
	} catch (const std::exception&) {
		std::lock_guard<std::mutex> lock(state->mutex);
		state->closed = true;
		return -1;
	}
}

// Queued bytes are handed out before a close is reported, so data that came just ahead of the
// peer's close still reaches the reader.
int32_t Rtc_connection::receive(void* buffer, int32_t maximum) {
	std::lock_guard<std::mutex> lock(state->mutex);
	if (!state->received.empty()) {
		if (maximum <= 0) return 0;
		const size_t n = std::min(static_cast<size_t>(maximum), state->received.size());
		std::copy_n(state->received.begin(), n, static_cast<uint8_t*>(buffer));
		state->received.erase(state->received.begin(), state->received.begin() + static_cast<std::ptrdiff_t>(n));
		return static_cast<int32_t>(n);
	}
	if (state->closed) return -1;
	if (!state->open && rtc_now() > open_deadline) {
		state->failure = friend_failure_text(rtc_open_late_text);
		state->closed = true;
		return -1;
	}
	return 0;
}

// The pointers are moved out under the lock, so a second call finds nothing to close. Closing
// happens unlocked because the channel's closed handler takes the same mutex.
void Rtc_connection::close() {
	std::shared_ptr<Rtc_channel> channel;
	std::shared_ptr<Rtc_peer> peer;
	std::shared_ptr<Lobby_websocket> lobby;
	{
		std::lock_guard<std::mutex> lock(state->mutex);
		state->closed = true;
		channel = std::move(state->channel);
		peer = std::move(state->peer);
		lobby = std::move(state->lobby);
		state->channel.reset();
		state->peer.reset();
		state->lobby.reset();
	}
	try {
		if (channel) channel->close();
		if (peer) peer->close();
		if (lobby) lobby->close();
	} catch (const std::exception& e) {
		rtc_log_line(stderr, std::string("closing the connection: ") + e.what());
	}
}

std::string Rtc_connection::failure_text() const {
	std::lock_guard<std::mutex> lock(state->mutex);
	return state->failure;
}
