// The map-editor link over loopback: status round trips between a client
// and the polled server (a request frame, the dispatcher's 19-byte record
// back), beside a plain TCP echo of the same sizes in the same thread; and
// one idle poll, with map-edit mode on and no editor, and with an editor
// connected that sends nothing; and the worst main-loop pass under an
// editor that floods the link with frames (reading its replies, or leaving
// them unread), beside the worst pass of a plain TCP echo under the same
// flood. The link's output lines go nowhere.
#include "files/path_aliases.h"
#include "platform/local_socket.h"
#include "support/paired_rate.h"
#include "support/temp_dir.h"
#include "tools/cheat.h"
#include "tools/editor_server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace {
constexpr unsigned char status_request[5] = {0x81, 0xf3, 0, 0, 6};
constexpr size_t status_reply = 5 + 19;

// The server on a temporary gamedat in map-edit mode, and optionally an
// editor connected to it; the link's lines are swallowed.
struct Link {
	test_support::Temp_dir dir;
	std::ostringstream sink;
	std::streambuf* saved = nullptr;
	int editor = -1;
	explicit Link(bool with_editor) {
		saved = std::cout.rdbuf(sink.rdbuf());
		Path_aliases::set_alias("<GAMEDAT>", dir.str());
		cheat.map_edit_mode = true;
		editor_server_open();
		if (!with_editor) {
			return;
		}
		uint16_t port = 0;
		platform::read_port_file(dir.str() + "/orvanserver", port);
		editor = platform::tcp_socket();
		platform::socket_connect_loopback(editor, port);
		platform::socket_wait_readable(editor_server_state().listen_socket, 5000);
		editor_server_poll();
	}
	~Link() {
		platform::socket_close(editor);
		editor_server_close();
		cheat.map_edit_mode = false;
		Path_aliases::remove_alias("<GAMEDAT>");
		std::cout.rdbuf(saved);
	}
	bool round_trip() {
		unsigned char reply[status_reply];
		if (!platform::socket_send_all(editor, status_request, sizeof status_request, 1000)) {
			return false;
		}
		platform::socket_wait_readable(editor_get_client_socket(), 1000);
		editor_server_poll();
		return platform::socket_receive_all(editor, reply, sizeof reply, 1000).end == platform::Read_end::complete;
	}
};

// A plain loopback TCP pair doing the same exchange by hand.
struct Echo {
	int listener = platform::tcp_socket();
	int client = -1;
	int server = -1;
	Echo() {
		platform::socket_bind_loopback(listener, 0);
		platform::socket_listen(listener, 1);
		client = platform::tcp_socket();
		platform::socket_connect_loopback(client, platform::socket_local_port(listener));
		platform::socket_wait_readable(listener, 5000);
		server = platform::socket_accept(listener);
	}
	~Echo() {
		for (int s : {listener, client, server}) {
			platform::socket_close(s);
		}
	}
	bool round_trip() {
		unsigned char request[sizeof status_request];
		unsigned char reply[status_reply] = {};
		platform::socket_send_all(client, status_request, sizeof status_request, 1000);
		platform::socket_receive_all(server, request, sizeof request, 1000);
		platform::socket_send_all(server, reply, sizeof reply, 1000);
		return platform::socket_receive_all(client, reply, sizeof reply, 1000).end == platform::Read_end::complete;
	}
};

