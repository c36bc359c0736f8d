/*
 * Sends MIDI through a replaceable backend, made on first use. Opening a device yields a handle
 * that owns the backend's port, and later calls check their arguments before passing on to it. A
 * long message needs its header prepared, then sent, and unprepared only after the port's
 * completion callback has taken it off the queue and set the caller's event. The device's mutex
 * guards the header flags in these steps, and backend_mutex guards the choice of backend.
 */
#include "platform/midi_out.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace platform {

void Sync_event::set() {
	// Told under the lock: a waiter that sees the state may destroy the
	// event at once, so nothing of it may be touched after the unlock.
	std::lock_guard lock(mutex);
	state = true;
	changed.notify_all();
}

void Sync_event::reset() {
	std::lock_guard lock(mutex);
	state = false;
}

// The event stays set after a successful wait, so further waits pass until reset is called. The
// predicate covers a set that came before the wait as well as spurious wake-ups; false means the
// time ran out.
bool Sync_event::wait(uint32_t timeout_ms) {
	std::unique_lock lock(mutex);
	return changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return state; });
}

bool Sync_event::is_set() {
	std::lock_guard lock(mutex);
	return state;
}

class Midi_out_device {
public:
	Midi_out_device(std::unique_ptr<Midi_out_port> p, Sync_event* e) : port(std::move(p)), done(e) {}

	std::unique_ptr<Midi_out_port> port;
	// May be null for a caller that wants no signal. It is not owned here and must outlive the
	// messages in progress.
	Sync_event* done;
	// Guards the flags of the header the device holds: the port may finish
	// with it on a thread of its own.
	std::mutex mutex;
};

namespace {
// Offers no device: what a build without a system backend has.
class No_backend : public Midi_out_backend {
public:
	int device_count() override { return 0; }
	// With a count of 0, only -1 passes the range check in midi_out_get_caps, so that number needs
	// a name.
	std::string device_name(int device) override { return device == -1 ? "No MIDI output" : std::string(); }
	uint32_t open(int, std::unique_ptr<Midi_out_port>&) override { return midi_out_no_driver; }
};

std::mutex backend_mutex;
// Callers hold backend_mutex while they use the reference.
std::shared_ptr<Midi_out_backend>& installed_backend() {
	static std::shared_ptr<Midi_out_backend> backend;
	return backend;
}

// Returns a shared pointer of its own, so the backend stays alive through the caller's use even if
// another thread replaces it meanwhile.
std::shared_ptr<Midi_out_backend> backend() {
	std::lock_guard lock(backend_mutex);
	if (!installed_backend()) {
		installed_backend() = system_midi_out_backend();
	}
	return installed_backend();
}

// Null marks a code outside this set, for which midi_out_error_text turns to the backend.
const char* standard_error_text(uint32_t code) {
	switch (code) {
	case midi_out_ok:
		return "The operation completed successfully.";
	case midi_out_failed:
		return "An unspecified MIDI output error occurred.";
	case midi_out_bad_device:
		return "The MIDI output device number is out of range.";
	case midi_out_no_driver:
		return "No MIDI output system is available.";
	case midi_out_no_memory:
		return "Not enough memory for the MIDI output.";
	case midi_out_invalid_handle:
		return "The MIDI output handle is not valid.";
	case midi_out_invalid_parameter:
		return "A MIDI output parameter is not valid.";
	case midi_out_not_prepared:
		return "The MIDI message header is not prepared.";
	case midi_out_still_playing:
		return "The MIDI output device is still playing the message.";
	case midi_out_device_busy:
		return "The MIDI output device is in use by another program.";
	default:
		return nullptr;
	}
}
}  // namespace

#ifndef LNTF_HAVE_ALSA
std::shared_ptr<Midi_out_backend> system_midi_out_backend() {
	return std::make_shared<No_backend>();
}
#endif

// Hands back the previous backend, null if none was in use yet. Installing null makes the next use
// fetch the system's again. Handles already open keep their ports.
std::shared_ptr<Midi_out_backend> set_midi_out_backend(std::shared_ptr<Midi_out_backend> replacement) {
	std::lock_guard lock(backend_mutex);
	return std::exchange(installed_backend(), std::move(replacement));
}

int midi_out_device_count() {
	return backend()->device_count();
}

uint32_t midi_out_get_caps(int device, Midi_out_caps& caps) {
	auto b = backend();
	if (device < -1 || device >= b->device_count()) {
		caps.product_name.clear();
		return midi_out_bad_device;
	}
	caps.product_name = b->device_name(device);
	return midi_out_ok;
}

