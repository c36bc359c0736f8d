#ifndef LNTF_PLATFORM_ERROR_TEXT_H
#define LNTF_PLATFORM_ERROR_TEXT_H

#include <string>

namespace platform {
// The system's own description of an error number, in the user's language.
std::string system_error_text(int error);
} // namespace platform

#endif