void BM_status_round_trip(benchmark::State& state) {
	Link link(true);
	for (auto _ : state) {
		if (!link.round_trip()) {
			state.SkipWithError("the link broke");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_status_round_trip);

void BM_tcp_echo_same_sizes(benchmark::State& state) {
	Echo echo;
	for (auto _ : state) {
		if (!echo.round_trip()) {
			state.SkipWithError("the echo broke");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_tcp_echo_same_sizes);

// Both exchanges in turn on processor time: the link's cost over the bare
// sockets' (ours / theirs below 1 means slower).
void BM_status_against_echo(benchmark::State& state) {
	Link link(true);
	Echo echo;
	constexpr int batch = 200;
	for (auto _ : state) {
		const Paired_spread s = paired_cpu_rate(
		    [&] {
			    for (int i = 0; i < batch; i++) {
				    link.round_trip();
			    }
		    },
		    batch,
		    [&] {
			    for (int i = 0; i < batch; i++) {
				    echo.round_trip();
			    }
		    },
		    batch, 15);
		report_spread(state, "link_vs_echo", s);
	}
}
BENCHMARK(BM_status_against_echo)->Iterations(1);

void BM_idle_poll_without_editor(benchmark::State& state) {
	Link link(false);
	for (auto _ : state) {
		editor_server_poll();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_idle_poll_without_editor);

void BM_idle_poll_with_editor(benchmark::State& state) {
	Link link(true);
	for (auto _ : state) {
		editor_server_poll();
	}
	if (editor_client_state < 0) {
		state.SkipWithError("the editor was not connected");
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_idle_poll_with_editor);
// A thread writing status requests as fast as the socket takes them, and
// reading what comes back unless it stalls, until stopped.
struct Flood {
	std::atomic<bool> stop{false};
	std::thread writer;
	Flood(int socket, bool reads) {
		writer = std::thread([this, socket, reads] {
			std::vector<unsigned char> burst;
			for (int i = 0; i < 64; i++) {
				burst.insert(burst.end(), status_request, status_request + sizeof status_request);
			}
			unsigned char drain[4096];
			while (!stop) {
				platform::socket_send_all(socket, burst.data(), burst.size(), 1);
				while (reads && platform::socket_peek(socket, drain, 1) > 0) {
					platform::socket_receive(socket, drain, sizeof drain);
				}
			}
		});
	}
	~Flood() {
		stop = true;
		writer.join();
	}
};

using Pass_clock = std::chrono::steady_clock;

double ms_since(Pass_clock::time_point start) {
	return std::chrono::duration<double, std::milli>(Pass_clock::now() - start).count();
}

// The worst of the passes, in ms, each pass timed by the steady clock.
template <class Pass>
double worst_pass_ms(int passes, Pass pass) {
	double worst = 0;
	for (int i = 0; i < passes; i++) {
		const Pass_clock::time_point start = Pass_clock::now();
		pass();
		worst = std::max(worst, ms_since(start));
	}
	return worst;
}

// The same flood into a plain echo: each pass reads what the socket holds
// (at most the link's frames a pass) and writes it back.
double echo_worst_pass_ms(int passes, bool reads) {
	Echo echo;
	Flood flood(echo.client, reads);
	unsigned char buffer[sizeof status_request * editor_frames_per_pass];
	return worst_pass_ms(passes, [&] {
		if (platform::socket_wait_readable(echo.server, 0) <= 0) {
			return;
		}
		const long got = platform::socket_receive(echo.server, buffer, sizeof buffer);
		if (got > 0 && platform::socket_writable(echo.server) > 0) {
			platform::socket_send(echo.server, buffer, static_cast<size_t>(got));
		}
	});
}

// The worst pass of the main loop's link service while the editor floods it;
// the goal is that none passes 5 ms.
void flooded_passes(benchmark::State& state, bool reads) {
	constexpr int passes = 3000;
	double worst = 0;
	double echo_worst = 0;
	bool kept = true;
	for (auto _ : state) {
		Link link(true);
		{
			Flood flood(link.editor, reads);
			worst = worst_pass_ms(passes, [] { editor_server_poll(); });
			kept = editor_client_state >= 0;
		}
		echo_worst = echo_worst_pass_ms(passes, reads);
	}
	state.counters["worst_pass_ms"] = worst;
	state.counters["echo_worst_pass_ms"] = echo_worst;
	state.counters["editor_kept"] = kept ? 1 : 0;
}

void BM_worst_pass_under_a_flooding_editor(benchmark::State& state) {
	flooded_passes(state, true);
}
BENCHMARK(BM_worst_pass_under_a_flooding_editor)->Iterations(1)->Unit(benchmark::kMillisecond);

// The editor floods and never reads its replies: it is dropped once the
// send limit has passed, and no pass waits for it meanwhile.
void BM_worst_pass_under_an_editor_that_never_reads(benchmark::State& state) {
	flooded_passes(state, false);
}
BENCHMARK(BM_worst_pass_under_an_editor_that_never_reads)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
