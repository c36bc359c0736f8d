/*
 * Finds the address under which a lobby server sees this machine, and checks the lobby codes and
 * addresses that players type. A query goes from Friend_ask_public_ip through the run's single
 * Public_address_query to a detached thread, which connects, asks over TLS and parses the answer
 * down to a plain IPv4 text. The thread and its owner share a locked state, which callers poll
 * through public_address_known and lobby_public_address. A failed query also becomes known, with
 * an empty address.
 */
#include "friend/public_address.h"

#include "files/path_aliases.h"
#include "platform/local_socket.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>
#include <psa/crypto.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
constexpr size_t read_chunk = 1024;
constexpr size_t answer_limit = 4096;
constexpr size_t longest_address = 45;

bool is_space(char c) {
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_letter(char c) {
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
	return c >= '0' && c <= '9';
}

// Four decimal parts of 0 to 255, no leading zeros (which some readers
// take for octal), nothing else: what the co-op dialog shows is an address
// a guest can type, never text the server chose.
bool is_dotted_ipv4(std::string_view text) {
	int parts = 0;
	size_t p = 0;
	while (parts < 4) {
		const size_t start = p;
		int value = 0;
		// Three digits at most are read for a part, so the value cannot pass 999. In a last part
		// of 4567 the 7 is left over, and the final length test refuses the text.
		while (p < text.size() && is_digit(text[p]) && p - start < 3) {
			value = value * 10 + (text[p] - '0');
			++p;
		}
		const size_t digits = p - start;
		if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) {
			return false;
		}
		++parts;
		if (parts < 4) {
			if (p >= text.size() || text[p] != '.') {
				return false;
			}
			++p;
		}
	}
	return p == text.size();
}

bool logging_started = false;

// A decimal port of 1 to 65535, else 0.
int port_number(const std::string& text) {
	// The limit of five digits keeps the sum at 99999 or less, well inside an int; 65536 passes
	// the loop and is refused at the end.
	if (text.empty() || text.size() > 5) {
		return 0;
	}
	int port = 0;
	for (const char c : text) {
		if (!is_digit(c)) {
			return 0;
		}
		port = port * 10 + (c - '0');
	}
	return port <= 0xffff ? port : 0;
}
} // namespace

bool is_lobby_code(const std::string& text) {
	size_t end = text.size();
	while (end > 0 && is_space(text[end - 1])) {
		--end;
	}
	size_t p = 0;
	// Only blanks and tabs are skipped in front, while the end loses every kind of white space. A
	// leading line break therefore fails as a missing letter.
	while (p < end && (text[p] == ' ' || text[p] == '\t')) {
		++p;
	}
	if (p == end) {
		return false;
	}
	const size_t letters_start = p;
	while (p < end && is_letter(text[p])) {
		++p;
	}
	const size_t letters = p - letters_start;
	if (letters < 2 || p == end) {
		return false;
	}
	// One separator at most is skipped: "AB-12" and "AB12" both leave two digits, while "AB--12"
	// leaves "-12" and fails in the digit loop.
	if (text[p] == '-' || text[p] == ' ') {
		++p;
	}
	const size_t digits = end - p;
	if (digits < 1 || digits > 4) {
		return false;
	}
	for (; p < end; ++p) {
		if (!is_digit(text[p])) {
			return false;
		}
	}
	return true;
}

std::string normalise_lobby_url(const std::string& address, std::string& failure_text) {
	std::string url = address;
	// Slashes and white space are stripped in any mixture, before the scheme is looked for.
	while (!url.empty() && (url.back() == '/' || is_space(url.back()))) {
		url.pop_back();
	}
	if (url.find("://") == std::string::npos) {
		url = "wss://" + url;
	}
	if (url.rfind("wss://", 0) == 0) {
		return url;
	}
	for (const char* local : {"ws://127.0.0.1", "ws://localhost", "ws://[::1]"}) {
		const std::string prefix = local;
		// The host must end right after the prefix or go on with a port. A longer host name that
		// merely begins with localhost is refused, and so is a path without a port.
		if (url.rfind(prefix, 0) == 0 && (url.size() == prefix.size() || url[prefix.size()] == ':')) {
			return url;
		}
	}
	failure_text = "The lobby address must start with wss://";
	return {};
}

