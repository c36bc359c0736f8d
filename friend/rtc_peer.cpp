/*
 * Implements the peer and channel interfaces on GStreamer's webrtcbin and libnice, whose functions
 * are bound at run time instead of linked. make_rtc_peer loads the libraries once, builds a
 * Gst_peer and starts its pipeline. The side that creates a channel offers and the other answers;
 * either description passes through a promise to publish_local and on to the caller's handler.
 * Signals arrive on GStreamer's threads and reach their object through a weak pointer, so a late
 * one finds nothing. A channel holds its peer, and pipelines are stopped on a thread of their own.
 */
#include "friend/rtc_peer.h"

#include "platform/shared_library.h"

#include <condition_variable>
#include <deque>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <nice/agent.h>

namespace {
using platform::Shared_library;

// The functions the link calls, bound from the libraries loaded at first use.
#define LNTF_GST_FN(name) decltype(&::name) name##_ = nullptr
// Each field takes its type from the header's declaration and its name with an underscore added. A
// new function needs a line here and one in load(); without the second its pointer stays null.
struct Gst_api {
	LNTF_GST_FN(g_free);
	LNTF_GST_FN(g_error_free);
	LNTF_GST_FN(g_bytes_new);
	LNTF_GST_FN(g_bytes_unref);
	LNTF_GST_FN(g_bytes_get_data);
	LNTF_GST_FN(g_uri_escape_string);
	LNTF_GST_FN(g_signal_connect_data);
	LNTF_GST_FN(g_signal_handler_disconnect);
	LNTF_GST_FN(g_signal_emit_by_name);
	LNTF_GST_FN(g_object_set);
	LNTF_GST_FN(g_object_get);
	LNTF_GST_FN(g_object_unref);
	LNTF_GST_FN(g_object_ref);
	LNTF_GST_FN(g_value_get_boxed);
	LNTF_GST_FN(gst_init_check);
	LNTF_GST_FN(gst_debug_set_default_threshold);
	LNTF_GST_FN(gst_element_factory_make);
	LNTF_GST_FN(gst_pipeline_new);
	LNTF_GST_FN(gst_bin_add);
	LNTF_GST_FN(gst_element_set_state);
	LNTF_GST_FN(gst_object_unref);
	LNTF_GST_FN(gst_object_ref);
	LNTF_GST_FN(gst_promise_new_with_change_func);
	LNTF_GST_FN(gst_promise_get_reply);
	LNTF_GST_FN(gst_mini_object_unref);
	LNTF_GST_FN(gst_structure_get_value);
	LNTF_GST_FN(gst_sdp_message_new_from_text);
	LNTF_GST_FN(gst_sdp_message_as_text);
	LNTF_GST_FN(gst_sdp_message_free);
	LNTF_GST_FN(gst_sdp_message_medias_len);
	LNTF_GST_FN(gst_sdp_message_get_media);
	LNTF_GST_FN(gst_sdp_media_get_attribute_val);
	LNTF_GST_FN(gst_webrtc_session_description_new);
	LNTF_GST_FN(gst_webrtc_session_description_free);
	LNTF_GST_FN(gst_webrtc_data_channel_send_data_full);
	LNTF_GST_FN(gst_webrtc_data_channel_close);
	LNTF_GST_FN(nice_address_init);
	LNTF_GST_FN(nice_address_set_from_string);
	LNTF_GST_FN(nice_agent_add_local_address);
	LNTF_GST_FN(nice_agent_get_selected_pair);
};
#undef LNTF_GST_FN

// Written only by load() inside load_once. Whoever has come through load_rtc_library sees the
// finished table, so calls through it take no lock.
Gst_api api;
std::once_flag load_once;
bool loaded = false;
std::string load_error;
std::atomic<bool> loopback_only{false};

// Throws instead of returning null, so load() can run straight down its list. The list of names
// must not be empty, as the first one goes into the fallback message.
const Shared_library* open_one(const std::vector<std::string>& names) {
	std::string error;
	const Shared_library* lib = Shared_library::open_kept(names, error);
	if (!lib) {
		throw std::runtime_error(error.empty() ? names.front() + " is missing" : error);
	}
	return lib;
}

template <class F> void bind(const Shared_library* lib, F*& f, const char* name) {
	if (!lib->bind(f, name)) {
		throw std::runtime_error(lib->path() + " lacks " + name);
	}
}

// A throw part of the way leaves some pointers null. loaded then stays false, and ensure_loaded
// stops make_rtc_peer before any of them is called.
void load() {
	const Shared_library* glib = open_one({"libglib-2.0.so.0"});
	const Shared_library* gobject = open_one({"libgobject-2.0.so.0"});
	const Shared_library* gst = open_one({"libgstreamer-1.0.so.0"});
	const Shared_library* sdp = open_one({"libgstsdp-1.0.so.0"});
	const Shared_library* webrtc = open_one({"libgstwebrtc-1.0.so.0"});
	const Shared_library* nice = open_one({"libnice.so.10"});
// B(glib, g_free) becomes bind(glib, api.g_free_, "g_free"), so field and symbol cannot drift
// apart.
#define B(lib, name) bind(lib, api.name##_, #name)
	B(glib, g_free);
	B(glib, g_error_free);
	B(glib, g_bytes_new);
	B(glib, g_bytes_unref);
	B(glib, g_bytes_get_data);
	B(glib, g_uri_escape_string);
	B(gobject, g_signal_connect_data);
	B(gobject, g_signal_handler_disconnect);
	B(gobject, g_signal_emit_by_name);
	B(gobject, g_object_set);
	B(gobject, g_object_get);
	B(gobject, g_object_unref);
	B(gobject, g_object_ref);
	B(gobject, g_value_get_boxed);
	B(gst, gst_init_check);
	B(gst, gst_debug_set_default_threshold);
	B(gst, gst_element_factory_make);
	B(gst, gst_pipeline_new);
	B(gst, gst_bin_add);
	B(gst, gst_element_set_state);
	B(gst, gst_object_unref);
	B(gst, gst_object_ref);
	B(gst, gst_promise_new_with_change_func);
	B(gst, gst_promise_get_reply);
	B(gst, gst_mini_object_unref);
	B(gst, gst_structure_get_value);
	B(sdp, gst_sdp_message_new_from_text);
	B(sdp, gst_sdp_message_as_text);
	B(sdp, gst_sdp_message_free);
	B(sdp, gst_sdp_message_medias_len);
	B(sdp, gst_sdp_message_get_media);
	B(sdp, gst_sdp_media_get_attribute_val);
	B(webrtc, gst_webrtc_session_description_new);
	B(webrtc, gst_webrtc_session_description_free);
	B(webrtc, gst_webrtc_data_channel_send_data_full);
	B(webrtc, gst_webrtc_data_channel_close);
	B(nice, nice_address_init);
	B(nice, nice_address_set_from_string);
	B(nice, nice_agent_add_local_address);
	B(nice, nice_agent_get_selected_pair);
#undef B
	GError* error = nullptr;
	// Unlike gst_init, which ends the process on failure, this reports the error, and the game can
	// go on without the link.
	if (!api.gst_init_check_(nullptr, nullptr, &error)) {
		const std::string text = error && error->message ? error->message : "GStreamer did not start";
		if (error) {
			api.g_error_free_(error);
		}
		throw std::runtime_error(text);
	}
	// Warnings are what a player's log wants; a developer's GST_DEBUG still has its say.
	if (!std::getenv("GST_DEBUG")) {
		api.gst_debug_set_default_threshold_(GST_LEVEL_WARNING);
	}
}

void ensure_loaded() {
	std::string error;
	if (!load_rtc_library(error)) {
		throw std::runtime_error(error);
	}
}

// Stopping a pipeline waits for its threads, so it never happens on one of
// them (a handler may drop the last reference): one thread of its own stops
// them all. It waits a little first: a channel's close goes out on
// webrtcbin's own thread, and a pipeline stopped at once would keep it from
// the peer, who would then wait for ICE to time out.
class Pipeline_reaper {
public:
	// Takes over one reference to the pipeline, which run() drops after stopping it. The thread
	// starts with the first pipeline and is never joined.
	void stop(GstElement* pipeline) {
		std::lock_guard<std::mutex> lock(mutex);
		// Every entry waits the same 250 ms and is stamped under the lock, so the queue is in
		// order of due time and the front is the next one.
		queue.push_back({pipeline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250)});
		if (!started) {
			started = true;
			std::thread([this] { run(); }).detach();
		}
		wake.notify_one();
	}

private:
	struct Item {
		GstElement* pipeline;
		std::chrono::steady_clock::time_point due;
	};
	void run() {
		std::unique_lock<std::mutex> lock(mutex);
		for (;;) {
			wake.wait(lock, [this] { return !queue.empty(); });
			const Item item = queue.front();
			// The predicate is constantly false, so a notify for a newer pipeline does not cut the
			// wait short; the call returns false once the due time has passed. Only this thread
			// pops, so the front is still the same item.
			if (wake.wait_until(lock, item.due, [] { return false; })) continue;
			queue.pop_front();
			// Stopping waits for the pipeline's threads, and one of them may be inside stop()
			// wanting this mutex. Holding it here would deadlock the two.
			lock.unlock();
			api.gst_element_set_state_(item.pipeline, GST_STATE_NULL);
			api.gst_object_unref_(item.pipeline);
			lock.lock();
		}
	}
	std::mutex mutex;
	std::condition_variable wake;
	std::deque<Item> queue;
	bool started = false;
};
Pipeline_reaper& reaper() {
	static Pipeline_reaper* r = new Pipeline_reaper;  // never destroyed: its thread outlives static destruction
	return *r;
}

