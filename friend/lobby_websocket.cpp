/*
 * Implements the WebSocket client as a chain of asynchronous Boost.Beast steps on one io_context,
 * run by one thread: resolve, connect, TLS handshake for wss, upgrade, then a read loop beside a
 * write queue. The public send and close post their work to that thread, so the connection's own
 * fields need no lock; the handler slots have a mutex and open_now is atomic. Each pending step
 * holds a shared pointer to Impl, which keeps it alive until the last one completes. Failures pass
 * through fail to end, which reports closed.
 */
#include "friend/lobby_websocket.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {
struct Parsed_url {
	bool tls = false;
	std::string host; // without brackets
	std::string port;
	std::string target;
};

Parsed_url parse_url(const std::string& url) {
	Parsed_url p;
	std::string rest;
	if (url.rfind("wss://", 0) == 0) {
		p.tls = true;
		rest = url.substr(6);
	} else if (url.rfind("ws://", 0) == 0) {
		rest = url.substr(5);
	} else {
		throw std::invalid_argument("not a WebSocket address: " + url);
	}
	const size_t slash = rest.find('/');
	std::string authority = rest.substr(0, slash);
	p.target = slash == std::string::npos ? "/" : rest.substr(slash);
	if (authority.find('@') != std::string::npos) {
		throw std::invalid_argument("a lobby address takes no user name");
	}
	if (!authority.empty() && authority[0] == '[') {
		const size_t close = authority.find(']');
		if (close == std::string::npos) {
			throw std::invalid_argument("unclosed IPv6 address");
		}
		p.host = authority.substr(1, close - 1);
		authority.erase(0, close + 1);
		if (!authority.empty()) {
			if (authority[0] != ':') throw std::invalid_argument("bad port");
			p.port = authority.substr(1);
		}
	} else {
		// With no colon, rfind gives npos and the substr below takes the whole authority as the
		// host.
		const size_t colon = authority.rfind(':');
		p.host = authority.substr(0, colon);
		if (colon != std::string::npos) p.port = authority.substr(colon + 1);
	}
	if (p.host.empty()) {
		throw std::invalid_argument("no host in " + url);
	}
	if (p.port.empty()) {
		p.port = p.tls ? "443" : "80";
	}
	// The order matters: the length and digit checks come first, so std::stoi sees at most 99999
	// and cannot throw. An address with port 70000 passes both and is stopped by the range check.
	if (p.port.size() > 5 || p.port.find_first_not_of("0123456789") != std::string::npos || std::stoi(p.port) > 65535) {
		throw std::invalid_argument("bad port in " + url);
	}
	return p;
}

std::string text_of(const beast::error_code& ec) {
	if (ec == beast::error::timeout || ec == asio::error::timed_out) {
		return "Connection timed out";
	}
	return ec.message();
}
} // namespace

struct Lobby_websocket::Impl : std::enable_shared_from_this<Lobby_websocket::Impl> {
	explicit Impl(Lobby_websocket_settings s) : settings(std::move(s)), tls(ssl::context::tls_client) {}

	Lobby_websocket_settings settings;
	asio::io_context io;
	ssl::context tls;
	tcp::resolver resolver{io};
	// start fills exactly one of these two streams. lowest and with_ws use secure whenever plain
	// is empty, so neither may be called before that.
	std::optional<websocket::stream<beast::tcp_stream>> plain;
	std::optional<websocket::stream<ssl::stream<beast::tcp_stream>>> secure;
	asio::steady_timer close_timer{io};
	beast::flat_buffer buffer;
	std::deque<std::string> outgoing; // I/O thread only
	bool writing = false;             // I/O thread only
	bool closing = false;             // I/O thread only
	bool ended = false;               // I/O thread only
	std::atomic<bool> open_now{false};
	std::thread thread;
	Parsed_url url;

	std::mutex mutex; // guards the handlers
	std::function<void()> open_handler, closed_handler;
	std::function<void(const Lobby_frame&)> message_handler;
	std::function<void(const std::string&)> error_handler;

	// Copies the handler under the lock and leaves the call to the caller, so a handler may set
	// handlers itself without deadlock.
	template <class H> H get(const H& slot) {
		std::lock_guard<std::mutex> lock(mutex);
		return slot;
	}

	beast::tcp_stream& lowest() {
		return plain ? beast::get_lowest_layer(*plain) : beast::get_lowest_layer(*secure);
	}
	template <class F> void with_ws(F&& f) {
		if (plain) f(*plain);
		else f(*secure);
	}

