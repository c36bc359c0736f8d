// The lobby's answer to "GET /ip": whatever a server sends back.
#include "friend/public_address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	const std::string_view answer(reinterpret_cast<const char*>(data), size);
	const std::string address = public_address_from_answer(answer);
	// What is taken is a short dotted address found in the answer itself.
	if (!address.empty() && (address.size() > 15 || answer.find(address) == std::string_view::npos)) {
		std::abort();
	}
	(void)is_lobby_code(std::string(answer));
	std::string failure;
	(void)normalise_lobby_url(std::string(answer), failure);
	return 0;
}
