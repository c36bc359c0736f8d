/*
 * Compares a game's static files with a table of accepted SHA-1 digests and prints the outcome on
 * standard output. verify_data_files derives an edition from the game's type, language and flags,
 * fetches that edition's table and hashes the listed files one after another. A table set by
 * set_verification_table takes the place of the built-in one until clear_verification_tables drops
 * it. An unknown edition or an empty table ends the check before anything is printed.
 */
#include "app/data_verification.h"

#include "app/data_digests/data_digests.h"
#include "files/sha1.h"
#include "files/utils.h"
#include "gamemgr/game.h"
#include "gamemgr/modmgr.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <istream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {
// Must match the number of Verification_edition values, because an edition is used directly as an
// index; one added without raising this would reach past the end of the array.
constexpr size_t edition_count = 9;

// An empty optional means that the built-in table applies, while an override that holds an empty
// table still counts as an override.
std::array<std::optional<std::span<const Verification_entry>>, edition_count>& table_overrides() {
	static std::array<std::optional<std::span<const Verification_entry>>, edition_count> overrides;
	return overrides;
}

// The file's SHA-1 as forty hex digits; false when it is missing or cannot be
// opened or read whole.
bool file_digest(const char* path, std::string& hex) {
	try {
		if (!file_exists(path)) {
			return false;
		}
		std::unique_ptr<std::istream> in;
		open_istream(in, path, false);
		if (!in || in->fail()) {
			return false;
		}
		std::vector<uint8_t> bytes;
		char chunk[64 * 1024];
		// The last read stops short and sets the stream's fail state, but gcount still tells how
		// many bytes came, so they are kept. A file of 100000 bytes takes one read of 65536 and
		// one of 34464.
		while (*in) {
			in->read(chunk, sizeof chunk);
			bytes.insert(bytes.end(), chunk, chunk + in->gcount());
			if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
				return false; // beyond what the digest takes at once
			}
		}
		// Reaching the end sets the eof and fail bits, which is normal here; only the bad bit
		// means that reading broke off.
		if (in->bad()) {
			return false;
		}
		uint8_t digest[20];
		sha1_digest(digest, bytes.data(), static_cast<uint32_t>(bytes.size()));
		char text[41];
		hex = sha1_to_hex(text, digest);
		return true;
	} catch (const std::exception&) {
		// A file that is there but cannot be opened or read counts as
		// failed; the check goes on with the next.
		return false;
	}
}
} // namespace

std::optional<Verification_edition> verification_edition(int type, int language, bool expansion, bool beta) {
	using E = Verification_edition;
	if (type == BLACK_GATE) {
		// The expansion is tested before the language, so a French Black Gate with the expansion
		// is checked as forge_of_virtue.
		if (expansion) {
			return E::forge_of_virtue;
		}
		switch (language) {
		case 0:
			return E::black_gate;
		case 1:
			return E::black_gate_french;
		case 2:
			return E::black_gate_german;
		case 3:
			return E::black_gate_spanish;
		default:
			return std::nullopt;
		}
	}
	if (type == SERPENT_ISLE) {
		// The expansion wins over the beta flag, and both win over the language. With neither set,
		// language 1 or 2 has no edition here.
		if (expansion) {
			return E::silver_seed;
		}
		if (beta) {
			return E::serpent_beta;
		}
		switch (language) {
		case 0:
			return E::serpent_isle;
		case 3:
			return E::serpent_isle_spanish;
		default:
			return std::nullopt;
		}
	}
	return std::nullopt;
}

std::span<const Verification_entry> verification_table(Verification_edition edition) {
	const auto& overridden = table_overrides()[static_cast<size_t>(edition)];
	if (overridden) {
		return *overridden;
	}
	switch (edition) {
	case Verification_edition::black_gate:
		return black_gate_digests();
	case Verification_edition::black_gate_french:
		return black_gate_french_digests();
	case Verification_edition::black_gate_german:
		return black_gate_german_digests();
	case Verification_edition::black_gate_spanish:
		return black_gate_spanish_digests();
	case Verification_edition::forge_of_virtue:
		return forge_of_virtue_digests();
	case Verification_edition::serpent_isle:
		return serpent_isle_digests();
	case Verification_edition::serpent_isle_spanish:
		return serpent_isle_spanish_digests();
	case Verification_edition::silver_seed:
		return silver_seed_digests();
	case Verification_edition::serpent_beta:
		return serpent_beta_digests();
	}
	return {};
}

void set_verification_table(Verification_edition edition, std::span<const Verification_entry> table) {
	// Only the span is stored, so the caller's entries and their strings must live until the table
	// is cleared or replaced.
	table_overrides()[static_cast<size_t>(edition)] = table;
}

void clear_verification_tables() {
	table_overrides().fill(std::nullopt);
}

int verify_data_files(const BaseGameInfo* game) {
	const std::optional<Verification_edition> edition =
	    game ? verification_edition(game->get_game_type(), game->get_game_language(), game->have_expansion(),
	                                game->is_si_beta())
	         : verification_edition(game_type, game_language, game_has_expansion, game_is_beta);
	if (!edition) {
		return 1;
	}
	const std::span<const Verification_entry> table = verification_table(*edition);
	if (table.empty()) {
		return 1;
	}
	std::ostream& out = std::cout;
	const char* const rule = "========================================";
	out << "\n\n" << rule << "\nStarting file verification\n";
	int failed = 0;
	for (const Verification_entry& entry : table) {
		std::string digest;
		if (!file_digest(entry.path, digest)) {
			++failed;
			continue;
		}
		// Either digest is enough. The second is tested for null first, since a string may not be
		// compared with a null pointer.
		if (digest == entry.digest || (entry.second_digest && digest == entry.second_digest)) {
			continue;
		}
		out << "Hash mismatch for file '" << entry.path << "':\n";
		out << "\tExpected hash: " << entry.digest << '\n';
		if (entry.second_digest) {
			out << "\tOr:            " << entry.second_digest << '\n';
		}
		out << "\tActual hash:   " << digest << '\n';
		++failed;
	}
	out << rule << "\nFile verification finished\n";
	if (failed == 0) {
		out << "All files match, your data files are good\n";
	} else {
		// Picks the singular or plural wording: 1 gives "1 file did not match the expected hash",
		// 3 gives "3 files did not match the expected hashes".
		const bool one = failed == 1;
		out << failed << ' ' << (one ? "file" : "files") << " did not match the expected " << (one ? "hash" : "hashes")
		    << "; see the affected " << (one ? "file" : "files") << " above.\n";
		out << "If you did not modify " << (one ? "this" : "these") << ' ' << (one ? "file" : "files") << ", "
		    << (one ? "it is" : "they are") << " probably corrupt.\n";
	}
	out.flush();
	return failed;
}
