// Any bytes as a TiMidity configuration file.
#include "audio/midi_drivers/timidity/timidity.h"
#include "audio/midi_drivers/timidity/timidity_state.h"
#include "support/timidity_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	timidity_reset_state();
	const std::string name = test_support::timidity_fuzz_file(std::vector<uint8_t>(data, data + size), "input.cfg");
	const int result = timidity_parse_config(name.c_str());
	if (result != 0 && result != -1 && result != -2) {
		__builtin_trap();
	}
	// Every file read leaves the chain of sources as it ends.
	if (timidity_state().config_nesting != 0 || !timidity_state().config_chain.empty()) {
		__builtin_trap();
	}
	timidity_reset_state();
	return 0;
}
