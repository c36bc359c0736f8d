/*
 * Fills the system description from uname and sysconf; a failed call leaves its texts empty or its
 * processor count zero.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace platform {
System_description describe_system() {
	System_description d;
	utsname u{};
	if (uname(&u) == 0) {
		d.name = u.sysname;
		d.release = u.release;
		d.machine = u.machine;
	}
	const long online = sysconf(_SC_NPROCESSORS_ONLN);
	d.processors = online > 0 ? static_cast<unsigned>(online) : 0;
	return d;
}
} // namespace platform
