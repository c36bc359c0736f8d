// The system MIDI outputs on the ALSA sequencer: every port that another
// client lets us write to is a device, in the sequencer's order; the default
// device (-1) is the first of them.

#ifdef LNTF_HAVE_ALSA

#include "platform/midi_out.h"

#include <alsa/asoundlib.h>

#include <vector>

namespace platform {
namespace {
// These codes start above the values of Midi_out_result, so error_text can tell the backend's own
// failures from the general ones.
constexpr uint32_t alsa_no_sequencer = 0x100;
constexpr uint32_t alsa_no_port = 0x101;
constexpr uint32_t alsa_connect_failed = 0x102;

struct Alsa_port_address {
	int client;
	int port;
	std::string name;
};

// Gives a new sequencer client, open for output only, or null on failure. The caller owns the
// handle and must close it.
snd_seq_t* open_sequencer() {
	snd_seq_t* seq = nullptr;
	if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
		return nullptr;
	}
	snd_seq_set_client_name(seq, "Lanterfel");
	return seq;
}

// The list is made anew on each call, and a device number is a position in it, so a number holds
// only while the same ports are present.
std::vector<Alsa_port_address> writable_ports(snd_seq_t* seq) {
	std::vector<Alsa_port_address> ports;
	snd_seq_client_info_t* client;
	snd_seq_port_info_t* port;
	// Both records live in this function's stack frame and need no free; the port names are
	// therefore copied into strings.
	snd_seq_client_info_alloca(&client);
	snd_seq_port_info_alloca(&port);
	const int self = snd_seq_client_id(seq);
	// -1 makes the query begin with the first client; the port number below is set back to -1 for
	// each client for the same reason.
	snd_seq_client_info_set_client(client, -1);
	while (snd_seq_query_next_client(seq, client) >= 0) {
		const int id = snd_seq_client_info_get_client(client);
		if (id == self || id == SND_SEQ_CLIENT_SYSTEM) {
			continue;
		}
		snd_seq_port_info_set_client(port, id);
		snd_seq_port_info_set_port(port, -1);
		while (snd_seq_query_next_port(seq, port) >= 0) {
			const unsigned caps = snd_seq_port_info_get_capability(port);
			// Both bits are needed: a port must accept events and also let others subscribe to it,
			// because open reaches it through a subscription.
			const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
			if ((caps & wanted) == wanted) {
				ports.push_back({id, snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port)});
			}
		}
	}
	return ports;
}

// Owns its sequencer client. A null seq means closed: messages then give midi_out_invalid_handle,
// and a second close, as from the destructor, does nothing.
class Alsa_port : public Midi_out_port {
public:
	Alsa_port(snd_seq_t* s, int p) : seq(s), own_port(p) {}
	~Alsa_port() override { close(); }

	// The status is in the lowest byte, the data in the two above. 0x7F3C90 is note on, channel 0,
	// note 60, velocity 127.
	uint32_t short_message(uint32_t message) override {
		if (seq == nullptr) {
			return midi_out_invalid_handle;
		}
		snd_seq_event_t ev;
		snd_seq_ev_clear(&ev);
		const int channel = int(message & 0x0F);
		const int d1 = int((message >> 8) & 0x7F);
		const int d2 = int((message >> 16) & 0x7F);
		switch (message & 0xF0) {
		case 0x80:
			snd_seq_ev_set_noteoff(&ev, channel, d1, d2);
			break;
		case 0x90:
			snd_seq_ev_set_noteon(&ev, channel, d1, d2);
			break;
		case 0xA0:
			snd_seq_ev_set_keypress(&ev, channel, d1, d2);
			break;
		case 0xB0:
			snd_seq_ev_set_controller(&ev, channel, d1, d2);
			break;
		case 0xC0:
			snd_seq_ev_set_pgmchange(&ev, channel, d1);
			break;
		case 0xD0:
			snd_seq_ev_set_chanpress(&ev, channel, d1);
			break;
		case 0xE0:
			// Two 7-bit halves, low one first, moved so that the centre is 0: 0 and 64 give 0, 127
			// and 127 give 8191.
			snd_seq_ev_set_pitchbend(&ev, channel, d1 + d2 * 128 - 8192);
			break;
		default:
			return midi_out_invalid_parameter;
		}
		return output(ev);
	}