uint32_t midi_out_open(Midi_out_handle& handle, int device, Sync_event* done) {
	handle = nullptr;
	auto b = backend();
	if (device < -1 || device >= b->device_count()) {
		return midi_out_bad_device;
	}
	std::unique_ptr<Midi_out_port> port;
	if (const uint32_t result = b->open(device, port); result != midi_out_ok) {
		return result;
	}
	// Success without a port is turned into a failure here, because later calls use handle->port
	// without checking it.
	if (!port) {
		return midi_out_failed;
	}
	// The caller owns the handle from here on and gives it up through midi_out_close.
	handle = new Midi_out_device(std::move(port), done);
	return midi_out_ok;
}

uint32_t midi_out_short_message(Midi_out_handle handle, uint32_t message) {
	if (handle == nullptr) {
		return midi_out_invalid_handle;
	}
	return handle->port->short_message(message);
}

uint32_t midi_out_prepare_header(Midi_out_handle handle, Midi_out_header* header, size_t header_size) {
	if (handle == nullptr) {
		return midi_out_invalid_handle;
	}
	if (header == nullptr || header_size < sizeof(Midi_out_header) || header->data == nullptr) {
		return midi_out_invalid_parameter;
	}
	std::lock_guard lock(handle->mutex);
	header->flags = (header->flags & ~Midi_out_header::done) | Midi_out_header::prepared;
	return midi_out_ok;
}

uint32_t midi_out_long_message(Midi_out_handle handle, Midi_out_header* header, size_t header_size) {
	if (handle == nullptr) {
		return midi_out_invalid_handle;
	}
	if (header == nullptr || header_size < sizeof(Midi_out_header)) {
		return midi_out_invalid_parameter;
	}
	{
		std::lock_guard lock(handle->mutex);
		if ((header->flags & Midi_out_header::prepared) == 0) {
			return midi_out_not_prepared;
		}
		if ((header->flags & Midi_out_header::in_queue) != 0) {
			return midi_out_still_playing;
		}
		// Marked as queued before the port is called, because the callback may run before
		// long_message returns, and setting the flag afterwards would undo its work. The lock is
		// released first, since the callback takes the same mutex and could run on this very
		// thread.
		header->flags = (header->flags & ~Midi_out_header::done) | Midi_out_header::in_queue;
	}
	Midi_out_device* device = handle;
	const uint32_t result = device->port->long_message(header->data, header->length, [device, header] {
		{
			// The flags change before the event is set, so a thread woken by it finds the header
			// off the queue and can unprepare it.
			std::lock_guard lock(device->mutex);
			header->flags = (header->flags & ~Midi_out_header::in_queue) | Midi_out_header::done;
		}
		if (device->done != nullptr) {
			device->done->set();
		}
	});
	// A refused message leaves the queue again, so the header can be resent or unprepared; `done`
	// stays clear.
	if (result != midi_out_ok) {
		std::lock_guard lock(device->mutex);
		header->flags &= ~Midi_out_header::in_queue;
	}
	return result;
}

// A header still in the queue is refused because the port may yet be reading its data. One that
// was not prepared passes without an error.
uint32_t midi_out_unprepare_header(Midi_out_handle handle, Midi_out_header* header, size_t header_size) {
	if (handle == nullptr) {
		return midi_out_invalid_handle;
	}
	if (header == nullptr || header_size < sizeof(Midi_out_header)) {
		return midi_out_invalid_parameter;
	}
	std::lock_guard lock(handle->mutex);
	if ((header->flags & Midi_out_header::in_queue) != 0) {
		return midi_out_still_playing;
	}
	header->flags &= ~Midi_out_header::prepared;
	return midi_out_ok;
}

uint32_t midi_out_error_text(uint32_t code, char* text, size_t size) {
	if (text == nullptr || size == 0) {
		return midi_out_invalid_parameter;
	}
	std::string message;
	if (const char* standard = standard_error_text(code)) {
		message = standard;
	} else {
		message = backend()->error_text(code);
		if (message.empty()) {
			message = "Unknown MIDI output error " + std::to_string(code) + ".";
		}
	}
	// Keeps room for the terminator and cuts a longer message: with a size of 8, "The MIDI output
	// handle is not valid." becomes "The MID".
	const size_t n = std::min(message.size(), size - 1);
	std::memcpy(text, message.data(), n);
	text[n] = '\0';
	return midi_out_ok;
}

uint32_t midi_out_close(Midi_out_handle handle) {
	if (handle == nullptr) {
		return midi_out_invalid_handle;
	}
	// The port closes while the device still exists, because its callbacks use the device's mutex
	// and event pointer.
	handle->port->close();
	delete handle;
	return midi_out_ok;
}

void raise_current_thread_priority() {
	// Lowering a thread's niceness needs the right to; without it the thread
	// keeps its priority, which only risks late notes.
	const auto thread = static_cast<id_t>(syscall(SYS_gettid));
	// On Linux, niceness belongs to the single thread when a thread id is given. A value of 0
	// becomes -10, while -15 is kept, being more urgent already.
	const int now = getpriority(PRIO_PROCESS, thread);
	setpriority(PRIO_PROCESS, thread, now > -10 ? -10 : now);
}

}  // namespace platform