// The user data of a C callback: a weak pointer on the heap, so that a pending signal neither
// keeps its target alive nor touches a destroyed one.
template <class T> struct Weak_box {
	std::weak_ptr<T> target;
};
// GLib calls this when the handler is disconnected, so the box lives as long as the connection
// does.
template <class T> void free_box(gpointer data, GClosure*) {
	delete static_cast<Weak_box<T>*>(data);
}
template <class T, class Callback>
gulong connect(gpointer object, const char* signal, Callback callback, const std::weak_ptr<T>& target) {
	// The cast hides the callback's type from the compiler: its parameters must match the
	// signal's, with the user data last.
	return api.g_signal_connect_data_(object, signal, reinterpret_cast<GCallback>(callback), new Weak_box<T>{target},
	                                  &free_box<T>, GConnectFlags(0));
}
// The caller keeps the returned pointer for the whole callback. It may turn out to be the last
// one, in which case the destructor runs on a GStreamer thread.
template <class T> std::shared_ptr<T> target_of(gpointer data) {
	return static_cast<Weak_box<T>*>(data)->target.lock();
}

void unref_promise(GstPromise* promise) {
	api.gst_mini_object_unref_(GST_MINI_OBJECT_CAST(promise));
}

// The position in the result is the media line's number. A line without a mid gets that number as
// text, so a "data" line followed by an unnamed one gives "data", "1".
std::vector<std::string> mids_of(const GstSDPMessage* sdp) {
	std::vector<std::string> mids;
	const guint n = api.gst_sdp_message_medias_len_(sdp);
	for (guint i = 0; i < n; ++i) {
		const gchar* mid = api.gst_sdp_media_get_attribute_val_(api.gst_sdp_message_get_media_(sdp, i), "mid");
		mids.push_back(mid ? mid : std::to_string(i));
	}
	return mids;
}

