#ifndef LNTF_APP_DATA_DIGESTS_DATA_DIGESTS_H
#define LNTF_APP_DATA_DIGESTS_DATA_DIGESTS_H

#include "app/data_verification.h"

#include <span>

// The accepted digests of each edition's static files, one source each. They
// are data of the games' own releases and are filled in from intact copies.
std::span<const Verification_entry> black_gate_digests();
std::span<const Verification_entry> black_gate_french_digests();
std::span<const Verification_entry> black_gate_german_digests();
std::span<const Verification_entry> black_gate_spanish_digests();
std::span<const Verification_entry> forge_of_virtue_digests();
std::span<const Verification_entry> serpent_isle_digests();
std::span<const Verification_entry> serpent_isle_spanish_digests();
std::span<const Verification_entry> silver_seed_digests();
std::span<const Verification_entry> serpent_beta_digests();

#endif
