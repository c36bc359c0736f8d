/*
 * Reads a TiMidity configuration file into the tone banks, drum sets, search path and default
 * instrument name of the shared state. timidity_parse_config splits each line into words and hands
 * them to handle_line, which calls it again for a "source" line; config_nesting, configs_sourced
 * and config_chain bound that recursion. No patch is loaded here: a tone records its patch name
 * and options, and timidity_load_bank turns them into an instrument later.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <sys/stat.h>

namespace {
constexpr int max_words = 10;

bool starts_with_digit(const char* text) { return std::isdigit(static_cast<unsigned char>(text[0])) != 0; }

// atoi's reading, held inside int's range: a huge number is out of range, not undefined.
int to_int(const char* text) {
	// Text without a number reads as 0, so the amp and note options also test the first character.
	// 99999999999 is held to 1000000 and then fails the range checks.
	const long v = std::strtol(text, nullptr, 10);
	return static_cast<int>(std::clamp<long>(v, -1000000, 1000000));
}

// Sets one option of a patch line; false (with the message stored) for a bad one.
bool set_patch_option(Timidity_tone& tone, char* word, const char* name, int line) {
	// The word is cut in two in place at the '=', after which it compares as the bare option name.
	char* value = std::strchr(word, '=');
	if (!value) {
		timidity_message(timidity_error, timidity_normal, "%s: line %d: bad patch option %s\n", name, line, word);
		return false;
	}
	*value++ = '\0';
	if (!std::strcmp(word, "amp")) {
		const int k = to_int(value);
		if (k < 0 || k > timidity_max_amplification || !starts_with_digit(value)) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: amplification must be between 0 and %d\n",
			                 name, line, timidity_max_amplification);
			return false;
		}
		tone.amp = k;
	} else if (!std::strcmp(word, "note")) {
		const int k = to_int(value);
		if (k < 0 || k > 127 || !starts_with_digit(value)) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: note must be between 0 and 127\n", name,
			                 line);
			return false;
		}
		tone.note = k;
	} else if (!std::strcmp(word, "pan")) {
		int k;
		if (!std::strcmp(value, "center")) {
			k = 64;
		} else if (!std::strcmp(value, "left")) {
			k = 0;
		} else if (!std::strcmp(value, "right")) {
			k = 127;
		} else {
			// Maps -100 to 100 onto 0 to 127 in whole numbers: -100 gives 0, 0 gives 10000 / 157 =
			// 63, and 100 gives 20000 / 157 = 127. 101 gives 128 and is refused.
			k = ((to_int(value) + 100) * 100) / 157;
			if (k < 0 || k > 127 || (k == 0 && value[0] != '-' && !starts_with_digit(value))) {
				timidity_message(timidity_error, timidity_normal,
				                 "%s: line %d: panning must be left, right, center, or between -100 and 100\n", name,
				                 line);
				return false;
			}
		}
		tone.pan = k;
	} else if (!std::strcmp(word, "keep")) {
		if (!std::strcmp(value, "env")) {
			tone.strip_envelope = 0;
		} else if (!std::strcmp(value, "loop")) {
			tone.strip_loop = 0;
		} else {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: keep must be env or loop\n", name, line);
			return false;
		}
	} else if (!std::strcmp(word, "strip")) {
		if (!std::strcmp(value, "env")) {
			tone.strip_envelope = 1;
		} else if (!std::strcmp(value, "loop")) {
			tone.strip_loop = 1;
		} else if (!std::strcmp(value, "tail")) {
			tone.strip_tail = 1;
		} else {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: strip must be env, loop, or tail\n", name,
			                 line);
			return false;
		}
	} else {
		// Puts the '=' back so that the message shows the whole word as written.
		value[-1] = '=';
		timidity_message(timidity_error, timidity_normal, "%s: line %d: bad patch option %s\n", name, line, word);
		return false;
	}
	return true;
}

// A "bank" or "drumset" line: makes bank N exist and current.
bool select_bank(std::array<std::unique_ptr<Timidity_bank>, 128>& banks, char** w, int words, const char* name,
                 int line, bool drums, Timidity_bank*& current) {
	if (words < 2) {
		timidity_message(timidity_error, timidity_normal,
		                 drums ? "%s: line %d: No drum set number given\n" : "%s: line %d: No bank number given\n",
		                 name, line);
		return false;
	}
	const int i = to_int(w[1]);
	if (i < 0 || i > 127) {
		timidity_message(timidity_error, timidity_normal,
		                 drums ? "%s: line %d: Drum set must be between 0 and 127\n"
		                       : "%s: line %d: Tone bank must be between 0 and 127\n",
		                 name, line);
		return false;
	}
	// A bank that exists is kept with its tones, so a second "bank 0" line adds to it or replaces
	// single programs.
	if (!banks[i]) {
		banks[i] = std::make_unique<Timidity_bank>();
	}
	current = banks[i].get();
	return true;
}

// One line of the file, split into its words; false ends the file with -2.
bool handle_line(char** w, int words, const char* name, int line, Timidity_bank*& current) {
	Timidity_state& s = timidity_state();
	if (!std::strcmp(w[0], "dir")) {
		if (words < 2) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: No directory given\n", name, line);
			return false;
		}
		for (int i = 1; i < words; ++i) {
			timidity_add_to_path(w[i]);
		}
	} else if (!std::strcmp(w[0], "source")) {
		if (words < 2) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: No file name given\n", name, line);
			return false;
		}
		for (int i = 1; i < words; ++i) {
			// The raised count tells the nested call that it is not the outermost one. Its result
			// is not looked at: a sourced file that fails leaves its message, and this file goes
			// on with the next name.
			++s.config_nesting;
			timidity_parse_config(w[i]);
			--s.config_nesting;
		}
	} else if (!std::strcmp(w[0], "default")) {
		if (words != 2) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: Must specify exactly one patch name\n",
			                 name, line);
			return false;
		}
		// Just the name is kept; loading it takes a call of timidity_set_default_instrument once
		// the output format is known.
		s.default_instrument_name = std::string(w[1]).substr(0, 255);
	} else if (!std::strcmp(w[0], "drumset")) {
		return select_bank(s.drumset, w, words, name, line, true, current);
	} else if (!std::strcmp(w[0], "bank")) {
		return select_bank(s.tonebank, w, words, name, line, false, current);
	} else {
		// The digit test also turns away a minus sign, so the program number needs no check below
		// zero.
		if (words < 2 || !starts_with_digit(w[0])) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: syntax error\n", name, line);
			return false;
		}
		const int i = to_int(w[0]);
		if (i > 127) {
			timidity_message(timidity_error, timidity_normal, "%s: line %d: Program must be between 0 and 127\n", name,
			                 line);
			return false;
		}
		// The selection belongs to one file: a sourced file starts without a bank, and its own
		// "bank" lines do not change the selection of the file that sourced it.
		if (!current) {
			timidity_message(timidity_error, timidity_normal,
			                 "%s: line %d: Must specify tone bank or drum set before assignment\n", name, line);
			return false;
		}
		Timidity_tone& tone = current->tone[i];
		tone.name = w[1];
		// -1 stands for "not given" and lets timidity_load_bank choose by tone or drum. Resetting
		// all the options keeps those of an earlier assignment to the same program from leaking
		// into this one.
		tone.note = tone.amp = tone.pan = tone.strip_loop = tone.strip_envelope = tone.strip_tail = -1;
		for (int j = 2; j < words; ++j) {
			if (!set_patch_option(tone, w[j], name, line)) {
				return false;
			}
		}
	}
	return true;
}
} // namespace

// Gives 0 when the file was read to its end, -1 when it was refused or not opened, and -2 when a
// bad line or a read error stopped it. Assignments made before the stop remain in the banks.
int timidity_parse_config(const char* name) {
	Timidity_state& s = timidity_state();
	// The outermost call restarts the count of sourced files. Nested calls add to it, which bounds
	// a wide tree, while the nesting test below bounds a deep one.
	if (s.config_nesting == 0) {
		s.configs_sourced = 0;
	} else if (++s.configs_sourced > timidity_max_sourced_files) {
		timidity_message(timidity_error, timidity_normal, "Probable source loop in configuration files");
		return -1;
	}
	if (s.config_nesting > timidity_max_config_nesting) {
		timidity_message(timidity_error, timidity_normal, "Probable source loop in configuration files");
		return -1;
	}
	FILE* file = timidity_open_file(name, 2);
	if (!file) {
		return -1;
	}
	// A device or a pipe would feed the line reader without end.
	struct stat info {};
	if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
		timidity_message(timidity_error, timidity_normal, "%s: not a regular file", name);
		timidity_close_file(file);
		return -1;
	}
	// Device and inode identify the file itself, so a loop through a link or another spelling of
	// the path is found. The chain holds just the files now being read: sourcing one file twice in
	// a row is allowed, sourcing it from within itself is not.
	const std::pair<uint64_t, uint64_t> identity{uint64_t(info.st_dev), uint64_t(info.st_ino)};
	if (std::find(s.config_chain.begin(), s.config_chain.end(), identity) != s.config_chain.end()) {
		timidity_message(timidity_error, timidity_normal, "Probable source loop in configuration files");
		timidity_close_file(file);
		return -1;
	}
	s.config_chain.push_back(identity);
	// Takes the file off the chain on each way out below, the early returns included.
	struct Chain_exit {
		Timidity_state& s;
		~Chain_exit() { s.config_chain.pop_back(); }
	} chain_exit{s};
	// The name as given: a nested "source" reuses the current-file buffer.
	const std::string config_name = name;
	Timidity_bank* current = nullptr;
	char buffer[1024];
	int line = 0;
	while (std::fgets(buffer, sizeof buffer, file)) {
		++line;
		char* w[max_words + 1];
		int words = 0;
		char* save = nullptr;
		for (char* word = strtok_r(buffer, " \t\r\n", &save); word && words < max_words;
		     word = strtok_r(nullptr, " \t\r\n", &save)) {
			// A '#' starts a comment at the beginning of a word; inside a word it is an ordinary
			// character.
			if (word[0] == '#') {
				break;
			}
			w[words++] = word;
		}
		if (words == 0) {
			continue;
		}
		if (!handle_line(w, words, config_name.c_str(), line, current)) {
			timidity_close_file(file);
			return -2;
		}
	}
	// Asked before closing, since the stream cannot be queried afterwards. fgets gives null for a
	// read error and for the end alike.
	const bool failed = std::ferror(file) != 0;
	timidity_close_file(file);
	if (failed) {
		timidity_message(timidity_error, timidity_normal, "Can't read from %s\n", config_name.c_str());
		return -2;
	}
	return 0;
}
