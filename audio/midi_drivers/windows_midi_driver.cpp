/*
 * Plays music on a system MIDI output through the platform layer. openDevice turns the configured
 * name or number into a device and opens it; short messages then go straight out, while System
 * Exclusive messages share one buffer and header. The done event guards that pair: a new message
 * waits on it before touching the buffer, and closeDevice waits on it before giving the buffer up.
 */
#include "audio/midi_drivers/windows_midi_driver.h"

#include "files/utils.h"
#include "shapes/strings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

int print_midi_out_error(uint32_t code) {
	char text[512];
	platform::midi_out_error_text(code, text, sizeof text);
	std::cerr << text << std::endl;
	return 1;
}

int check_midi_out_result(uint32_t result) {
	if (result == platform::midi_out_ok) {
		return 0;
	}
	return print_midi_out_error(result);
}

std::shared_ptr<MidiDriver> create_windows_driver() {
	return std::make_shared<WindowsMidiDriver>();
}

WindowsMidiDriver::WindowsMidiDriver() : LowLevelMidiDriver("Windows") {}

WindowsMidiDriver::~WindowsMidiDriver() = default;

int WindowsMidiDriver::openDevice() {
	const std::string configured = driverConfigSetting("win32_device", "-1");
	char* end = nullptr;
	errno = 0;
	const long number = std::strtol(configured.c_str(), &end, 10);
	// A setting that is not wholly a number, or does not fit an int, becomes -1 for now; a device
	// name is matched in the loop below.
	device = *end != '\0' || errno == ERANGE || number < INT32_MIN || number > INT32_MAX ? -1 : int(number);

	const int count = platform::midi_out_device_count();
	std::cout << count << " Midi Devices Detected" << std::endl;
	std::cout << "Listing midi devices:" << std::endl;
	for (int d = -1; d < count; ++d) {
		platform::Midi_out_caps caps;
		platform::midi_out_get_caps(d, caps);
		std::cout << d << ": " << caps.product_name << std::endl;
		// A name match overrides the number, and of several devices with the same name the last
		// one wins.
		if (compare_nocase(caps.product_name.c_str(), configured.c_str()) == 0) {
			device = d;
		}
	}
	if (device >= count || device < -1) {
		std::cerr << "Warning Midi device in config is out of range." << std::endl;
		device = -1;
	}
	platform::Midi_out_caps caps;
	platform::midi_out_get_caps(device, caps);
	std::cout << "Using device " << device << ": " << caps.product_name << std::endl;

	// The first System Exclusive message waits on this event too, with nothing sent before it to
	// set it, so it has to start out set.
	done = std::make_unique<platform::Sync_event>(true);
	const uint32_t result = platform::midi_out_open(handle, device, done.get());
	if (result != platform::midi_out_ok) {
		print_midi_out_error(result);
		std::cerr << "Error: Unable to open win32 midi device" << std::endl;
		done.reset();
		handle = nullptr;
		return 1;
	}
	return 0;
}

void WindowsMidiDriver::closeDevice() {
	// The device may still hold the last long message: give it the time a
	// message is allowed, then the close takes it back before the buffer goes.
	if (buffer && done) {
		done->wait(sysex_wait_ms);
	}
	// The order matters: the header is unprepared while the handle is still open, and the buffer
	// it points to is freed last.
	if (handle != nullptr) {
		if (buffer) {
			platform::midi_out_unprepare_header(handle, &header, sizeof header);
		}
		platform::midi_out_close(handle);
		handle = nullptr;
	}
	done.reset();
	buffer.reset();
	capacity = 0;
	header = {};
}

void WindowsMidiDriver::send(uint32_t message) {
	platform::midi_out_short_message(handle, message);
}

void WindowsMidiDriver::sendSysexData(uint8_t status, const uint8_t* message, uint16_t length) {
	if (handle == nullptr || !done) {
		return;
	}
	if (!done->wait(sysex_wait_ms)) {
		std::cerr << "Error: Could not send SysEx - MMSYSTEM is still trying to send data after 2 seconds."
		          << std::endl;
		return;
	}
	// A buffer left from an earlier message means its header may still be prepared, and that must
	// be undone before the memory is reused or replaced.
	if (buffer) {
		if (const uint32_t result = platform::midi_out_unprepare_header(handle, &header, sizeof header);
		    result != platform::midi_out_ok) {
			print_midi_out_error(result);
			std::cerr << "Error: Could not send SysEx - midiOutUnprepareHeader failed." << std::endl;
			return;
		}
	}
	// One byte more than the data, for the status. Ten data bytes need 11; a new buffer then takes
	// 20, so that somewhat longer messages can reuse it.
	const uint32_t needed = uint32_t(length) + 1;
	if (!buffer || capacity < needed) {
		capacity = length == 0 ? 1 : 2 * uint32_t(length);
		buffer = std::make_unique<uint8_t[]>(capacity);
	}
	buffer[0] = status;
	if (length != 0 && message != nullptr) {
		std::memcpy(buffer.get() + 1, message, length);
	}
	header = {};
	header.data = buffer.get();
	header.length = needed;
	header.recorded = needed;
	if (const uint32_t result = platform::midi_out_prepare_header(handle, &header, sizeof header);
	    result != platform::midi_out_ok) {
		print_midi_out_error(result);
		std::cerr << "Error: Could not send SysEx - midiOutPrepareHeader failed." << std::endl;
		return;
	}
	// Cleared before the send, since the device may finish and set the event before the call
	// returns.
	done->reset();
	if (const uint32_t result = platform::midi_out_long_message(handle, &header, sizeof header);
	    result != platform::midi_out_ok) {
		print_midi_out_error(result);
		std::cerr << "Error: Could not send SysEx - midiOutLongMsg failed." << std::endl;
		// Nothing is under way after a failed send, so the event is set again to keep the next
		// message from waiting out its time.
		done->set();
	}
}

void WindowsMidiDriver::raiseThreadPriority() {
	platform::raise_current_thread_priority();
}

std::vector<Driver_config_setting> WindowsMidiDriver::listConfigSettings() {
	Driver_config_setting setting;
	setting.label = Strings::msg_1704.text(0);
	setting.config_key = "config/audio/midi/win32_device";
	setting.extra_entries = 0;
	setting.required = false;
	setting.unique = false;
	setting.kind = Setting_kind::drop_down;
	setting.default_value = "-1";
	const int count = platform::midi_out_device_count();
	// Starts at -1, the default device, as the listing in openDevice does.
	for (int d = -1; d < count; ++d) {
		platform::Midi_out_caps caps;
		platform::midi_out_get_caps(d, caps);
		if (d == -1) {
			setting.choices.push_back({caps.product_name, "-1", caps.product_name});
		} else {
			setting.choices.push_back({caps.product_name, caps.product_name, std::to_string(d)});
		}
	}
	return {std::move(setting)};
}