void init_network_logging() {
	if (!logging_started) {
		logging_started = true;
	}
}

bool network_logging_started() {
	return logging_started;
}

std::string ca_bundle_path() {
	std::string candidates[2];
	// The environment variable comes first, but if it is empty or its file cannot be opened, the
	// data directory's bundle is tried.
	if (const char* named = std::getenv("RTC_CA_FILE")) {
		candidates[0] = named;
	}
	candidates[1] = Path_aliases::expand_path("<DATA>/friend/cacert.pem");
	for (const std::string& path : candidates) {
		if (path.empty()) {
			continue;
		}
		// Opening the file only proves that it can be read; its contents are first parsed in
		// ask_over_tls.
		if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
			std::fclose(f);
			return path;
		}
	}
	return {};
}

int tls_send_bytes(void* context, const unsigned char* data, size_t length) {
	const int socket = *static_cast<const int*>(context);
	const long n = platform::socket_send(socket, data, length);
	// A socket error becomes a code that again() does not match, so the loops in ask_over_tls end
	// instead of retrying.
	return n < 0 ? MBEDTLS_ERR_SSL_INTERNAL_ERROR : static_cast<int>(n);
}

int tls_recv_bytes(void* context, unsigned char* buffer, size_t length) {
	const int socket = *static_cast<const int*>(context);
	const long n = platform::socket_receive(socket, buffer, length);
	return n < 0 ? MBEDTLS_ERR_SSL_INTERNAL_ERROR : static_cast<int>(n);
}

std::string public_address_from_answer(std::string_view answer) {
	const size_t head_end = answer.find("\r\n\r\n");
	// The blank line that ends the headers must have arrived, and the status must be 200 under
	// HTTP/1.1. The body is taken as it stands, so one in chunked encoding is not decoded and
	// gives an empty result.
	if (head_end == std::string_view::npos || answer.rfind("HTTP/1.1 200", 0) != 0) {
		return {};
	}
	std::string_view body = answer.substr(head_end + 4);
	while (!body.empty() && is_space(body.back())) {
		body.remove_suffix(1);
	}
	if (body.empty() || body.size() > longest_address || !is_dotted_ipv4(body)) {
		return {};
	}
	return std::string(body);
}

