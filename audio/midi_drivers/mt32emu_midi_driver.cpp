/*
 * Runs a software MT-32 through the libmt32emu shared library, which is loaded when the device is
 * opened. open_synth binds the library's functions, creates a context, gives it a control and a
 * PCM ROM, sets the output up and opens the synth, in that order. A failure at any step gives its
 * own code, and openDevice then drops whatever had been set up. From then on messages and
 * rendering go straight to the context, and do nothing while there is none.
 */
#include "audio/midi_drivers/mt32emu_midi_driver.h"

#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "platform/shared_library.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

// The library's C interface as its documentation gives it: an opaque
// context, return codes (0 success, 1 and 2 a control or PCM ROM taken,
// negative failures) and plain enumerations passed as ints.
struct Mt32emu_api {
	using Context = void*;
	// The report handler interface: one pointer to its table of functions;
	// none lets the library report nothing.
	struct Report_handler {
		const void* functions;
	};

	Context (*create_context)(Report_handler, void*) = nullptr;
	void (*free_context)(Context) = nullptr;
	int (*add_rom_data)(Context, const uint8_t*, size_t, const void*) = nullptr;
	void (*set_partial_count)(Context, uint32_t) = nullptr;
	void (*set_analog_output_mode)(Context, int) = nullptr;
	uint32_t (*get_stereo_output_samplerate)(int) = nullptr;
	void (*set_stereo_output_samplerate)(Context, double) = nullptr;
	void (*set_samplerate_conversion_quality)(Context, int) = nullptr;
	int (*open_synth)(Context) = nullptr;
	void (*close_synth)(Context) = nullptr;
	uint32_t (*get_actual_stereo_output_samplerate)(Context) = nullptr;
	void (*set_midi_delay_mode)(Context, int) = nullptr;
	int (*play_msg)(Context, uint32_t) = nullptr;
	int (*play_sysex)(Context, const uint8_t*, uint32_t) = nullptr;
	void (*render_bit16s)(Context, int16_t*, uint32_t) = nullptr;

	static constexpr int rom_added_control = 1;
	static constexpr int rom_added_pcm = 2;
	static constexpr int analog_coarse = 1;
	static constexpr int conversion_good = 2;
	static constexpr int delay_short_messages_only = 1;

	// The name of the first function the library lacks; empty when it has
	// them all.
	std::string bind(const platform::Shared_library& lib) {
		std::string missing;
		// Each function pointer is passed by reference, so the cast takes its type from the
		// member's declaration. A symbol carries only a name: a declaration that does not match
		// the library's function would bind without complaint and fail when called.
		auto get = [&lib, &missing](auto& function, const char* name) {
			function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(lib.symbol(name));
			if (function == nullptr && missing.empty()) {
				missing = name;
			}
		};
		get(create_context, "mt32emu_create_context");
		get(free_context, "mt32emu_free_context");
		get(add_rom_data, "mt32emu_add_rom_data");
		get(set_partial_count, "mt32emu_set_partial_count");
		get(set_analog_output_mode, "mt32emu_set_analog_output_mode");
		get(get_stereo_output_samplerate, "mt32emu_get_stereo_output_samplerate");
		get(set_stereo_output_samplerate, "mt32emu_set_stereo_output_samplerate");
		get(set_samplerate_conversion_quality, "mt32emu_set_samplerate_conversion_quality");
		get(open_synth, "mt32emu_open_synth");
		get(close_synth, "mt32emu_close_synth");
		get(get_actual_stereo_output_samplerate, "mt32emu_get_actual_stereo_output_samplerate");
		get(set_midi_delay_mode, "mt32emu_set_midi_delay_mode");
		get(play_msg, "mt32emu_play_msg");
		get(play_sysex, "mt32emu_play_sysex");
		get(render_bit16s, "mt32emu_render_bit16s");
		return missing;
	}
};

namespace {
// Larger than any ROM of the instruments: such a file is not read.
constexpr std::streamoff largest_rom = 16 * 1024 * 1024;

bool read_rom(const std::string& path, Mt32_rom_file& file) {
	std::unique_ptr<std::istream> in;
	try {
		open_istream(in, path);
	} catch (const file_exception&) {
		return false;
	}
	in->seekg(0, std::ios::end);
	const std::streamoff size = in->tellg();
	// tellg gives -1 on failure, and the limit is checked before the buffer is sized.
	if (size < 0 || size > largest_rom) {
		return false;
	}
	in->seekg(0, std::ios::beg);
	file.bytes.resize(size_t(size));
	in->read(reinterpret_cast<char*>(file.bytes.data()), size);
	if (in->gcount() != size) {
		return false;
	}
	file.path = Path_aliases::expand_path(path);
	return true;
}

void say(const char* line) {
	std::cerr << line << std::endl;
}
}  // namespace

