/*
 * Holds the one state object in a function-local static and builds on it the message store, file
 * lookup, bounded allocation and stream skipping. Lookups use the directories that
 * timidity_add_to_path collected and leave the opened name in the state for later error texts.
 * Failures go through timidity_message, which overwrites the stored text and then calls the
 * observer, so a caller must read the text before another message is stored.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>

// Bank 0 of both kinds exists from the start: timidity_load_bank dereferences it as the fallback
// without a check.
Timidity_state::Timidity_state() {
	tonebank[0] = std::make_unique<Timidity_bank>();
	drumset[0] = std::make_unique<Timidity_bank>();
}

Timidity_state& timidity_state() {
	static Timidity_state state;
	return state;
}

// Rebuilds the state at the same address, so references from timidity_state stay usable, while
// pointers to its banks or instruments do not. The observer is moved out first because destruction
// would drop it.
void timidity_reset_state() {
	Timidity_state& s = timidity_state();
	auto observer = std::move(s.observer);
	s.~Timidity_state();
	new (&s) Timidity_state();
	s.observer = std::move(observer);
}

bool timidity_is_drum_channel(int channel) {
	return channel >= 0 && channel < 16 && (timidity_state().drumchannels & (1u << channel)) != 0;
}

bool timidity_is_mono() { return (timidity_state().encoding & timidity_encoding_mono) != 0; }

void timidity_message(int type, int level, const char* format, ...) {
	// Errors and fatal messages pass at any level; the text type is numbered above them and so is
	// excluded by name. The rest need level 0 or 1: an info at timidity_debug, level 3, leaves the
	// stored message as it was.
	if (!((type >= timidity_error && type != timidity_text) || level <= timidity_verbose)) {
		return;
	}
	Timidity_state& s = timidity_state();
	va_list args;
	va_start(args, format);
	std::vsnprintf(s.message, sizeof s.message, format, args);
	va_end(args);
	if (s.observer) {
		s.observer(type, level, s.message);
	}
}

const char* timidity_last_message() { return timidity_state().message; }

void timidity_set_message_observer(std::function<void(int, int, const std::string&)> observer) {
	timidity_state().observer = std::move(observer);
}

const char* timidity_current_file_name() { return timidity_state().current_filename.c_str(); }

namespace {
constexpr size_t max_name = 1023;

FILE* try_open(const std::string& name, int& error) {
	timidity_message(timidity_info, timidity_debug, "Trying to open %s", name.c_str());
	FILE* f = std::fopen(name.c_str(), "rb");
	error = f ? 0 : errno;
	if (f) {
		timidity_state().current_filename = name;
	}
	return f;
}
} // namespace

FILE* timidity_open_file(const char* name, int noise_mode) {
	Timidity_state& s = timidity_state();
	if (!name || !*name) {
		timidity_message(timidity_error, timidity_normal, "Attempted to open nameless file.");
		return nullptr;
	}
	const std::string wanted = std::string(name).substr(0, max_name);
	s.current_filename.clear();
	int err = 0;
	if (FILE* f = try_open(wanted, err)) {
		return f;
	}
	// A missing file moves the search on to the directories. Another error, such as a denied
	// permission, ends it unless noise_mode is 0.
	if (err != ENOENT && noise_mode >= 1) {
		timidity_message(timidity_error, timidity_normal, "%s: %s", wanted.c_str(), std::strerror(err));
		return nullptr;
	}
	const bool absolute = wanted[0] == '\\' || wanted[0] == '/' || (wanted.size() > 1 && wanted[1] == ':');
	if (!absolute) {
		// The directory added last is tried first, so a later "dir" line takes precedence over an
		// earlier one.
		for (auto it = s.search_path.rbegin(); it != s.search_path.rend(); ++it) {
			std::string full = *it;
			// '/' joins on every system the engine runs on; a '\' would not
			// open a relative patch name under a "dir" line on POSIX.
			if (!full.empty() && full.back() != '/' && full.back() != '\\') {
				full += '/';
			}
			full += wanted;
			if (full.size() > max_name) {
				full.resize(max_name);
			}
			if (FILE* f = try_open(full, err)) {
				return f;
			}
			if (err != ENOENT && noise_mode >= 1) {
				timidity_message(timidity_error, timidity_normal, "%s: %s", full.c_str(), std::strerror(err));
				return nullptr;
			}
		}
	}
	if (noise_mode >= 2) {
		timidity_message(timidity_error, timidity_normal, "%s: %s", wanted.c_str(), std::strerror(err));
	}
	return nullptr;
}

void timidity_close_file(FILE* file) {
	if (file) {
		std::fclose(file);
	}
}

void timidity_skip(FILE* file, size_t bytes) {
	char buffer[1024];
	while (bytes > 0) {
		const size_t piece = bytes < sizeof buffer ? bytes : sizeof buffer;
		// Counted down before the read, so the loop ends even when reads keep failing.
		bytes -= piece;
		if (std::fread(buffer, 1, piece, file) != piece) {
			timidity_message(timidity_error, timidity_normal, "%s: skip: %s", timidity_current_file_name(),
			                 std::strerror(errno));
			// Nothing more can be read past the end of the file.
			if (std::feof(file)) {
				return;
			}
		}
	}
}

void* timidity_alloc(size_t bytes) {
	if (bytes > timidity_max_alloc) {
		timidity_message(timidity_fatal, timidity_normal,
		                 "Strange, I feel like allocating %zu bytes. This must be a bug.", bytes);
		return nullptr;
	}
	// Zero bytes still asks for one, so that null means failure and not an empty request.
	void* p = std::malloc(bytes ? bytes : 1);
	if (!p) {
		timidity_message(timidity_fatal, timidity_normal, "Sorry. Couldn't malloc %zu bytes.", bytes);
	}
	return p;
}

void timidity_add_to_path(const char* directory) {
	timidity_state().search_path.emplace_back(directory ? directory : "");
}