// "stun:host:port" or "stun://host:port" as webrtcbin wants it: the scheme, "//", the rest.
std::string after_scheme(const std::string& url) {
	// Only the first colon ends the scheme, so the port stays: "turn:host:3478" gives "host:3478".
	const size_t colon = url.find(':');
	if (colon == std::string::npos) {
		return url;
	}
	std::string rest = url.substr(colon + 1);
	if (rest.compare(0, 2, "//") == 0) {
		rest.erase(0, 2);
	}
	return rest;
}

// A ':' or '@' in a user name or password would split the server URI in the wrong place: "a:b@c"
// becomes "a%3Ab%40c".
std::string escaped(const std::string& text) {
	gchar* e = api.g_uri_escape_string_(text.c_str(), nullptr, FALSE);
	std::string out = e ? e : "";
	api.g_free_(e);
	return out;
}

// Gst_channel holds a pointer to its peer before that class is defined, which is also why
// max_message_size has its body further down.
class Gst_peer;

// Handlers are set on the caller's thread and called on GStreamer's: each
// call takes a copy under the lock and runs it without.
class Handler_slots {
protected:
	template <class H> void set(H& slot, H handler) {
		std::lock_guard<std::mutex> lock(mutex);
		slot = std::move(handler);
	}
	template <class H> H get(const H& slot) {
		std::lock_guard<std::mutex> lock(mutex);
		return slot;
	}
	// Gst_peer guards its flags and mid lists with this mutex too. It is not recursive, so set and
	// get must not be called while it is held.
	mutable std::mutex mutex;
};