namespace {
// The TLS layer's objects, set up in the order it asks and released in
// every case.
struct Tls_session {
	mbedtls_ssl_context ssl;
	mbedtls_ssl_config config;
	mbedtls_x509_crt chain;
	mbedtls_entropy_context entropy;
	mbedtls_ctr_drbg_context random;
	// All five objects are initialised before anything can fail, so the destructor may free them
	// after an early return at any stage of the setup.
	Tls_session() {
		mbedtls_ssl_init(&ssl);
		mbedtls_ssl_config_init(&config);
		mbedtls_x509_crt_init(&chain);
		mbedtls_entropy_init(&entropy);
		mbedtls_ctr_drbg_init(&random);
	}
	// Users go before what they use: the ssl context before its configuration, the random
	// generator before its entropy source.
	~Tls_session() {
		mbedtls_ssl_free(&ssl);
		mbedtls_ssl_config_free(&config);
		mbedtls_x509_crt_free(&chain);
		mbedtls_ctr_drbg_free(&random);
		mbedtls_entropy_free(&entropy);
	}
	// The configuration keeps pointers to the chain and the generator beside it, which a copy
	// would leave pointing into the old object.
	Tls_session(const Tls_session&) = delete;
	Tls_session& operator=(const Tls_session&) = delete;
};

// These two codes mean that the TLS call is unfinished and must be repeated with the same
// arguments.
bool again(int r) {
	return r == MBEDTLS_ERR_SSL_WANT_READ || r == MBEDTLS_ERR_SSL_WANT_WRITE;
}

std::string ask_over_tls(int& socket, const std::string& host, const std::string& bundle) {
	Tls_session tls;
	// The parser returns a positive count when only some certificates in the bundle are unusable,
	// so just a negative result counts as failure.
	if (psa_crypto_init() != PSA_SUCCESS || bundle.empty() ||
	    mbedtls_x509_crt_parse_file(&tls.chain, bundle.c_str()) < 0) {
		return {};
	}
	if (mbedtls_ctr_drbg_seed(&tls.random, mbedtls_entropy_func, &tls.entropy, nullptr, 0) != 0 ||
	    mbedtls_ssl_config_defaults(&tls.config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
	                                MBEDTLS_SSL_PRESET_DEFAULT) != 0) {
		return {};
	}
	mbedtls_ssl_conf_authmode(&tls.config, MBEDTLS_SSL_VERIFY_REQUIRED);
	mbedtls_ssl_conf_ca_chain(&tls.config, &tls.chain, nullptr);
	mbedtls_ssl_conf_rng(&tls.config, mbedtls_ctr_drbg_random, &tls.random);
	// The host name is both sent to the server and compared with its certificate, which
	// VERIFY_REQUIRED makes a condition of the handshake.
	if (mbedtls_ssl_setup(&tls.ssl, &tls.config) != 0 || mbedtls_ssl_set_hostname(&tls.ssl, host.c_str()) != 0) {
		return {};
	}
	// The TLS layer keeps the address of the caller's socket variable, which therefore has to
	// outlive the session object.
	mbedtls_ssl_set_bio(&tls.ssl, &socket, tls_send_bytes, tls_recv_bytes, nullptr);

	int r = 0;
	do {
		r = mbedtls_ssl_handshake(&tls.ssl);
	} while (again(r));
	std::string answer;
	if (r == 0) {
		const std::string request =
		    "GET /ip HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: Orvan-Friend-Mode\r\nConnection: close\r\n\r\n";
		int written = 0;
		do {
			written = mbedtls_ssl_write(&tls.ssl, reinterpret_cast<const unsigned char*>(request.data()),
			                            request.size());
		} while (again(written));
		// A partial write is not continued: the answer stays empty, and so does the result.
		if (written == static_cast<int>(request.size())) {
			unsigned char chunk[read_chunk];
			for (;;) {
				const int n = mbedtls_ssl_read(&tls.ssl, chunk, sizeof chunk);
				if (again(n)) {
					continue;
				}
#ifdef MBEDTLS_ERR_SSL_RECEIVED_NEW_SESSION_TICKET
				if (n == MBEDTLS_ERR_SSL_RECEIVED_NEW_SESSION_TICKET) {
					continue;
				}
#endif
				// The end of the stream and a read error both stop the loop, and the parser judges
				// what has arrived. The size is tested before appending, so the answer can reach
				// 4096 + 1024 = 5120 bytes before the next read stops it.
				if (n <= 0 || answer.size() > answer_limit) {
					break;
				}
				answer.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
			}
		}
	}
	(void)mbedtls_ssl_close_notify(&tls.ssl);
	return public_address_from_answer(answer);
}

// The query on whatever thread runs it, given all it reads: nothing of
// the program's own state (settings, path aliases, the environment) is
// touched here, so a query still running at exit reads nothing freed.
std::string fetch_with_bundle(const std::string& host, const std::string& port, int time_limit_ms,
                              const std::string& bundle) {
	const int port_value = port_number(port);
	if (host.empty() || port_value == 0) {
		return {};
	}
	// The connect has the limit of every read and write: a lobby whose
	// address answers nothing holds the query no longer than a silent one.
	const platform::Connect_result link =
	    platform::socket_connect_bounded(host, port_value, time_limit_ms, platform::Address_family::ipv4);
	if (link.end != platform::Link_end::ok) {
		return {};
	}
	int socket = link.socket;
	std::string address;
	// Without time limits on the socket a silent server could block the reads for good, so the
	// query is not tried.
	if (platform::socket_set_blocking_timeouts(socket, time_limit_ms)) {
		address = ask_over_tls(socket, host, bundle);
	}
	// The TLS session was destroyed when ask_over_tls returned, so nothing uses the socket any
	// more.
	platform::socket_close(socket);
	return address;
}
} // namespace

