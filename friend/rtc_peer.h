#ifndef LNTF_FRIEND_RTC_PEER_H
#define LNTF_FRIEND_RTC_PEER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The WebRTC objects of a lobby link: a PeerConnection and its data channels,
// carried by GStreamer's webrtcbin, which is loaded at the first use. Every
// handler runs on one of GStreamer's threads.

struct Rtc_ice_server {
	std::string url;      // as the lobby gave it: "stun:host:port", "turn:host:port?transport=udp", "turns:..."
	std::string username; // TURN only
	std::string password; // TURN only
};

struct Rtc_configuration {
	std::vector<Rtc_ice_server> ice_servers;
	bool relay_only = false;
};

enum class Rtc_peer_state { fresh, connecting, connected, disconnected, failed, closed };

class Rtc_channel {
public:
	virtual ~Rtc_channel() = default;
	virtual void on_open(std::function<void()> handler) = 0;
	virtual void on_closed(std::function<void()> handler) = 0;
	virtual void on_error(std::function<void(const std::string&)> handler) = 0;
	virtual void on_message(std::function<void(const uint8_t*, size_t)> handler) = 0;
	virtual bool is_open() const = 0;
	virtual size_t buffered_amount() const = 0;
	virtual size_t max_message_size() const = 0;
	// One binary message; throws std::runtime_error when the channel refuses it.
	virtual void send(const uint8_t* data, size_t length) = 0;
	virtual void close() = 0;
};

class Rtc_peer {
public:
	virtual ~Rtc_peer() = default;
	virtual void on_local_description(std::function<void(const std::string& sdp, const std::string& kind)> handler) = 0;
	virtual void on_local_candidate(std::function<void(const std::string& candidate, const std::string& mid)> handler) = 0;
	virtual void on_state_change(std::function<void(Rtc_peer_state)> handler) = 0;
	virtual void on_data_channel(std::function<void(std::shared_ptr<Rtc_channel>)> handler) = 0;
	// Both throw std::runtime_error on a description or candidate the peer refuses.
	virtual void set_remote_description(const std::string& sdp, const std::string& kind) = 0;
	virtual void add_remote_candidate(const std::string& candidate, const std::string& mid) = 0;
	// A reliable, ordered channel negotiated in band; creating it starts the offer.
	virtual std::shared_ptr<Rtc_channel> create_data_channel(const std::string& label) = 0;
	// False when no pair is selected yet; otherwise whether either end is a relay.
	virtual bool selected_pair_relayed(bool& relayed) const = 0;
	virtual void close() = 0;
};

// A new PeerConnection; throws std::runtime_error when GStreamer's WebRTC
// cannot be loaded or made.
std::shared_ptr<Rtc_peer> make_rtc_peer(const Rtc_configuration& configuration);

// Tests stand their own PeerConnections in; an empty maker restores GStreamer's.
using Rtc_peer_maker = std::function<std::shared_ptr<Rtc_peer>(const Rtc_configuration&)>;
void set_rtc_peer_maker(Rtc_peer_maker maker);

// Loads GStreamer and sets its warning threshold, once per process; false
// with the reason when it cannot be loaded.
bool load_rtc_library(std::string& error);

// Tests keep every packet on this machine: host candidates of 127.0.0.1
// only, and no UPnP mapping asked of the router, for every peer made after.
void rtc_keep_to_loopback(bool on);

// A server's URL as a log line may show it: the user part before '@' is cut.
std::string shown_ice_url(const std::string& url);

#endif
