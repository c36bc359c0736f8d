// The update feed: whatever a server or a file answers with.
#include "platform/appcast.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string_view feed(reinterpret_cast<const char*>(data), size);
	std::string error;
	if (const auto item = platform::read_appcast(feed, error)) {
		platform::decode_base64(item->signature);
	}
	return 0;
}