	// On success `finished` runs in the calling thread before this returns, so the caller must not
	// hold a lock that it takes. On failure it is not called.
	uint32_t long_message(const uint8_t* data, uint32_t length, std::function<void()> finished) override {
		if (seq == nullptr) {
			return midi_out_invalid_handle;
		}
		snd_seq_event_t ev;
		snd_seq_ev_clear(&ev);
		snd_seq_ev_set_sysex(&ev, length, const_cast<uint8_t*>(data));
		const uint32_t result = output(ev);
		if (result == midi_out_ok) {
			// Sent directly: the sequencer has copied the bytes.
			finished();
		}
		return result;
	}

	void close() override {
		if (seq != nullptr) {
			snd_seq_close(seq);
			seq = nullptr;
		}
	}

private:
	// Sends past any queue to whatever is subscribed to own_port, which is the connection that
	// Alsa_backend::open made.
	uint32_t output(snd_seq_event_t& ev) {
		snd_seq_ev_set_source(&ev, own_port);
		snd_seq_ev_set_subs(&ev);
		snd_seq_ev_set_direct(&ev);
		return snd_seq_event_output_direct(seq, &ev) < 0 ? midi_out_failed : midi_out_ok;
	}

	snd_seq_t* seq;
	int own_port;
};

// Keeps one client for listing the ports; each opened port gets a client of its own, so closing
// one leaves the listing and the others alone.
class Alsa_backend : public Midi_out_backend {
public:
	Alsa_backend() : seq(open_sequencer()) {}
	~Alsa_backend() override {
		if (seq != nullptr) {
			snd_seq_close(seq);
		}
	}

	int device_count() override { return seq != nullptr ? int(writable_ports(seq).size()) : 0; }

	std::string device_name(int device) override {
		if (device == -1) {
			return "ALSA sequencer: first MIDI port";
		}
		if (seq == nullptr) {
			return {};
		}
		const auto ports = writable_ports(seq);
		if (device < 0 || size_t(device) >= ports.size()) {
			return {};
		}
		return ports[size_t(device)].name;
	}

	uint32_t open(int device, std::unique_ptr<Midi_out_port>& port) override {
		if (seq == nullptr) {
			return alsa_no_sequencer;
		}
		const auto ports = writable_ports(seq);
		// Other negative numbers wrap to huge indexes and fail the range check. With no ports, -1
		// becomes index 0 and gives alsa_no_port.
		const size_t index = device == -1 ? 0 : size_t(device);
		if (index >= ports.size()) {
			return ports.empty() ? alsa_no_port : midi_out_bad_device;
		}
		snd_seq_t* out = open_sequencer();
		if (out == nullptr) {
			return alsa_no_sequencer;
		}
		const int own = snd_seq_create_simple_port(out, "Music", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
		                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
		// Until Alsa_port takes over the new client, a failure has to close it here.
		if (own < 0 || snd_seq_connect_to(out, own, ports[index].client, ports[index].port) < 0) {
			snd_seq_close(out);
			return alsa_connect_failed;
		}
		port = std::make_unique<Alsa_port>(out, own);
		return midi_out_ok;
	}

	std::string error_text(uint32_t code) override {
		switch (code) {
		case alsa_no_sequencer:
			return "The ALSA sequencer cannot be opened.";
		case alsa_no_port:
			return "The ALSA sequencer has no MIDI port to write to.";
		case alsa_connect_failed:
			return "The ALSA sequencer could not connect to the MIDI port.";
		default:
			return {};
		}
	}

private:
	snd_seq_t* seq;
};
}  // namespace

std::shared_ptr<Midi_out_backend> system_midi_out_backend() {
	return std::make_shared<Alsa_backend>();
}

}  // namespace platform

#endif
