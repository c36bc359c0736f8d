#ifndef LNTF_PLATFORM_SYSTEM_INFO_H
#define LNTF_PLATFORM_SYSTEM_INFO_H

#include <string>

namespace platform {
// What the version report says about the system the program runs on.
struct System_description {
	std::string name;        // the system's name ("Linux")
	std::string release;     // its release text
	std::string machine;     // the processor architecture it reports ("x86_64")
	unsigned processors = 0; // processors online; 0 when unknown
};

// Empty texts where the system does not tell.
System_description describe_system();
} // namespace platform

#endif
