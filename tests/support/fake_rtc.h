#ifndef LNTF_TESTS_SUPPORT_FAKE_RTC_H
#define LNTF_TESTS_SUPPORT_FAKE_RTC_H

#include "friend/rtc_peer.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// PeerConnections and channels that a test drives by hand: it fires their
// events and reads what the link asked of them.
namespace test_support {
class Fake_channel : public Rtc_channel {
public:
	void on_open(std::function<void()> h) override { set(open_h, std::move(h)); }
	void on_closed(std::function<void()> h) override { set(closed_h, std::move(h)); }
	void on_error(std::function<void(const std::string&)> h) override { set(error_h, std::move(h)); }
	void on_message(std::function<void(const uint8_t*, size_t)> h) override { set(message_h, std::move(h)); }
	// Answers the flag a test has set. Firing open or closed does not change it, so a test that
	// needs both sets the flag itself.
	bool is_open() const override { return reports_open; }
	size_t buffered_amount() const override { return buffered; }
	size_t max_message_size() const override { return max_message; }
	void send(const uint8_t* data, size_t length) override {
		// The refusal comes before the message is recorded, so a refused message never shows up in
		// sent_messages.
		if (refuse_sends) throw std::runtime_error("send refused");
		std::lock_guard<std::mutex> lock(mutex);
		sent.emplace_back(data, data + length);
	}
	// Only counts the call. The closed handler runs when the test calls fire_closed, which leaves
	// the order of the two in its hands.
	void close() override { ++closes; }

	// Events as GStreamer's threads would fire them.
	void fire_open() { call(open_h); }
	void fire_closed() { call(closed_h); }
	void fire_error(const std::string& text) {
		std::function<void(const std::string&)> h;
		{
			// The lock covers the copy alone. A handler may send on this channel or register
			// another handler, and both take the same mutex, which would deadlock if it were still
			// held here.
			std::lock_guard<std::mutex> lock(mutex);
			h = error_h;
		}
		if (h) h(text);
	}
	void fire_message(const std::string& bytes) {
		std::function<void(const uint8_t*, size_t)> h;
		{
			std::lock_guard<std::mutex> lock(mutex);
			h = message_h;
		}
		if (h) h(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
	}
	std::vector<std::vector<uint8_t>> sent_messages() {
		std::lock_guard<std::mutex> lock(mutex);
		return sent;
	}

	std::atomic<bool> reports_open{false};
	// send does not add to this figure; a test sets it to imitate a queue that fills or drains.
	std::atomic<size_t> buffered{0};
	// Reported only: send takes messages of any length.
	std::atomic<size_t> max_message{65536};
	std::atomic<bool> refuse_sends{false};
	std::atomic<int> closes{0};

private:
	template <class H> void set(H& slot, H h) {
		std::lock_guard<std::mutex> lock(mutex);
		slot = std::move(h);
	}
	// The slot comes by reference and is read only under the lock. The local copy also keeps a
	// handler alive while it runs, even if it replaces itself. With no handler registered the
	// event is dropped.
	void call(const std::function<void()>& slot) {
		std::function<void()> h;
		{
			std::lock_guard<std::mutex> lock(mutex);
			h = slot;
		}
		if (h) h();
	}
	std::mutex mutex;
	std::function<void()> open_h, closed_h;
	std::function<void(const std::string&)> error_h;
	std::function<void(const uint8_t*, size_t)> message_h;
	std::vector<std::vector<uint8_t>> sent;
};

class Fake_peer : public Rtc_peer {
public:
	explicit Fake_peer(Rtc_configuration c = {}) : configuration(std::move(c)) {}
	void on_local_description(std::function<void(const std::string&, const std::string&)> h) override {
		std::lock_guard<std::mutex> lock(mutex);
		description_h = std::move(h);
	}
	void on_local_candidate(std::function<void(const std::string&, const std::string&)> h) override {
		std::lock_guard<std::mutex> lock(mutex);
		candidate_h = std::move(h);
	}
	void on_state_change(std::function<void(Rtc_peer_state)> h) override {
		std::lock_guard<std::mutex> lock(mutex);
		state_h = std::move(h);
	}
	void on_data_channel(std::function<void(std::shared_ptr<Rtc_channel>)> h) override {
		std::lock_guard<std::mutex> lock(mutex);
		channel_h = std::move(h);
	}
	void set_remote_description(const std::string& sdp, const std::string& kind) override {
		// The text "refuse" makes the call throw before anything is recorded, so applied_signals
		// shows only what was accepted.
		if (sdp == "refuse") throw std::runtime_error("refused description");
		std::lock_guard<std::mutex> lock(mutex);
		applied.push_back("description " + kind + " " + sdp);
	}
	void add_remote_candidate(const std::string& candidate, const std::string& mid) override {
		std::lock_guard<std::mutex> lock(mutex);
		// Shares one list with the descriptions, so a test can check the order between them. The
		// mid goes first, the reverse of the parameters: candidate "c" with mid "0" is kept as
		// "candidate 0 c".
		applied.push_back("candidate " + mid + " " + candidate);
	}
	std::shared_ptr<Rtc_channel> create_data_channel(const std::string& label) override {
		std::lock_guard<std::mutex> lock(mutex);
		channel_labels.push_back(label);
		// Holds the latest channel only; a second call replaces it, while channel_labels keeps
		// both labels.
		made_channel = std::make_shared<Fake_channel>();
		return made_channel;
	}
	bool selected_pair_relayed(bool& relayed) const override {
		relayed = relay;
		return has_pair;
	}
	void close() override { ++closes; }

