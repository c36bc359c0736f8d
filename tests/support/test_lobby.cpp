/*
 * Runs a small HTTP and WebSocket server for tests in a process of its own, and makes the
 * certificates it shows to TLS clients. Each connection goes from accept_next to sniff, which
 * picks plain or TLS, then to an Http_session that reads one request head. The session either
 * answers that request and finishes, or moves its stream into a Ws_socket that feeds the test's
 * rooms. The test and the server meet in the Shared block: a stop flag, two counters and the last
 * request head. Handlers hold a shared pointer to their session or socket, which keeps it alive
 * while an operation is pending.
 */
#include "support/test_lobby.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <new>
#include <stdexcept>

namespace test_support {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Error = beast::error_code;

// Bounds both the read buffer and the parser. A longer head fails the read, and the connection is
// dropped with no answer.
constexpr size_t head_limit = 8 * 1024;

void check(bool ok, const char* what) {
	if (!ok) {
		throw std::runtime_error(std::string("test certificate: ") + what);
	}
}

// The callback's void pointer lets one function serve certificates and keys. The data pointer
// refers to memory inside the BIO, so the text is copied out before the BIO is freed.
std::string pem_of(int (*write)(BIO*, void*), void* object) {
	BIO* bio = BIO_new(BIO_s_mem());
	check(bio != nullptr && write(bio, object) == 1, "PEM");
	char* data = nullptr;
	const long n = BIO_get_mem_data(bio, &data);
	std::string text(data, static_cast<size_t>(n));
	BIO_free(bio);
	return text;
}

int write_certificate(BIO* bio, void* x) {
	return PEM_write_bio_X509(bio, static_cast<X509*>(x));
}

int write_key(BIO* bio, void* key) {
	return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(key), nullptr, nullptr, 0, nullptr, nullptr);
}

// The context names both certificates because some values are computed: "hash" comes from the
// subject's public key, "keyid" from the issuer's key identifier. The subject's key must therefore
// be set before this is called. X509_add_ext stores a copy, so the extension is freed here.
void add_extension(X509* subject, X509* issuer, int nid, const char* value) {
	X509V3_CTX context;
	X509V3_set_ctx_nodb(&context);
	X509V3_set_ctx(&context, issuer, subject, nullptr, nullptr, 0);
	X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
	check(extension != nullptr && X509_add_ext(subject, extension, -1) == 1, "extension");
	X509_EXTENSION_free(extension);
}

// A certificate for the key with a random serial, valid from an hour ago
// for a day; the issuer's when given, else signed by the key itself.
X509* new_certificate(EVP_PKEY* key, const std::string& name, X509* issuer, EVP_PKEY* issuer_key) {
	X509* x = X509_new();
	check(x != nullptr, "new");
	unsigned char serial[8];
	check(RAND_bytes(serial, sizeof serial) == 1, "serial");
	// Clearing the top bit keeps the serial below 2^63, so it fits eight bytes as a positive DER
	// integer: a first byte of 0xc1 becomes 0x41.
	serial[0] &= 0x7f;
	BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
	check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x)) != nullptr, "serial");
	BN_free(number);
	// The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
	check(X509_set_version(x, 2) == 1, "version");
	X509_gmtime_adj(X509_getm_notBefore(x), -3600);
	X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
	check(X509_set_pubkey(x, key) == 1, "public key");
	X509_NAME* subject = X509_get_subject_name(x);
	X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
	                           -1, 0);
	// Without an issuer the certificate names itself, as a root does. The signature is left to the
	// caller, since it has to cover the extensions added afterwards.
	check(X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : subject) == 1, "issuer");
	(void)issuer_key;
	return x;
}

EVP_PKEY* new_key() {
	EVP_PKEY* key = EVP_EC_gen("P-256");
	check(key != nullptr, "key");
	return key;
}

// Sixteen bytes hold either address form. An IPv6 address has to come without brackets: "::1"
// passes, "[::1]" does not.
bool is_ip_address(const std::string& text) {
	unsigned char bytes[16];
	return inet_pton(AF_INET, text.c_str(), bytes) == 1 || inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}
} // namespace

// Owns the OpenSSL objects. Both free functions accept null, so a Test_ca whose constructor throws
// halfway still releases what it had made.
struct Test_ca::Keys {
	EVP_PKEY* key = nullptr;
	X509* certificate = nullptr;
	~Keys() {
		X509_free(certificate);
		EVP_PKEY_free(key);
	}
};

