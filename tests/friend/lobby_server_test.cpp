// The test lobby itself, as the lobby's tests lean on it: WebSocket
// upgrades over ws:// and wss:// on the one port reach the rooms a test
// plugs in, and nothing else does.
#include "support/test_lobby.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using test_support::Lobby_rooms;
using test_support::Lobby_socket;
using test_support::Test_ca;
using test_support::Test_lobby;
using test_support::Test_lobby_options;

// Greets each socket a little after it opens, answers every message with
// what it came over, and closes on "bye".
class Echo_rooms : public Lobby_rooms {
public:
	// A prefix match, so a query string does no harm: "/echo/secure?x=1" is taken, while
	// "/nowhere" is turned down and gets the 404.
	bool wants(const std::string& path) override { return path.rfind("/echo", 0) == 0; }
	void opened(std::shared_ptr<Lobby_socket> socket, const std::string& path, bool tls) override {
		// Both callbacks hold the socket weakly. The message handler is stored in the socket
		// itself, so a shared pointer captured there would form a cycle and the socket would never
		// be freed.
		std::weak_ptr<Lobby_socket> weak = socket;
		const std::string how = tls ? "wss" : "ws";
		socket->after(10, [weak, path] {
			if (auto s = weak.lock()) {
				s->send("hello " + path);
			}
		});
		socket->on_message = [weak, how](const std::string& message) {
			if (auto s = weak.lock()) {
				s->send(how + ":" + message);
				// The answer goes out before the close, so the client still reads "ws:bye" or
				// "wss:bye" and then meets the close.
				if (message == "bye") {
					s->close();
				}
			}
		};
	}
};

template <class Stream>
std::string read_text(websocket::stream<Stream>& ws) {
	// A read appends one whole message to the buffer; a fresh buffer for each call keeps two
	// answers from running together.
	beast::flat_buffer buffer;
	ws.read(buffer);
	return beast::buffers_to_string(buffer.data());
}

template <class Stream>
void talk(websocket::stream<Stream>& ws, const std::string& path, const std::string& how) {
	ws.handshake("localhost", path);
	EXPECT_EQ(read_text(ws), "hello " + path);
	// The temporary strings live until the end of their statements, which is long enough because
	// these writes block. Two messages go out before either answer is read, so the answers must
	// also come back in order.
	ws.write(asio::buffer(std::string("one")));
	ws.write(asio::buffer(std::string("two")));
	EXPECT_EQ(read_text(ws), how + ":one");
	EXPECT_EQ(read_text(ws), how + ":two");
	ws.write(asio::buffer(std::string("bye")));
	EXPECT_EQ(read_text(ws), how + ":bye");
	// The room's close reaches the client as a normal close.
	beast::flat_buffer rest;
	// The error code overload is needed here: the close would otherwise arrive as an exception and
	// end the test.
	beast::error_code e;
	ws.read(rest, e);
	EXPECT_EQ(e, websocket::error::closed);
}

struct Lobby_with_rooms {
	// The authority must stay declared before the lobby: members are built in this order, and the
	// lobby's options ask it for the certificate.
	Test_ca ca;
	Test_lobby lobby;
	Lobby_with_rooms() : lobby(options(ca)) {}
	static Test_lobby_options options(const Test_ca& ca) {
		Test_lobby_options o;
		o.identity = ca.issue("localhost");
		o.rooms = std::make_shared<Echo_rooms>();
		o.lifetime_ms = 10000;
		return o;
	}
};

TEST(Test_lobby, UpgradesOnePortToPlainAndTlsWebSocketsForTheRooms) {
	Lobby_with_rooms l;
	asio::io_context io;
	const auto endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"), l.lobby.port());
	{
		websocket::stream<tcp::socket> ws(io);
		ws.next_layer().connect(endpoint);
		talk(ws, "/echo/plain", "ws");
	}
	{
		ssl::context tls(ssl::context::tls_client);
		tls.add_certificate_authority(asio::buffer(l.ca.certificate()));
		tls.set_verify_mode(ssl::verify_peer);
		websocket::stream<ssl::stream<tcp::socket>> ws(io, tls);
		// The order matters: connect, name the host for SNI, set the name check, shake hands over
		// TLS, and then let talk() do the WebSocket handshake inside the encrypted stream.
		beast::get_lowest_layer(ws).connect(endpoint);
		ASSERT_TRUE(SSL_set_tlsext_host_name(ws.next_layer().native_handle(), "localhost"));
		ws.next_layer().set_verify_callback(ssl::host_name_verification("localhost"));
		ws.next_layer().handshake(ssl::stream_base::client);
		talk(ws, "/echo/secure?x=1", "wss");
	}
	EXPECT_EQ(l.lobby.connections(), 2);
	EXPECT_EQ(l.lobby.url("localhost"), "wss://localhost:" + std::to_string(l.lobby.port()));
	EXPECT_EQ(l.lobby.url("127.0.0.1", false), "ws://127.0.0.1:" + std::to_string(l.lobby.port()));
}

TEST(Test_lobby, AnUpgradeNoRoomWantsIsRefused) {
	Lobby_with_rooms l;
	asio::io_context io;
	tcp::socket socket(io);
	socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), l.lobby.port()));
	const std::string request = "GET /nowhere HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
	                            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
	                            "Sec-WebSocket-Version: 13\r\n\r\n";
	asio::write(socket, asio::buffer(request));
	std::string answer;
	beast::error_code e;
	// This reads until the lobby closes the connection, so a lobby that refused but kept the
	// socket open would hang the test. The end of the stream lands in the error code.
	asio::read(socket, asio::dynamic_buffer(answer), e);
	EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
	EXPECT_EQ(l.lobby.last_request(), request);
}
} // namespace
