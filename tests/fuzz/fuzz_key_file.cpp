// Key files come from the player's folders and a patch folder: whatever
// bytes they hold are read line by line, with every binding and help line
// the parser keeps looked up again.
#include "app/keybinder.h"

#include <SDL3/SDL_events.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace {
// One file per process, removed at its end, so that parallel runs never
// share one.
struct Key_file {
	Key_file()
	    : path(std::filesystem::temp_directory_path() /
	           ("lntf_fuzz_keys_" + std::to_string(std::random_device{}()) + ".txt")) {}
	~Key_file() {
		std::error_code ignored;
		std::filesystem::remove(path, ignored);
	}
	std::filesystem::path path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static Key_file file;
	{
		std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
		out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
	}
	Keybinder binder;
	binder.read_file(file.path.string());
	// The same bytes as the built-in resource reads them.
	binder.read_buffer(reinterpret_cast<const char*>(data), size);
	for (const auto& [key, binding] : binder.get_bindings()) {
		if (binding.action == nullptr || binder.find_binding(key.first, key.second) == nullptr) {
			__builtin_trap();
		}
		SDL_Event event{};
		event.type = SDL_EVENT_KEY_UP;
		event.key.key = key.first;
		event.key.mod = key.second;
		if (binder.bound_action_flag(event) != binding.action->walking) {
			__builtin_trap();
		}
	}
	if (binder.browser_help_lines().back().size() >= 200) {
		__builtin_trap();
	}
	return 0;
}
