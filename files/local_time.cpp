#include "files/local_time.h"

#include <utility>

namespace {
std::tm system_now() {
	const std::time_t t = std::time(nullptr);
	// Only the main thread stamps files, so the shared result is safe here.
	const std::tm* local = std::localtime(&t);
	return local != nullptr ? *local : std::tm{};
}

Local_time::Source& source() {
	static Local_time::Source s = system_now;
	return s;
}
} // namespace

namespace Local_time {
std::tm now() {
	return source()();
}

void set_source(Source s) {
	source() = s ? std::move(s) : Source(system_now);
}

Fixed_time::Fixed_time(const std::tm& when) : when_(when) {
	set_source([this] { return when_; });
}

Fixed_time::~Fixed_time() {
	set_source(nullptr);
}
} // namespace Local_time
