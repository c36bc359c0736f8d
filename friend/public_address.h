#ifndef LNTF_FRIEND_PUBLIC_ADDRESS_H
#define LNTF_FRIEND_PUBLIC_ADDRESS_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// What the internet calls this host, asked once per run of the lobby
// server over HTTPS, and the small rules of lobby addresses and codes.

// Whether a typed join text is a lobby room code (letters, an optional '-'
// or ' ', one to four digits) rather than a host address.
bool is_lobby_code(const std::string& text);
// The lobby address to connect to ("wss://" put in front when it has no
// scheme; plain "ws://" only to this machine), or empty with failure_text
// set.
std::string normalise_lobby_url(const std::string& address, std::string& failure_text);
// Asks for the WebRTC layer's log at warning level, once per run, before a
// lobby room opens or a guest joins through the lobby; the layer reads
// network_logging_started when it starts and logs only warnings and worse.
void init_network_logging();
bool network_logging_started();
// The certificate bundle for TLS: $RTC_CA_FILE, else <DATA>/friend/cacert.pem;
// the first that can be read, else empty.
std::string ca_bundle_path();

// One public-address query and its answer. The query runs on a thread of
// its own that shares its state with the owner, so the owner can go (at
// exit, say) while the query still waits on the network.
class Public_address_query {
public:
	Public_address_query();
	~Public_address_query();
	Public_address_query(const Public_address_query&) = delete;
	Public_address_query& operator=(const Public_address_query&) = delete;

	// Starts the query of host at port once; later calls do nothing.
	// Answers whether this call started it.
	bool start(const std::string& host, const std::string& port, int time_limit_ms = 5000);
	bool known() const;
	std::string address() const;
	// Ready once the query's thread has let go of everything it uses.
	struct Finished;
	std::shared_ptr<Finished> finished() const;
	// Waits at most timeout_ms for the thread to end; true when it has.
	static bool wait(const std::shared_ptr<Finished>& finished, int timeout_ms);

private:
	struct State;
	std::shared_ptr<State> state_;
};

// The host name of a "wss://" lobby address: up to the first '/' or ':'.
// Empty for any other address.
std::string lobby_host_name(const std::string& url);

// The run's query, asked of the host of the lobby address (its port and
// path are not used) on port 443, once.
void Friend_ask_public_ip(const std::string& lobby_address);
bool public_address_known();
std::string lobby_public_address();

// The query itself: "GET /ip" over TLS (the bundle's chain and the host
// name verified), at most time_limit_ms for the connect and for each read
// and write. Empty on any failure.
std::string fetch_public_address(const std::string& host, const std::string& port = "443",
                                 int time_limit_ms = 5000);
// The address in an HTTP answer: status 200 and a body of a plain IPv4
// address; empty otherwise.
std::string public_address_from_answer(std::string_view answer);

// The byte transport under the TLS layer: the context is a pointer to the
// socket handle (int). The count moved, 0 when the peer ended the stream,
// the TLS layer's internal-error code on a socket error.
int tls_send_bytes(void* context, const unsigned char* data, size_t length);
int tls_recv_bytes(void* context, unsigned char* buffer, size_t length);

#endif
