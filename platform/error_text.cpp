/*
 * Looks up error numbers in the standard library's generic category.
 */
#include "platform/error_text.h"

#include <system_error>

namespace platform {
std::string system_error_text(int error) {
	return std::generic_category().message(error);
}
} // namespace platform