// Blocks the calling thread until the answer or a failure; Public_address_query does the same work
// in the background.
std::string fetch_public_address(const std::string& host, const std::string& port, int time_limit_ms) {
	if (!platform::sockets_start()) {
		return {};
	}
	return fetch_with_bundle(host, port, time_limit_ms, ca_bundle_path());
}

// Kept apart from State so that the thread can let go of State first and still report that it has
// done so.
struct Public_address_query::Finished {
	std::mutex lock;
	std::condition_variable changed;
	bool done = false;
};

// The lock guards address, known and started. The finished pointer is set on construction and not
// replaced, so it is read without the lock.
struct Public_address_query::State {
	std::mutex lock;
	std::string address;
	bool known = false;
	bool started = false;
	std::shared_ptr<Finished> finished = std::make_shared<Finished>();
};

Public_address_query::Public_address_query() : state_(std::make_shared<State>()) {}

// Drops the owner's share of the state and does not wait for the thread.
Public_address_query::~Public_address_query() = default;

bool Public_address_query::start(const std::string& host, const std::string& port, int time_limit_ms) {
	{
		std::lock_guard<std::mutex> hold(state_->lock);
		if (state_->started) {
			return false;
		}
		// Set under the lock, so of two simultaneous calls only one launches a thread. It is not
		// set back, so a failed query is not repeated.
		state_->started = true;
	}
	// The thread holds the state as the owner does, so that an owner gone
	// first (a program ending while the network keeps the query waiting)
	// frees nothing the thread still writes.
	std::shared_ptr<State> state = state_;
	std::shared_ptr<Finished> finished = state_->finished;
	// Looked up here, on the caller's thread. If it comes out empty the thread still runs, and
	// ends with an empty address.
	const std::string bundle = platform::sockets_start() ? ca_bundle_path() : std::string();
	std::thread([state, finished, host, port, time_limit_ms, bundle]() mutable {
		const std::string address = fetch_with_bundle(host, port, time_limit_ms, bundle);
		{
			std::lock_guard<std::mutex> hold(state->lock);
			state->address = address;
			// Set in the same locked section as the address, so whoever sees known as true then
			// reads the final address.
			state->known = true;
		}
		// The share in State goes before done is set: a waiter that sees done knows the thread
		// holds State no longer. The lambda is mutable for this reset.
		state.reset();
		std::lock_guard<std::mutex> hold(finished->lock);
		finished->done = true;
		finished->changed.notify_all();
	}).detach();
	return true;
}

bool Public_address_query::known() const {
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->known;
}

std::string Public_address_query::address() const {
	std::lock_guard<std::mutex> hold(state_->lock);
	return state_->address;
}

std::shared_ptr<Public_address_query::Finished> Public_address_query::finished() const {
	return state_->finished;
}

bool Public_address_query::wait(const std::shared_ptr<Finished>& finished, int timeout_ms) {
	std::unique_lock<std::mutex> hold(finished->lock);
	// The condition is tested before waiting too, so a thread that ended earlier is reported at
	// once, and a spurious wake-up does not end the wait.
	return finished->changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return finished->done; });
}

namespace {
Public_address_query& run_query() {
	static Public_address_query query;
	return query;
}
} // namespace

std::string lobby_host_name(const std::string& url) {
	const std::string scheme = "wss://";
	if (url.rfind(scheme, 0) != 0) {
		return {};
	}
	// The search starts behind the scheme, whose own ':' and '/' would otherwise match. Without
	// either character the rest of the text is the host.
	const size_t end = url.find_first_of("/:", scheme.size());
	return url.substr(scheme.size(), end == std::string::npos ? std::string::npos : end - scheme.size());
}

void Friend_ask_public_ip(const std::string& lobby_address) {
	std::string ignored;
	const std::string url = normalise_lobby_url(lobby_address, ignored);
	if (url.rfind("wss://", 0) != 0) {
		return;
	}
	// Only the first call in a run has an effect; a later one with another lobby address leaves
	// the first query's answer in place.
	run_query().start(lobby_host_name(url), "443");
}

bool public_address_known() {
	return run_query().known();
}

std::string lobby_public_address() {
	return run_query().address();
}
