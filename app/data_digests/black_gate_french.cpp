#include "app/data_digests/data_digests.h"

// The digests of the French Black Gate: the Black Gate file set, 184 files.
// None is known to this build, so the table is empty and the edition's check
// answers 1 without a report (see the README).
std::span<const Verification_entry> black_gate_french_digests() {
	return {};
}
