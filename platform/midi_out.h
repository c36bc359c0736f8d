#ifndef LNTF_PLATFORM_MIDI_OUT_H
#define LNTF_PLATFORM_MIDI_OUT_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The system's MIDI output devices, as the system MIDI driver expects them:
// numbered devices with product names (-1 the default device, the "mapper"),
// opened with an event that is set whenever the device is done with a long
// message; short messages packed into one word; long messages in a prepared
// buffer; error codes with texts; a manual-reset event; the priority of the
// calling thread. Underneath, a backend: the ALSA sequencer's writable ports
// where ALSA is built in, or one that a test puts in place.
namespace platform {

// Result codes of the MIDI output calls; 0 is success.
enum Midi_out_result : uint32_t {
	midi_out_ok = 0,
	midi_out_failed = 1,
	midi_out_bad_device = 2,
	midi_out_no_driver = 3,
	midi_out_no_memory = 4,
	midi_out_invalid_handle = 5,
	midi_out_invalid_parameter = 6,
	midi_out_not_prepared = 7,
	midi_out_still_playing = 8,
	midi_out_device_busy = 9,
};

// A manual-reset event: stays set until reset.
class Sync_event {
public:
	explicit Sync_event(bool initially_set) : state(initially_set) {}
	void set();
	void reset();
	// True when the event was set within the time-out, false on time-out.
	bool wait(uint32_t timeout_ms);
	bool is_set();

private:
	std::mutex mutex;
	std::condition_variable changed;
	bool state;
};

// What a device reports of itself.
struct Midi_out_caps {
	std::string product_name;
};

// One long message handed to a device. The driver fills data, length and
// recorded; prepare, send and unprepare manage the rest.
struct Midi_out_header {
	uint8_t* data = nullptr;
	uint32_t length = 0;
	uint32_t recorded = 0;
	uintptr_t user = 0;
	uint32_t flags = 0;
	// Set by prepare, cleared by unprepare; in_queue while the device holds it.
	static constexpr uint32_t prepared = 1;
	static constexpr uint32_t in_queue = 2;
	static constexpr uint32_t done = 4;
};

// An open port of a backend.
class Midi_out_port {
public:
	virtual ~Midi_out_port() = default;
	virtual uint32_t short_message(uint32_t message) = 0;
	// The port calls `finished` once it no longer needs the bytes, at once or
	// later from any thread; until then they must stay alive.
	virtual uint32_t long_message(const uint8_t* data, uint32_t length, std::function<void()> finished) = 0;
	// Gives back a long message still held (finished is then called) and
	// closes the port.
	virtual void close() = 0;
};

// The devices of one system.
class Midi_out_backend {
public:
	virtual ~Midi_out_backend() = default;
	virtual int device_count() = 0;
	// -1 names the default device.
	virtual std::string device_name(int device) = 0;
	virtual uint32_t open(int device, std::unique_ptr<Midi_out_port>& port) = 0;
	// The texts of codes of the backend's own, or empty.
	virtual std::string error_text(uint32_t /*code*/) { return {}; }
};

class Midi_out_device;
using Midi_out_handle = Midi_out_device*;

// Puts a backend in place (null: the system's own again) and gives the one
// it replaces.
std::shared_ptr<Midi_out_backend> set_midi_out_backend(std::shared_ptr<Midi_out_backend> backend);
// The system's own backend; one that offers no device where none is built.
std::shared_ptr<Midi_out_backend> system_midi_out_backend();

int midi_out_device_count();
uint32_t midi_out_get_caps(int device, Midi_out_caps& caps);
// `done` is set each time the device is done with a long message.
uint32_t midi_out_open(Midi_out_handle& handle, int device, Sync_event* done);
uint32_t midi_out_short_message(Midi_out_handle handle, uint32_t message);
uint32_t midi_out_prepare_header(Midi_out_handle handle, Midi_out_header* header, size_t header_size);
uint32_t midi_out_long_message(Midi_out_handle handle, Midi_out_header* header, size_t header_size);
// midi_out_still_playing while the device holds the message.
uint32_t midi_out_unprepare_header(Midi_out_handle handle, Midi_out_header* header, size_t header_size);
uint32_t midi_out_error_text(uint32_t code, char* text, size_t size);
uint32_t midi_out_close(Midi_out_handle handle);

// Raises the priority of the calling thread as far as the system lets it.
void raise_current_thread_priority();

}  // namespace platform

#endif