	void fail(const beast::error_code& ec) {
		if (ended) return;
		// A close asked for here, a normal close by the lobby and a cancelled operation are not
		// reported as errors, but they still end the connection.
		if (!closing && ec != websocket::error::closed && ec != asio::error::operation_aborted) {
			if (auto h = get(error_handler)) h(text_of(ec));
		}
		end();
	}
	void end() {
		if (ended) return;
		// Set before the socket is closed: the operations this cancels complete later through
		// fail, which then returns at once, so closed is reported once.
		ended = true;
		open_now = false;
		beast::error_code ignored;
		lowest().socket().close(ignored);
		close_timer.cancel();
		if (auto h = get(closed_handler)) h();
	}

	void start() {
		if (url.tls) {
			tls.set_verify_mode(ssl::verify_peer);
			if (!settings.ca_file.empty()) {
				tls.load_verify_file(settings.ca_file);
			} else {
				tls.set_default_verify_paths();
			}
			secure.emplace(io, tls);
			// Names the host in the TLS handshake, so that a server with several certificates can
			// choose the right one; it has to be set before the handshake starts.
			if (!SSL_set_tlsext_host_name(secure->next_layer().native_handle(), url.host.c_str())) {
				throw std::runtime_error("the lobby's host name cannot be sent");
			}
			// Checking the chain alone would accept a valid certificate issued for another host;
			// this also compares the name.
			secure->next_layer().set_verify_callback(ssl::host_name_verification(url.host));
		} else {
			plain.emplace(io);
		}
		with_ws([this](auto& ws) {
			// A longer message makes the read fail, which ends the connection.
			ws.read_message_max(settings.max_message_size);
			ws.auto_fragment(false);
		});
		// One deadline for all the steps, not restarted between them: with 10000 ms, a lookup that
		// takes 4 s leaves 6 s for the rest.
		lowest().expires_after(std::chrono::milliseconds(settings.connect_timeout_ms));
		auto self = shared_from_this();
		// The resolver has no deadline of its own; the stream's covers every step up to the upgrade.
		resolve_timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(settings.connect_timeout_ms));
		resolve_timer->async_wait([self](const beast::error_code& ec) {
			if (!ec) self->resolver.cancel();
		});
		resolver.async_resolve(url.host, url.port, [self](const beast::error_code& ec, tcp::resolver::results_type results) {
			// A wait left pending would keep io.run() from returning until the limit passed, and
			// the destructor's join with it.
			self->resolve_timer->cancel();
			if (ec) {
				// Both the timer and request_close cancel the resolver with the same error;
				// closing tells them apart, and only the timer's counts as a time-out.
				return self->fail(ec == asio::error::operation_aborted && !self->closing ? beast::error::timeout : ec);
			}
			// A close can arrive when this completion is already queued and can no longer be
			// cancelled, so the steps check for it again.
			if (self->closing) return self->end();
			self->lowest().async_connect(results, [self](const beast::error_code& ec2, const tcp::endpoint&) {
				if (ec2) return self->fail(ec2);
				if (self->closing) return self->end();
				if (self->secure) {
					self->secure->next_layer().async_handshake(ssl::stream_base::client, [self](const beast::error_code& ec3) {
						if (ec3) return self->fail(ec3);
						self->upgrade();
					});
				} else {
					self->upgrade();
				}
			});
		});
	}
	std::shared_ptr<asio::steady_timer> resolve_timer;

	void upgrade() {
		if (closing) return end();
		auto self = shared_from_this();
		with_ws([self](auto& ws) {
			// The brackets parse_url removed go back on for the Host header: "::1" with port 443
			// becomes "[::1]:443".
			const std::string host = self->url.host.find(':') != std::string::npos ? "[" + self->url.host + "]" : self->url.host;
			ws.async_handshake(host + ":" + self->url.port, self->url.target, [self](const beast::error_code& ec) {
				if (ec) return self->fail(ec);
				// From here websocket's own time-outs govern: none while idle, no pings.
				self->lowest().expires_never();
				self->with_ws([](auto& w) {
					websocket::stream_base::timeout t{};
					t.handshake_timeout = std::chrono::seconds(5);
					t.idle_timeout = websocket::stream_base::none();
					t.keep_alive_pings = false;
					w.set_option(t);
				});
				if (self->closing) return self->shut();
				self->open_now = true;
				if (auto h = self->get(self->open_handler)) h();
				self->read();
				self->write_next();
			});
		});
	}

	void read() {
		auto self = shared_from_this();
		with_ws([self](auto& ws) {
			ws.async_read(self->buffer, [self](const beast::error_code& ec, size_t) {
				if (ec) return self->fail(ec);
				Lobby_frame frame;
				self->with_ws([&](auto& w) { frame.binary = w.got_binary(); });
				// The data is copied out before the buffer is emptied for the next message. The
				// next read starts only after the handler returns, so messages are delivered one
				// at a time and in order, and a slow handler holds up writes too.
				frame.data = beast::buffers_to_string(self->buffer.data());
				self->buffer.consume(self->buffer.size());
				if (auto h = self->get(self->message_handler)) h(frame);
				if (!self->ended) self->read();
			});
		});
	}

	void queue(std::string text) {
		// Checked again on the I/O thread, because the socket may have closed since send looked.
		if (!open_now || closing || ended) return;
		outgoing.push_back(std::move(text));
		write_next();
	}
	void write_next() {
		// Beast allows only one write at a time on a stream; the completion below starts the next.
		if (writing || outgoing.empty() || !open_now || closing) return;
		writing = true;
		auto self = shared_from_this();
		with_ws([self](auto& ws) {
			ws.text(true);
			// The buffer only points at the string, so it stays at the front of the queue until
			// the write completes. Adding to a deque's end does not move it.
			ws.async_write(asio::buffer(self->outgoing.front()), [self](const beast::error_code& ec, size_t) {
				self->writing = false;
				self->outgoing.pop_front();
				if (ec) return self->fail(ec);
				self->write_next();
			});
		});
	}

	void request_close() {
		if (closing || ended) return;
		// From here write_next starts nothing more, so texts still queued are dropped.
		closing = true;
		if (open_now) {
			shut();
		} else {
			// Still connecting: cutting the socket ends whichever step is under way.
			resolver.cancel();
			beast::error_code ignored;
			lowest().socket().cancel(ignored);
			lowest().socket().close(ignored);
		}
	}
	// The close handshake and the timer race; the first to finish calls end, and the other finds
	// ended set.
	void shut() {
		auto self = shared_from_this();
		// A lobby that never answers the close does not hold the socket open.
		close_timer.expires_after(std::chrono::seconds(1));
		close_timer.async_wait([self](const beast::error_code& ec) {
			if (!ec) self->end();
		});
		with_ws([self](auto& ws) {
			ws.async_close(websocket::close_code::normal, [self](const beast::error_code&) { self->end(); });
		});
	}
};

