#include "app/data_digests/data_digests.h"

// The digests of the Spanish Serpent Isle: the Serpent Isle file set, 182
// files.
// None is known to this build, so the table is empty and the edition's check
// answers 1 without a report (see the README).
std::span<const Verification_entry> serpent_isle_spanish_digests() {
	return {};
}