Test_ca::Test_ca(const std::string& name) : keys_(std::make_unique<Keys>()) {
	keys_->key = new_key();
	keys_->certificate = new_certificate(keys_->key, name, nullptr, nullptr);
	X509* x = keys_->certificate;
	add_extension(x, x, NID_basic_constraints, "critical,CA:TRUE");
	add_extension(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
	// This identifier must be in place before issue() runs, because "keyid" there copies it from
	// this certificate.
	add_extension(x, x, NID_subject_key_identifier, "hash");
	check(X509_sign(x, keys_->key, EVP_sha256()) > 0, "sign");
	certificate_ = pem_of(write_certificate, x);
}

// Defined here, where Keys is a complete type, as the unique_ptr needs that to delete it.
Test_ca::~Test_ca() = default;

Tls_identity Test_ca::issue(const std::string& host_name) const {
	EVP_PKEY* key = new_key();
	X509* x = new_certificate(key, host_name, keys_->certificate, keys_->key);
	add_extension(x, keys_->certificate, NID_basic_constraints, "critical,CA:FALSE");
	add_extension(x, keys_->certificate, NID_key_usage, "critical,digitalSignature,keyEncipherment");
	add_extension(x, keys_->certificate, NID_ext_key_usage, "serverAuth");
	const std::string alt = (is_ip_address(host_name) ? "IP:" : "DNS:") + host_name;
	add_extension(x, keys_->certificate, NID_subject_alt_name, alt.c_str());
	add_extension(x, keys_->certificate, NID_authority_key_identifier, "keyid");
	// Signed with the authority's key, not the new one, and last, so that the signature covers
	// every extension above.
	check(X509_sign(x, keys_->key, EVP_sha256()) > 0, "sign");
	Tls_identity identity{pem_of(write_certificate, x), pem_of(write_key, key)};
	X509_free(x);
	EVP_PKEY_free(key);
	return identity;
}

void Test_ca::write_bundle(const std::string& path) const {
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << certificate_;
	check(out.good(), "bundle file");
}

namespace {
// The event loop of the lobby's process and what every connection shares.
struct Lobby_server {
	// Declared first because the acceptor and the timer below are built from it.
	asio::io_context io;
	ssl::context tls{ssl::context::tls_server};
	tcp::acceptor acceptor{io};
	asio::steady_timer watch{io};
	const Test_lobby_options& options;
	std::atomic<bool>& stopping;
	std::atomic<int>& connections;
	std::atomic<int>& ip_requests;
	std::function<void(const std::string&)> record_request;
	std::chrono::steady_clock::time_point end;

	explicit Lobby_server(const Test_lobby_options& o, std::atomic<bool>& s, std::atomic<int>& c, std::atomic<int>& i)
	    : options(o), stopping(s), connections(c), ip_requests(i) {}
};

// A WebSocket over either a plain or a TLS stream. Reading and writing run side by side, with one
// read pending at a time and one write. writing_ marks a write in progress, closing_ a close asked
// for, and ended_ a failed or finished read.
template <class Stream>
class Ws_socket : public Lobby_socket, public std::enable_shared_from_this<Ws_socket<Stream>> {
public:
	Ws_socket(Lobby_server& server, Stream&& stream) : server_(server), ws_(std::move(stream)) {}

	void accept(const http::request<http::empty_body>& request, const std::string& path, bool tls) {
		auto self = this->shared_from_this();
		// Http_session has already taken the request off the stream, so the handshake is given it
		// instead of reading one.
		ws_.async_accept(request, [self, path, tls](Error e) {
			if (e) {
				return;
			}
			// The rooms set their callbacks in this call, so it has to come before the first read.
			self->server_.options.rooms->opened(self, path, tls);
			self->read();
		});
	}

	void send(const std::string& text) override {
		if (ended_ || closing_) {
			return;
		}
		// The write in progress points into the front string without copying it. A deque leaves
		// its elements in place on push_back, so queueing more is harmless to that write.
		out_.push_back(text);
		if (!writing_) {
			write_next();
		}
	}

	void close() override {
		if (closing_ || ended_) {
			return;
		}
		// From here send() drops new text. If a write is running, its handler starts the close
		// once the queue is empty.
		closing_ = true;
		if (!writing_) {
			close_now();
		}
	}

	void after(int ms, std::function<void()> call) override {
		auto timer = std::make_shared<asio::steady_timer>(server_.io, std::chrono::milliseconds(ms));
		std::weak_ptr<Ws_socket> weak = this->shared_from_this();
		// The handler holds the timer, which would otherwise be cancelled on return from this
		// method. It holds the socket only weakly, so a long delay does not keep an ended
		// connection alive.
		timer->async_wait([timer, weak, call = std::move(call)](Error e) {
			if (!e && weak.lock()) {
				call();
			}
		});
	}

private:
	void read() {
		auto self = this->shared_from_this();
		ws_.async_read(buffer_, [self](Error e, size_t n) {
			// A normal close by either side also arrives here as an error, so this is the one
			// place that leads to end().
			if (e) {
				self->end();
				return;
			}
			const std::string message = beast::buffers_to_string(self->buffer_.data());
			self->buffer_.consume(n);
			if (self->on_message) {
				self->on_message(message);
			}
			self->read();
		});
	}

	void write_next() {
		writing_ = true;
		ws_.text(true);
		auto self = this->shared_from_this();
		ws_.async_write(asio::buffer(out_.front()), [self](Error e, size_t) {
			// Popped only now, because the text had to stay in memory until the write was over.
			self->out_.pop_front();
			if (e) {
				self->writing_ = false;
				self->out_.clear();
				return;
			}
			if (!self->out_.empty()) {
				self->write_next();
				return;
			}
			self->writing_ = false;
			if (self->closing_) {
				self->close_now();
			}
		});
	}

	void close_now() {
		// The handler only keeps the socket alive. The pending read fails as the connection
		// closes, and that reports the end.
		auto self = this->shared_from_this();
		ws_.async_close(websocket::close_code::normal, [self](Error) {});
	}

	void end() {
		if (ended_) {
			return;
		}
		// Set before the callback, so a send() or close() made from inside on_closed does nothing.
		ended_ = true;
		if (on_closed) {
			on_closed();
		}
		// The room's callbacks may hold this socket; let go of them.
		on_message = nullptr;
		on_closed = nullptr;
	}

	Lobby_server& server_;
	websocket::stream<Stream> ws_;
	beast::flat_buffer buffer_;
	std::deque<std::string> out_;
	bool writing_ = false;
	bool closing_ = false;
	bool ended_ = false;
};

// Serves a single request on one connection, over a plain or a TLS stream.
template <class Stream>
class Http_session : public std::enable_shared_from_this<Http_session<Stream>> {
public:
	static constexpr bool tls = !std::is_same_v<Stream, beast::tcp_stream>;

	Http_session(Lobby_server& server, Stream&& stream) : server_(server), stream_(std::move(stream)) {}

	void start() {
		auto self = this->shared_from_this();
		if constexpr (tls) {
			stream_.async_handshake(ssl::stream_base::server, [self](Error e) {
				if (!e) {
					self->read_head();
				}
			});
		} else {
			read_head();
		}
	}

private:
	void read_head() {
		auto self = this->shared_from_this();
		asio::async_read_until(stream_, asio::dynamic_buffer(raw_, head_limit), "\r\n\r\n",
		                       [self](Error e, size_t n) { self->on_head(e, n); });
	}

	void on_head(Error e, size_t n) {
		if (e) {
			return;
		}
		// The read may have taken in bytes past the blank line; n counts up to and including it,
		// so only the head is kept.
		const std::string head = raw_.substr(0, n);
		server_.record_request(head);
		http::request_parser<http::empty_body> parser;
		parser.header_limit(head_limit);
		Error parse_error;
		parser.put(asio::buffer(head), parse_error);
		if (parse_error || !parser.is_header_done()) {
			return;
		}
		request_ = parser.release();
		const std::string path(request_.target());
		if (websocket::is_upgrade(request_)) {
			if (server_.options.rooms && server_.options.rooms->wants(path)) {
				// The stream is moved away here, so the session must not use it again and returns
				// at once.
				auto socket = std::make_shared<Ws_socket<Stream>>(server_, std::move(stream_));
				socket->accept(request_, path, tls);
				return;
			}
			answer(http::status::not_found, "no such room");
			return;
		}
		if (request_.method() == http::verb::get && path == "/ip") {
			// Counted on arrival, so a test can see the request before a delayed answer has left.
			++server_.ip_requests;
			const Ip_answer& ip = server_.options.ip;
			if (ip.delay_ms <= 0) {
				answer(static_cast<http::status>(ip.status), ip.body);
				return;
			}
			auto self = this->shared_from_this();
			timer_ = std::make_unique<asio::steady_timer>(server_.io, std::chrono::milliseconds(ip.delay_ms));
			timer_->async_wait([self](Error) {
				const Ip_answer& later = self->server_.options.ip;
				self->answer(static_cast<http::status>(later.status), later.body);
			});
			return;
		}
		answer(http::status::not_found, "not here");
	}

	void answer(http::status status, const std::string& body) {
		// 11 stands for HTTP/1.1. The response is a member because the asynchronous write refers
		// to it until it completes.
		response_.version(11);
		response_.result(status);
		response_.set(http::field::content_type, "text/plain");
		response_.keep_alive(false);
		response_.body() = body;
		response_.prepare_payload();
		auto self = this->shared_from_this();
		http::async_write(stream_, response_, [self](Error, size_t) { self->finish(); });
	}

	void finish() {
		if constexpr (tls) {
			auto self = this->shared_from_this();
			// Sends the TLS closing alert first, then closes the socket whatever came of it.
			stream_.async_shutdown([self](Error) { beast::get_lowest_layer(self->stream_).close(); });
		} else {
			Error ignored;
			// Ends only the sending side, so the client can read the body to its end; the socket
			// itself closes with the session.
			stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
		}
	}

	Lobby_server& server_;
	Stream stream_;
	std::string raw_;
	http::request<http::empty_body> request_;
	http::response<http::string_body> response_;
	std::unique_ptr<asio::steady_timer> timer_;
};

// A first byte of 22 is a TLS handshake record: wss:// and https://;
// anything else is plain HTTP on the same port.
void sniff(Lobby_server& server, std::shared_ptr<tcp::socket> socket) {
	auto first = std::make_shared<unsigned char>(0);
	// Peeking leaves the byte in the socket, so the TLS handshake or the HTTP read that follows
	// still sees it. The byte is shared with the handler because it must outlast this call.
	socket->async_receive(asio::buffer(first.get(), 1), tcp::socket::message_peek,
	                      [&server, socket, first](Error e, size_t n) {
		                      if (e || n != 1) {
			                      return;
		                      }
		                      if (*first == 0x16) {
			                      using Tls_stream = beast::ssl_stream<beast::tcp_stream>;
			                      std::make_shared<Http_session<Tls_stream>>(
			                          server, Tls_stream(beast::tcp_stream(std::move(*socket)), server.tls))
			                          ->start();
			                      return;
		                      }
		                      std::make_shared<Http_session<beast::tcp_stream>>(server,
		                                                                        beast::tcp_stream(std::move(*socket)))
		                          ->start();
	                      });
}

void accept_next(Lobby_server& server) {
	server.acceptor.async_accept([&server](Error e, tcp::socket socket) {
		if (e) {
			// Only a cancelled accept ends the chain; after another error the server goes on
			// accepting.
			if (e != asio::error::operation_aborted) {
				accept_next(server);
			}
			return;
		}
		// Counted before a byte has arrived, so a client that connects and stays silent counts
		// too.
		++server.connections;
		sniff(server, std::make_shared<tcp::socket>(std::move(socket)));
		accept_next(server);
	});
}

// Ends the loop once the test says so or the lifetime is over.
void watch(Lobby_server& server) {
	// The stop flag is set from another process and cannot wake this loop, so it is polled every
	// 20 ms.
	server.watch.expires_after(std::chrono::milliseconds(20));
	server.watch.async_wait([&server](Error e) {
		if (e) {
			return;
		}
		if (server.stopping || std::chrono::steady_clock::now() >= server.end) {
			server.io.stop();
			return;
		}
		watch(server);
	});
}
} // namespace

// The Shared block must be built in the shared memory before the process starts, since serve()
// uses it from the beginning.
Test_lobby::Test_lobby(Test_lobby_options options)
    : options_(std::move(options)), process_("test lobby", sizeof(Shared), 16),
      shared_(new (process_.shared_memory()) Shared) {
	process_.start([this] { serve(); });
}

Test_lobby::~Test_lobby() {
	// The flag goes first, or the wait would last until the server's lifetime ran out. The block
	// is destroyed only after the server is done with it.
	shared_->stopping = true;
	process_.wait();
	shared_->~Shared();
}

std::string Test_lobby::url(const std::string& host, bool tls) const {
	return std::string(tls ? "wss://" : "ws://") + host + ":" + std::to_string(process_.port());
}

std::string Test_lobby::last_request() const {
	const size_t n = std::min(shared_->last_request_length.load(std::memory_order_acquire), sizeof shared_->last_request);
	return std::string(shared_->last_request, n);
}

void Test_lobby::serve() {
	Lobby_server server(options_, shared_->stopping, shared_->connections, shared_->ip_requests);
	server.end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.lifetime_ms);
	server.record_request = [this](const std::string& head) {
		const size_t n = std::min(head.size(), sizeof shared_->last_request);
		std::memcpy(shared_->last_request, head.data(), n);
		// Stored after the bytes, with release, so that last_request() sees them once it has
		// loaded this length. A head of 5000 bytes is kept as its first 4096.
		shared_->last_request_length.store(n, std::memory_order_release);
	};
	if (!options_.identity.certificate.empty()) {
		server.tls.use_certificate_chain(asio::buffer(options_.identity.certificate));
		server.tls.use_private_key(asio::buffer(options_.identity.key), ssl::context::pem);
	}
	server.acceptor.assign(tcp::v4(), process_.listener());
	// The accept and the timer have to be pending before run(), which returns at once when it has
	// no work.
	accept_next(server);
	watch(server);
	server.io.run();
}
} // namespace test_support