// Owns one reference to the GStreamer channel, released in the destructor; whoever constructs it
// must have one to give.
class Gst_channel final : public Rtc_channel, public Handler_slots, public std::enable_shared_from_this<Gst_channel> {
public:
	Gst_channel(std::shared_ptr<Gst_peer> peer, GstWebRTCDataChannel* channel) : peer(std::move(peer)), channel(channel) {}
	~Gst_channel() override {
		// GStreamer may hold the channel longer than this object does, so the handlers are taken
		// off by hand, which also frees their boxes.
		for (gulong id : handler_ids) {
			api.g_signal_handler_disconnect_(channel, id);
		}
		api.g_object_unref_(channel);
	}
	// Not part of the constructor, because weak_from_this is empty until make_shared has finished.
	void watch() {
		const std::weak_ptr<Gst_channel> self = weak_from_this();
		handler_ids.push_back(connect(channel, "on-open", &opened, self));
		handler_ids.push_back(connect(channel, "on-close", &closed_cb, self));
		handler_ids.push_back(connect(channel, "on-error", &errored, self));
		handler_ids.push_back(connect(channel, "on-message-data", &data_message, self));
		handler_ids.push_back(connect(channel, "on-message-string", &string_message, self));
	}

	void on_open(std::function<void()> h) override { set(open_handler, std::move(h)); }
	void on_closed(std::function<void()> h) override { set(closed_handler, std::move(h)); }
	void on_error(std::function<void(const std::string&)> h) override { set(error_handler, std::move(h)); }
	void on_message(std::function<void(const uint8_t*, size_t)> h) override { set(message_handler, std::move(h)); }

	bool is_open() const override {
		GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
		api.g_object_get_(channel, "ready-state", &state, nullptr);
		return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
	}
	size_t buffered_amount() const override {
		// g_object_get writes through an untyped pointer, so the variable must have the property's
		// exact width, 64 bits here.
		guint64 amount = 0;
		api.g_object_get_(channel, "buffered-amount", &amount, nullptr);
		return static_cast<size_t>(amount);
	}
	size_t max_message_size() const override;
	void send(const uint8_t* data, size_t length) override {
		// g_bytes_new copies the data, so the caller may reuse its buffer as soon as this returns.
		GBytes* bytes = api.g_bytes_new_(data, length);
		GError* error = nullptr;
		const gboolean ok = api.gst_webrtc_data_channel_send_data_full_(channel, bytes, &error);
		api.g_bytes_unref_(bytes);
		if (!ok) {
			const std::string text = error && error->message ? error->message : "the channel refused the message";
			if (error) {
				api.g_error_free_(error);
			}
			throw std::runtime_error(text);
		}
	}
	void close() override { api.gst_webrtc_data_channel_close_(channel); }

private:
	static void opened(GstWebRTCDataChannel*, gpointer data) {
		if (auto self = target_of<Gst_channel>(data)) {
			if (auto h = self->get(self->open_handler)) h();
		}
	}
	static void closed_cb(GstWebRTCDataChannel*, gpointer data) {
		if (auto self = target_of<Gst_channel>(data)) {
			if (auto h = self->get(self->closed_handler)) h();
		}
	}
	static void errored(GstWebRTCDataChannel*, GError* error, gpointer data) {
		if (auto self = target_of<Gst_channel>(data)) {
			if (auto h = self->get(self->error_handler)) h(error && error->message ? error->message : "unknown error");
		}
	}
	static void data_message(GstWebRTCDataChannel*, GBytes* bytes, gpointer data) {
		if (auto self = target_of<Gst_channel>(data)) {
			gsize size = 0;
			// An empty message may come without bytes; the handler then gets a null pointer and
			// length 0.
			const void* p = bytes ? api.g_bytes_get_data_(bytes, &size) : nullptr;
			if (auto h = self->get(self->message_handler)) h(static_cast<const uint8_t*>(p), p ? size : 0);
		}
	}
	// Text goes to the same handler as binary data, as its bytes without the closing zero.
	static void string_message(GstWebRTCDataChannel*, gchar* text, gpointer data) {
		if (auto self = target_of<Gst_channel>(data)) {
			const std::string s = text ? text : "";
			if (auto h = self->get(self->message_handler)) h(reinterpret_cast<const uint8_t*>(s.data()), s.size());
		}
	}

	std::shared_ptr<Gst_peer> peer;  // keeps the webrtcbin that carries the channel
	GstWebRTCDataChannel* channel;
	std::vector<gulong> handler_ids;
	std::function<void()> open_handler, closed_handler;
	std::function<void(const std::string&)> error_handler;
	std::function<void(const uint8_t*, size_t)> message_handler;
};

