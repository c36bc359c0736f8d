#ifndef LNTF_FRIEND_RTC_CONNECTION_H
#define LNTF_FRIEND_RTC_CONNECTION_H

#include "friend/friend_connection.h"
#include "friend/lobby_websocket.h"
#include "friend/rtc_peer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// What GStreamer's threads learn about one data channel, for the main
// thread to poll. Handlers hold it weakly and touch it only under the mutex.
struct Channel_state {
	std::mutex mutex;
	std::deque<uint8_t> received;
	bool open = false;   // never cleared
	bool closed = false; // never cleared
	std::string failure;
	std::shared_ptr<Lobby_websocket> lobby; // a guest's, until the channel opens
	std::shared_ptr<Rtc_peer> peer;
	std::shared_ptr<Rtc_channel> channel;

	// Sets failure when the channel never opened and none is set yet; closes.
	void fail(const std::string& text);
};

// Most bytes a peer may leave waiting before the link is cut.
constexpr size_t rtc_received_cap = 67108864;
// A message holds at most 64 KiB on webrtcbin; one send is a quarter of that.
constexpr int32_t rtc_send_piece = 16384;
// Above this many bytes not yet on the wire, send takes nothing.
constexpr size_t rtc_buffered_limit = 1048576;

// Installs the channel's open, closed, error and message handlers.
void watch_channel(const std::shared_ptr<Rtc_channel>& channel, const std::weak_ptr<Channel_state>& state);
// The PeerConnection configuration for the lobby's ICE list.
Rtc_configuration build_rtc_configuration(const nlohmann::json& ice);

// A Friend_connection over a data channel.
class Rtc_connection final : public Friend_connection {
public:
	Rtc_connection(std::shared_ptr<Channel_state> state, std::chrono::steady_clock::time_point open_deadline);
	~Rtc_connection() override;
	int32_t send(const void* data, int32_t length) override;
	int32_t receive(void* buffer, int32_t maximum) override;
	void close() override;
	std::string failure_text() const override;

private:
	std::shared_ptr<Channel_state> state;
	std::chrono::steady_clock::time_point open_deadline;
};

// The links' steady clock; tests move it on instead of waiting.
std::chrono::steady_clock::time_point rtc_now();
void rtc_clock_skip(std::chrono::milliseconds ahead);

// The failure text of engine message n, with its argument when it takes one.
std::string friend_failure_text(int n, const std::string& argument = {});

#endif
