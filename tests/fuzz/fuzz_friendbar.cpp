// Any bytes as the Avatar's bar file: the slots hold -1 or a spell number.
#include "friend/class_settings.h"
#include "support/friendbar_fixtures.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static const auto folder = std::make_unique<test_support::Friendbar_folder>();
	test_support::write_friendbar(folder->path(), std::string(reinterpret_cast<const char*>(data), size));
	avatar_bar = {7, 7, 7};
	load_friendbar();
	for (const int32_t slot : avatar_bar) {
		if (slot != -1 && (slot < 0 || slot > 71)) {
			__builtin_trap();
		}
	}
	return 0;
}