	void fire_description(const std::string& sdp, const std::string& kind) {
		decltype(description_h) h;
		{
			std::lock_guard<std::mutex> lock(mutex);
			h = description_h;
		}
		if (h) h(sdp, kind);
	}
	void fire_candidate(const std::string& candidate, const std::string& mid) {
		decltype(candidate_h) h;
		{
			std::lock_guard<std::mutex> lock(mutex);
			h = candidate_h;
		}
		if (h) h(candidate, mid);
	}
	void fire_state(Rtc_peer_state s) {
		decltype(state_h) h;
		{
			std::lock_guard<std::mutex> lock(mutex);
			h = state_h;
		}
		if (h) h(s);
	}
	void fire_channel(std::shared_ptr<Rtc_channel> channel) {
		decltype(channel_h) h;
		{
			std::lock_guard<std::mutex> lock(mutex);
			h = channel_h;
		}
		if (h) h(std::move(channel));
	}
	std::vector<std::string> applied_signals() {
		std::lock_guard<std::mutex> lock(mutex);
		return applied;
	}

	Rtc_configuration configuration;
	std::atomic<int> closes{0};
	bool has_pair = true;
	bool relay = false;
	std::shared_ptr<Fake_channel> made_channel;
	std::vector<std::string> channel_labels;

private:
	std::mutex mutex;
	std::function<void(const std::string&, const std::string&)> description_h, candidate_h;
	std::function<void(Rtc_peer_state)> state_h;
	std::function<void(std::shared_ptr<Rtc_channel>)> channel_h;
	std::vector<std::string> applied;
};

// Installs a maker of Fake_peers while alive and keeps every peer it made.
class Fake_peers {
public:
	Fake_peers() {
		set_rtc_peer_maker([this](const Rtc_configuration& c) {
			auto peer = std::make_shared<Fake_peer>(c);
			std::lock_guard<std::mutex> lock(mutex);
			// Shared ownership keeps the peer readable for the test after the code under test has
			// let go of it.
			made.push_back(peer);
			return peer;
		});
	}
	// The maker captured this object, so it has to be taken out before the mutex and the list are
	// destroyed.
	~Fake_peers() { set_rtc_peer_maker({}); }
	Fake_peers(const Fake_peers&) = delete;
	Fake_peers& operator=(const Fake_peers&) = delete;
	std::vector<std::shared_ptr<Fake_peer>> all() {
		std::lock_guard<std::mutex> lock(mutex);
		return made;
	}

private:
	std::mutex mutex;
	std::vector<std::shared_ptr<Fake_peer>> made;
};
} // namespace test_support

#endif