class Gst_peer final : public Rtc_peer, public Handler_slots, public std::enable_shared_from_this<Gst_peer> {
public:
	// Sets up everything that must be in place before the pipeline runs; the signals wait for
	// start().
	explicit Gst_peer(const Rtc_configuration& config) {
		pipeline = api.gst_pipeline_new_(nullptr);
		webrtc = api.gst_element_factory_make_("webrtcbin", nullptr);
		if (!pipeline || !webrtc) {
			// The destructor does not run when a constructor throws, and the two are not joined
			// yet, so each is released here.
			if (webrtc) api.gst_object_unref_(webrtc);
			if (pipeline) api.gst_object_unref_(pipeline);
			throw std::runtime_error("GStreamer's webrtcbin is not installed");
		}
		// The bin takes over the element's reference. From here on webrtc lives and dies with the
		// pipeline and is never released by itself.
		api.gst_bin_add_(reinterpret_cast<GstBin*>(pipeline), webrtc);
		api.g_object_set_(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
		bool have_stun = false;
		for (const Rtc_ice_server& server : config.ice_servers) {
			if (server.url.rfind("stun", 0) == 0) {
				// webrtcbin takes one STUN server: the list's first.
				if (!have_stun) {
					const std::string uri = "stun://" + after_scheme(server.url);
					api.g_object_set_(webrtc, "stun-server", uri.c_str(), nullptr);
					have_stun = true;
				}
			} else {
				const std::string scheme = server.url.rfind("turns", 0) == 0 ? "turns://" : "turn://";
				const std::string uri =
				    scheme + escaped(server.username) + ":" + escaped(server.password) + "@" + after_scheme(server.url);
				gboolean ok = FALSE;
				api.g_signal_emit_by_name_(webrtc, "add-turn-server", uri.c_str(), &ok);
				if (!ok) {
					fprintf(stderr, "Friend Mode: skipped ICE server %s (refused)\n", shown_ice_url(server.url).c_str());
					fflush(stderr);
				}
			}
		}
		if (config.relay_only) {
			api.g_object_set_(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
		}
		// Kept from the start: asked for later, inside a handler, webrtcbin's
		// lock would already be held by the thread asking.
		GObject* ice = nullptr;
		api.g_object_get_(webrtc, "ice-agent", &ice, nullptr);
		// Both reads return a reference of our own: ice is released below, agent in the
		// destructor. Without an ICE object agent stays null, and selected_pair_relayed reports
		// that it does not know.
		if (ice) {
			api.g_object_get_(ice, "agent", &agent, nullptr);
			// Has to happen before candidates are gathered: once libnice is given a local address,
			// it uses that instead of looking up the machine's interfaces.
			if (loopback_only.load()) {
				api.g_object_set_(ice, "ice-tcp", FALSE, nullptr);
				if (agent) {
					api.g_object_set_(agent, "upnp", FALSE, nullptr);
					NiceAddress address;
					api.nice_address_init_(&address);
					api.nice_address_set_from_string_(&address, "127.0.0.1");
					api.nice_agent_add_local_address_(agent, &address);
				}
			}
			api.g_object_unref_(ice);
		}
	}
	// Hands the peer's own pipeline reference to the reaper. After close() the pipeline is queued
	// a second time, and each entry carries its own reference.
	~Gst_peer() override {
		for (gulong id : handler_ids) {
			api.g_signal_handler_disconnect_(webrtc, id);
		}
		reaper().stop(pipeline);
		if (agent) api.g_object_unref_(agent);
	}
	void start() {
		// Connected before any channel is made, so that no negotiation is missed.
		const std::weak_ptr<Gst_peer> self = weak_from_this();
		handler_ids.push_back(connect(webrtc, "on-negotiation-needed", &negotiation_needed, self));
		handler_ids.push_back(connect(webrtc, "on-ice-candidate", &ice_candidate, self));
		handler_ids.push_back(connect(webrtc, "on-data-channel", &data_channel, self));
		handler_ids.push_back(connect(webrtc, "notify::connection-state", &state_changed, self));
		// Other results, such as a change still under way, count as started.
		if (api.gst_element_set_state_(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
			throw std::runtime_error("webrtcbin did not start");
		}
	}

	void on_local_description(std::function<void(const std::string&, const std::string&)> h) override {
		set(description_handler, std::move(h));
	}
	void on_local_candidate(std::function<void(const std::string&, const std::string&)> h) override {
		set(candidate_handler, std::move(h));
	}
	void on_state_change(std::function<void(Rtc_peer_state)> h) override { set(state_handler, std::move(h)); }
	void on_data_channel(std::function<void(std::shared_ptr<Rtc_channel>)> h) override {
		set(channel_handler, std::move(h));
	}

	// Throws on an unknown kind, on text that does not parse and on a description without media,
	// before webrtcbin sees any of it.
	void set_remote_description(const std::string& sdp_text, const std::string& kind) override {
		GstWebRTCSDPType type;
		if (kind == "offer") {
			type = GST_WEBRTC_SDP_TYPE_OFFER;
		} else if (kind == "answer") {
			type = GST_WEBRTC_SDP_TYPE_ANSWER;
		} else if (kind == "pranswer") {
			type = GST_WEBRTC_SDP_TYPE_PRANSWER;
		} else if (kind == "rollback") {
			type = GST_WEBRTC_SDP_TYPE_ROLLBACK;
		} else {
			throw std::runtime_error("unknown description type " + kind);
		}
		GstSDPMessage* sdp = nullptr;
		if (api.gst_sdp_message_new_from_text_(sdp_text.c_str(), &sdp) != GST_SDP_OK || !sdp) {
			throw std::runtime_error("unreadable session description");
		}
		if (api.gst_sdp_message_medias_len_(sdp) == 0) {
			api.gst_sdp_message_free_(sdp);
			throw std::runtime_error("session description without media");
		}
		{
			// Stored before webrtcbin gets the description, so that candidates added afterwards
			// find their media line.
			std::lock_guard<std::mutex> lock(mutex);
			remote_mids = mids_of(sdp);
		}
		// The description takes over sdp, so freeing the description below frees both; the exit
		// above had to free sdp itself.
		GstWebRTCSessionDescription* description = api.gst_webrtc_session_description_new_(type, sdp);
		GstPromise* promise = nullptr;
		// Only an offer calls for a reply, so only an offer gets a promise, whose function goes on
		// to ask for the answer.
		if (type == GST_WEBRTC_SDP_TYPE_OFFER) {
			promise = promise_to(&remote_offer_set);
		}
		api.g_signal_emit_by_name_(webrtc, "set-remote-description", description, promise);
		api.gst_webrtc_session_description_free_(description);
	}
	// Accepts "a=candidate:..." as well as "candidate:..."; anything else throws, an empty string
	// included.
	void add_remote_candidate(const std::string& candidate, const std::string& mid) override {
		std::string text = candidate;
		if (text.rfind("a=", 0) == 0) {
			text.erase(0, 2);
		}
		if (text.rfind("candidate:", 0) != 0) {
			throw std::runtime_error("not an ICE candidate");
		}
		guint line = 0;
		{
			std::lock_guard<std::mutex> lock(mutex);
			for (size_t i = 0; i < remote_mids.size(); ++i) {
				if (remote_mids[i] == mid) {
					line = static_cast<guint>(i);
				}
			}
		}
		api.g_signal_emit_by_name_(webrtc, "add-ice-candidate", line, text.c_str());
	}
	std::shared_ptr<Rtc_channel> create_data_channel(const std::string& label) override {
		{
			// Set before the channel is made, because webrtcbin may ask for negotiation on another
			// thread meanwhile, and offer_when_due does nothing while offers is false.
			std::lock_guard<std::mutex> lock(mutex);
			offers = true;
		}
		GstWebRTCDataChannel* raw = nullptr;
		api.g_signal_emit_by_name_(webrtc, "create-data-channel", label.c_str(), nullptr, &raw);
		if (!raw) {
			throw std::runtime_error("webrtcbin made no data channel");
		}
		auto channel = std::make_shared<Gst_channel>(shared_from_this(), raw);
		// Connected before the offer goes out, so the channel's opening is not missed.
		channel->watch();
		{
			std::lock_guard<std::mutex> lock(mutex);
			negotiation_asked = true;
		}
		offer_when_due();
		return channel;
	}
	bool selected_pair_relayed(bool& relayed) const override {
		if (!agent) {
			return false;
		}
		// Bundled, the data line's stream is the agent's first; later ids cover a renegotiation.
		for (guint stream = 1; stream <= 8; ++stream) {
			NiceCandidate* local = nullptr;
			NiceCandidate* remote = nullptr;
			// relayed is written only when the result is true. A relay at either end counts.
			if (api.nice_agent_get_selected_pair_(agent, stream, 1, &local, &remote) && local && remote) {
				relayed = local->type == NICE_CANDIDATE_TYPE_RELAYED || remote->type == NICE_CANDIDATE_TYPE_RELAYED;
				return true;
			}
		}
		return false;
	}
	void close() override {
		std::lock_guard<std::mutex> lock(mutex);
		if (!closed) {
			closed = true;
			// The extra reference is for the reaper, since the destructor still hands over the
			// peer's own. The peer's mutex is held while the reaper's is taken; the reaper never
			// takes them the other way round.
			reaper().stop(static_cast<GstElement*>(api.gst_object_ref_(pipeline)));
		}
	}
	size_t sctp_max_message_size() const {
		GObject* sctp = nullptr;
		api.g_object_get_(webrtc, "sctp-transport", &sctp, nullptr);
		guint64 size = 0;
		if (sctp) {
			api.g_object_get_(sctp, "max-message-size", &size, nullptr);
			api.g_object_unref_(sctp);
		}
		// No transport yet, or a size of 0, gives 65536. A 0 passed on would make
		// Rtc_connection::send take nothing.
		return size ? static_cast<size_t>(size) : 65536;
	}

private:
	void publish_local(GstPromise* promise, const char* field, const char* kind) {
		// The reply and the description inside it belong to the promise, so neither is freed here
		// and both must be used before the promise is released. A reply without the field ends the
		// exchange without calling the handler.
		const GstStructure* reply = api.gst_promise_get_reply_(promise);
		const GValue* value = reply ? api.gst_structure_get_value_(reply, field) : nullptr;
		auto* description = value ? static_cast<GstWebRTCSessionDescription*>(api.g_value_get_boxed_(value)) : nullptr;
		if (!description || !description->sdp) {
			return;
		}
		api.g_signal_emit_by_name_(webrtc, "set-local-description", description, nullptr);
		gchar* text = api.gst_sdp_message_as_text_(description->sdp);
		const std::string sdp = text ? text : "";
		api.g_free_(text);
		{
			std::lock_guard<std::mutex> lock(mutex);
			local_mids = mids_of(description->sdp);
		}
		// Called last and without the lock, when the description is already applied and its mids
		// are stored.
		if (auto h = get(description_handler)) {
			h(sdp, kind);
		}
	}
	static void negotiation_needed(GstElement*, gpointer data) {
		if (auto self = target_of<Gst_peer>(data)) {
			{
				std::lock_guard<std::mutex> lock(self->mutex);
				self->negotiation_asked = true;
			}
			self->offer_when_due();
		}
	}
	// webrtcbin may ask once, as it starts playing, and not again for the
	// channel made after: the channel's maker offers when it made it, and
	// only the maker offers; the other side answers.
	void offer_when_due() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			// On the offering side webrtcbin may ask first, while offers is still false, and
			// nothing happens. create_data_channel then sets both flags and the offer goes out; a
			// later request finds offered set. On the answering side offers stays false.
			if (!offers || !negotiation_asked || offered) return;
			// Set under the same lock as the test, so two threads cannot both make an offer.
			offered = true;
		}
		api.g_signal_emit_by_name_(webrtc, "create-offer", nullptr, promise_to(&described<true>));
	}
	// A promise whose reply goes to the function while this peer lives.
	GstPromise* promise_to(GstPromiseChangeFunc function) {
		return api.gst_promise_new_with_change_func_(function, new Weak_box<Gst_peer>{weak_from_this()},
		                                             [](gpointer d) { delete static_cast<Weak_box<Gst_peer>*>(d); });
	}
	// The promise is released after publish_local has read its reply, and also when the peer is
	// already gone.
	template <bool offer> static void described(GstPromise* promise, gpointer data) {
		if (auto self = target_of<Gst_peer>(data)) {
			self->publish_local(promise, offer ? "offer" : "answer", offer ? "offer" : "answer");
		}
		unref_promise(promise);
	}
	// Runs when webrtcbin has dealt with the remote offer; an answer cannot be made before that.
	static void remote_offer_set(GstPromise* promise, gpointer data) {
		unref_promise(promise);
		if (auto self = target_of<Gst_peer>(data)) {
			api.g_signal_emit_by_name_(self->webrtc, "create-answer", nullptr, self->promise_to(&described<false>));
		}
	}
	static void ice_candidate(GstElement*, guint line, gchar* candidate, gpointer data) {
		auto self = target_of<Gst_peer>(data);
		// An empty candidate only marks the end of gathering and is not passed on.
		if (!self || !candidate || !*candidate) return;
		// The line number as text stands in when no mid is known, the same rule mids_of follows.
		std::string mid = std::to_string(line);
		{
			std::lock_guard<std::mutex> lock(self->mutex);
			if (line < self->local_mids.size()) mid = self->local_mids[line];
		}
		if (auto h = self->get(self->candidate_handler)) {
			h(candidate, mid);
		}
	}
	static void data_channel(GstElement*, GstWebRTCDataChannel* raw, gpointer data) {
		auto self = target_of<Gst_peer>(data);
		if (!self || !raw) return;
		// The signal only lends its channel, while Gst_channel releases a reference when
		// destroyed, so one is added here.
		api.g_object_ref_(raw);
		auto channel = std::make_shared<Gst_channel>(self, raw);
		channel->watch();
		if (auto h = self->get(self->channel_handler)) {
			h(channel);
		}
	}
	static void state_changed(GstElement* element, GParamSpec*, gpointer data) {
		auto self = target_of<Gst_peer>(data);
		if (!self) return;
		GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
		// The notify signal carries no value, so the state is read back and may already be newer
		// than the change that raised it. States without a case are passed on as fresh.
		api.g_object_get_(element, "connection-state", &state, nullptr);
		Rtc_peer_state s = Rtc_peer_state::fresh;
		switch (state) {
		case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: s = Rtc_peer_state::connecting; break;
		case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: s = Rtc_peer_state::connected; break;
		case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: s = Rtc_peer_state::disconnected; break;
		case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: s = Rtc_peer_state::failed; break;
		case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: s = Rtc_peer_state::closed; break;
		default: break;
		}
		if (auto h = self->get(self->state_handler)) {
			h(s);
		}
	}

	// The pipeline reference is the peer's own, webrtc is borrowed from it, and agent is owned or
	// null.
	GstElement* pipeline = nullptr;
	GstElement* webrtc = nullptr;
	NiceAgent* agent = nullptr;
	std::vector<gulong> handler_ids;
	// Guarded by the mutex and never set back, so a peer makes at most one offer in its life.
	bool offers = false, offered = false, negotiation_asked = false, closed = false;
	std::vector<std::string> local_mids, remote_mids;
	std::function<void(const std::string&, const std::string&)> description_handler, candidate_handler;
	std::function<void(Rtc_peer_state)> state_handler;
	std::function<void(std::shared_ptr<Rtc_channel>)> channel_handler;
};

size_t Gst_channel::max_message_size() const {
	return peer->sctp_max_message_size();
}
} // namespace

