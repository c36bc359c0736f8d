#include "app/data_digests/data_digests.h"

// The digests of the Serpent Isle beta: the Serpent Isle file set without
// a_send.xmi and r_send.xmi, 180 files.
// None is known to this build, so the table is empty and the edition's check
// answers 1 without a report (see the README).
std::span<const Verification_entry> serpent_beta_digests() {
	return {};
}