bool find_mt32_rom(Mt32_rom_file& file, const std::string& name) {
	std::vector<std::string> paths;
	if (Path_aliases::is_defined("<BUNDLE>")) {
		paths.push_back("<BUNDLE>/" + name);
	}
	paths.push_back("<DATA>/" + name);
	paths.push_back("<SAVEHOME>/data/" + name);
	// The search stops at the first place where the file can be read, so a ROM in the bundle hides
	// one in the data directory, and that hides one in the save directory.
	return std::any_of(paths.begin(), paths.end(), [&file](const std::string& p) { return read_rom(p, file); });
}

bool merge_mt32_control_halves() {
	Mt32_rom_file a;
	Mt32_rom_file b;
	if (!find_mt32_rom(a, "MT32A.BIN") || !find_mt32_rom(b, "MT32B.BIN")) {
		return false;
	}
	// The two halves hold alternate bytes of one image: 10 11 from A and 20 21 from B give 10 20
	// 11 21. If the sizes differ, the extra bytes of the longer half are left out.
	const size_t half = std::min(a.bytes.size(), b.bytes.size());
	std::vector<char> merged(2 * half);
	for (size_t i = 0; i < half; ++i) {
		merged[2 * i] = char(a.bytes[i]);
		merged[2 * i + 1] = char(b.bytes[i]);
	}
	// Written beside its place and renamed, so that a failed write never
	// leaves a half image that later opens would take for the ROM.
	const std::string target = Path_aliases::expand_path("<SAVEHOME>/data/MT32_CONTROL.ROM");
	const std::string temporary = target + ".part";
	{
		std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
		if (!out) {
			return false;
		}
		out.write(merged.data(), std::streamsize(merged.size()));
		// Closing writes out what is still buffered, so the stream is tested only afterwards; a
		// full disk may not show before that.
		out.close();
		if (!out) {
			std::error_code ignored;
			std::filesystem::remove(temporary, ignored);
			return false;
		}
	}
	std::error_code ec;
	// The rename replaces an existing target in one step, which needs both names on the same file
	// system, hence the temporary file in the same directory.
	std::filesystem::rename(temporary, target, ec);
	if (ec) {
		std::filesystem::remove(temporary, ec);
		return false;
	}
	return true;
}

const std::vector<std::string>& MT32EmuMidiDriver::library_names() {
	static const std::vector<std::string> names{"libmt32emu.so.2", "libmt32emu.so"};
	return names;
}

std::shared_ptr<MidiDriver> create_mt32emu_driver() {
	return std::make_shared<MT32EmuMidiDriver>();
}

MT32EmuMidiDriver::MT32EmuMidiDriver() : LowLevelMidiDriver("MT32Emu") {}

MT32EmuMidiDriver::~MT32EmuMidiDriver() {
	release();
}

void MT32EmuMidiDriver::release() {
	// The order matters: freeing the context calls through the api table, and the table's pointers
	// lead into the library, which therefore goes last. With everything null afterwards, a second
	// call, as from the destructor after closeDevice, does nothing.
	if (context != nullptr && api) {
		api->free_context(context);
	}
	context = nullptr;
	api.reset();
	library.reset();
}

bool MT32EmuMidiDriver::add_rom(const std::string& name, int wanted_role) {
	Mt32_rom_file file;
	if (!find_mt32_rom(file, name)) {
		return false;
	}
	// The library says which kind of ROM it recognised. A file of the other kind counts as a
	// failure here, even under the right name.
	return api->add_rom_data(context, file.bytes.data(), file.bytes.size(), nullptr) == wanted_role;
}

int MT32EmuMidiDriver::openDevice() {
	open_code = open_synth();
	// open_synth returns from the middle of its work without undoing anything, so this is the one
	// place that frees the context and library after a failure.
	if (open_code != 0) {
		release();
	}
	return open_code;
}