bool load_rtc_library(std::string& error) {
	// One attempt per process: a failure is remembered and reported again on each later call. The
	// exception is caught inside, because one that left call_once would make the next call run
	// load() again.
	std::call_once(load_once, [] {
		try {
			load();
			loaded = true;
		} catch (const std::exception& e) {
			load_error = e.what();
		}
	});
	error = load_error;
	return loaded;
}

// Read when a peer is built, so peers that already exist are not changed.
void rtc_keep_to_loopback(bool on) {
	loopback_only.store(on);
}

namespace {
std::mutex maker_mutex;
Rtc_peer_maker peer_maker;
} // namespace

// An empty maker brings back the webrtcbin peers.
void set_rtc_peer_maker(Rtc_peer_maker maker) {
	std::lock_guard<std::mutex> lock(maker_mutex);
	peer_maker = std::move(maker);
}

std::shared_ptr<Rtc_peer> make_rtc_peer(const Rtc_configuration& configuration) {
	Rtc_peer_maker maker;
	{
		std::lock_guard<std::mutex> lock(maker_mutex);
		// Copied so that the maker runs without the lock and may itself call set_rtc_peer_maker.
		// With one installed, GStreamer is not loaded at all.
		maker = peer_maker;
	}
	if (maker) {
		return maker(configuration);
	}
	ensure_loaded();
	auto peer = std::make_shared<Gst_peer>(configuration);
	// If this throws, the peer is already complete, so its destructor still gives the pipeline to
	// the reaper.
	peer->start();
	return peer;
}

std::string shown_ice_url(const std::string& url) {
	// The last '@' is taken, so a password that contains one is cut out whole:
	// "turn:user:p@w@host:3478" is shown as "turn:host:3478".
	const size_t at = url.rfind('@');
	if (at == std::string::npos) {
		return url;
	}
	// Keep the scheme ("turn:", "turns://") and what follows the user part.
	size_t start = url.find(':');
	start = start == std::string::npos ? 0 : start + 1;
	while (start < url.size() && url[start] == '/') {
		++start;
	}
	// Here the first colon comes after the '@', so there is no scheme to keep: "user@host:3478"
	// has its '@' at 4 and start at 10, and keeping the first 10 characters would show the user
	// name.
	if (start > at) {
		return url.substr(at + 1);
	}
	return url.substr(0, start) + url.substr(at + 1);
}
