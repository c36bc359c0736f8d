#include "app/data_digests/data_digests.h"

// The digests of Black Gate with Forge of Virtue: the Black Gate file set, 184
// files.
// None is known to this build, so the table is empty and the edition's check
// answers 1 without a report (see the README).
std::span<const Verification_entry> forge_of_virtue_digests() {
	return {};
}