Lobby_websocket::Lobby_websocket(Lobby_websocket_settings settings) : impl(std::make_shared<Impl>(std::move(settings))) {}

Lobby_websocket::~Lobby_websocket() {
	// A socket never opened has no I/O thread to run a close; a handler
	// posted to it would hold the state for ever.
	if (!impl->thread.joinable()) {
		return;
	}
	close();
	if (impl->thread.joinable()) {
		// A handler may release the last reference to the socket on the I/O thread, which cannot
		// join itself. Detaching works because the thread's function holds Impl.
		if (impl->thread.get_id() == std::this_thread::get_id()) {
			impl->thread.detach();
		} else {
			impl->thread.join();
		}
	}
}

void Lobby_websocket::on_open(std::function<void()> handler) {
	std::lock_guard<std::mutex> lock(impl->mutex);
	impl->open_handler = std::move(handler);
}
void Lobby_websocket::on_message(std::function<void(const Lobby_frame&)> handler) {
	std::lock_guard<std::mutex> lock(impl->mutex);
	impl->message_handler = std::move(handler);
}
void Lobby_websocket::on_error(std::function<void(const std::string&)> handler) {
	std::lock_guard<std::mutex> lock(impl->mutex);
	impl->error_handler = std::move(handler);
}
void Lobby_websocket::on_closed(std::function<void()> handler) {
	std::lock_guard<std::mutex> lock(impl->mutex);
	impl->closed_handler = std::move(handler);
}

void Lobby_websocket::open(const std::string& url) {
	// The thread stays joinable after the connection ends, so an object connects only once. An
	// address refused below starts no thread and leaves open usable.
	if (impl->thread.joinable()) {
		throw std::invalid_argument("the lobby socket is open already");
	}
	impl->url = parse_url(url);
	auto self = impl;
	// Posted before the thread starts, since io.run() would return at once with no work waiting.
	asio::post(impl->io, [self] {
		try {
			self->start();
		} catch (const std::exception& e) {
			if (auto h = self->get(self->error_handler)) h(e.what());
			// Keeps a later request_close from reaching a stream that start never created.
			self->ended = true;
			if (auto h = self->get(self->closed_handler)) h();
		}
	});
	impl->thread = std::thread([self] { self->io.run(); });
}

bool Lobby_websocket::is_open() const {
	return impl->open_now.load();
}

void Lobby_websocket::send(std::string text) {
	if (!impl->open_now) return;
	auto self = impl;
	asio::post(impl->io, [self, text = std::move(text)]() mutable { self->queue(std::move(text)); });
}

void Lobby_websocket::close() {
	if (!impl->thread.joinable()) {
		return;
	}
	auto self = impl;
	asio::post(impl->io, [self] { self->request_close(); });
}
