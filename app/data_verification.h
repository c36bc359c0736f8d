#ifndef LNTF_APP_DATA_VERIFICATION_H
#define LNTF_APP_DATA_VERIFICATION_H

#include <optional>
#include <span>

class BaseGameInfo;

// Whether a game's static data files are intact: each listed file's SHA-1 is
// compared with the one or two digests accepted for it in that edition.

struct Verification_entry {
	const char* path;                    // "<STATIC>/" and the lower-case file name
	const char* digest;                  // forty lower-case hex digits
	const char* second_digest = nullptr; // another accepted one, if any
};

enum class Verification_edition {
	black_gate,
	black_gate_french,
	black_gate_german,
	black_gate_spanish,
	forge_of_virtue,
	serpent_isle,
	serpent_isle_spanish,
	silver_seed,
	serpent_beta,
};

// The edition of a game by its type (1 Black Gate, 2 Serpent Isle), language
// and expansion and beta flags; none for other games and languages.
std::optional<Verification_edition> verification_edition(int game_type, int language, bool expansion, bool beta);

// The digests built into the program for an edition.
std::span<const Verification_entry> verification_table(Verification_edition edition);
// Tests put a table of their own in place of an edition's (until cleared).
void set_verification_table(Verification_edition edition, std::span<const Verification_entry> table);
void clear_verification_tables();

// Checks the files of the given game's edition, or of the running game's,
// and reports on standard output. The number of files that failed: missing,
// unreadable or not matching. 1, with nothing said, when there is no table
// for the edition. Never raises.
int verify_data_files(const BaseGameInfo* game = nullptr);

#endif