int MT32EmuMidiDriver::open_synth() {
	if (!is_stereo()) {
		say("Audio output is not stereo. MT32Emu cannot be used.");
		return not_stereo;
	}
	std::string error;
	library = platform::Shared_library::open(library_names(), error);
	if (!library) {
		std::cerr << "No libmt32emu library (" << library_names().front() << ") was found. MT32Emu cannot be used."
		          << std::endl;
		return no_library;
	}
	api = std::make_unique<Mt32emu_api>();
	if (const std::string missing = api->bind(*library); !missing.empty()) {
		std::cerr << "The libmt32emu library " << library->path() << " has no function " << missing
		          << ". MT32Emu cannot be used." << std::endl;
		return no_library;
	}

	// The merged control ROM may have to be written into this directory further down.
	make_directory("<SAVEHOME>/data", 0755, false);
	context = api->create_context(Mt32emu_api::Report_handler{nullptr}, nullptr);
	if (context == nullptr) {
		say("Failed to open emulated MT32. MT32Emu cannot be used.");
		return synth_not_opened;
	}

	const int control = Mt32emu_api::rom_added_control;
	// The names are tried from left to right, the CM-32L image first. Merging the halves happens
	// only when neither whole image was accepted, and the file it writes is then loaded by the
	// ordinary search.
	if (!add_rom("CM32L_CONTROL.ROM", control) && !add_rom("MT32_CONTROL.ROM", control) &&
	    !(merge_mt32_control_halves() && add_rom("MT32_CONTROL.ROM", control))) {
		say("Failed to open Control rom file. MT32Emu cannot be used.");
		return no_control_rom;
	}
	const int pcm = Mt32emu_api::rom_added_pcm;
	if (!add_rom("CM32L_PCM.ROM", pcm) && !add_rom("MT32_PCM.ROM", pcm)) {
		say("Failed to open PCM rom file. MT32Emu cannot be used.");
		return no_pcm_rom;
	}

	api->set_partial_count(context, 32);
	api->set_analog_output_mode(context, Mt32emu_api::analog_coarse);
	// The library converts the rate inside its own rendering when asked
	// before it opens; whether it can is seen once it is open.
	const uint32_t rate = get_sample_rate();
	// The rate belongs to the output mode, not to a context, so it can be asked before the synth
	// is open. When it already matches the game's rate, no conversion is requested.
	const bool convert = api->get_stereo_output_samplerate(Mt32emu_api::analog_coarse) != rate;
	if (convert) {
		api->set_stereo_output_samplerate(context, double(rate));
		api->set_samplerate_conversion_quality(context, Mt32emu_api::conversion_good);
	}
	if (api->open_synth(context) != 0) {
		say("Failed to open emulated MT32. MT32Emu cannot be used.");
		return synth_not_opened;
	}
	if (convert && api->get_actual_stereo_output_samplerate(context) != rate) {
		say("LibMT32Emu was not compiled with a Sample Rate Converter. MT32Emu cannot be used.");
		return no_rate_converter;
	}
	api->set_midi_delay_mode(context, Mt32emu_api::delay_short_messages_only);
	return 0;
}

void MT32EmuMidiDriver::closeDevice() {
	if (context != nullptr && api) {
		api->close_synth(context);
	}
	release();
}

void MT32EmuMidiDriver::send(uint32_t message) {
	// Testing the context is enough: it is created through api, and release clears both together.
	if (context != nullptr) {
		api->play_msg(context, message);
	}
}

void MT32EmuMidiDriver::sendSysexData(uint8_t status, const uint8_t* message, uint16_t length) {
	// The zero length must be ruled out before message[length - 1] is read.
	if (message == nullptr || length == 0 || context == nullptr) {
		return;
	}
	if (status != 0xF0 && message[length - 1] != 0xF7) {
		return;
	}
	// The library takes a framed message; the final byte of the data (the
	// end of a complete message) is left out and the framing put around.
	sysex.clear();
	// Data of 41 10 F7 goes to the library as F0 41 10 F7. The buffer is a member, so its storage
	// is reused from one message to the next.
	sysex.push_back(0xF0);
	sysex.insert(sysex.end(), message, message + length - 1);
	sysex.push_back(0xF7);
	api->play_sysex(context, sysex.data(), uint32_t(sysex.size()));
}

void MT32EmuMidiDriver::renderDeviceSamples(int16_t* buffer, uint32_t frames) {
	// Without a context the buffer is left as it was. Otherwise two samples are written for each
	// frame, so it needs room for 2 x frames values; openDevice has made sure that the output is
	// stereo.
	if (context != nullptr) {
		api->render_bit16s(context, buffer, frames);
	}
}
