#ifndef LNTF_TESTS_SUPPORT_GAME_LIST_FIXTURES_H
#define LNTF_TESTS_SUPPORT_GAME_LIST_FIXTURES_H

#include "conf/config_store.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Game folders as the game list finds them: an initgame.dat that carries an
// identity, a mainshp.flx whose checksum names a release, and the settings
// that point at them.
namespace test_support {
using Bytes = std::vector<uint8_t>;

// The checksum the game list tells releases apart by: CRC-32 of the
// reflected polynomial, register starting at 0, no final inversion.
uint32_t release_crc32(const Bytes& bytes);

// initgame.dat as a Flex: 13-byte names, the identity entry among others.
Bytes initgame_flex(const std::string& identity);
// The same as a zip archive.
Bytes initgame_zip(const std::string& identity);
// A small Flex archive whose last four bytes force its checksum.
Bytes mainshp_with_crc(uint32_t crc);
// The file with four bytes appended that force its checksum; the readers of
// Flex archives go by the entry table and never see them.
Bytes with_release_crc(Bytes file, uint32_t crc);

// A temporary GAMEHOME and SAVEHOME (folders "games" and "saves" below one
// temporary folder), with the engine's settings read from the text given
// (empty: none) for the object's life. The alias table and the settings are
// as they were afterwards.
class Game_home {
public:
	explicit Game_home(const std::string& settings_text = "");
	~Game_home();
	Game_home(const Game_home&) = delete;
	Game_home& operator=(const Game_home&) = delete;

	std::string games() const { return dir_.str() + "/games"; }
	std::string saves() const { return dir_.str() + "/saves"; }
	const Temp_dir& dir() const { return dir_; }
	Config_store& settings() { return store_; }

	// A game folder under GAMEHOME (or at the path given): static/initgame.dat
	// and, when a checksum is given, static/mainshp.flx.
	std::string add_game(const std::string& name, const Bytes& initgame, std::optional<uint32_t> mainshp_crc);
	std::string add_game_at(const std::string& folder, const Bytes& initgame, std::optional<uint32_t> mainshp_crc);
	// Game and mod aliases are process-wide: these prefixes' aliases go too
	// when the object does (the releases' own prefixes always do).
	void forget_prefix(const std::string& prefix) { prefixes_.push_back(prefix); }

private:
	Temp_dir dir_;
	Config_store store_;
	Config_store* saved_config_ = nullptr;
	std::vector<std::string> prefixes_;
};

// Settings text with config/disk/game/<name>/<key> values, one game each.
struct Game_setting {
	std::string game;
	std::string key;
	std::string value;
};
std::string game_settings_text(const std::vector<Game_setting>& settings);
} // namespace test_support

#endif
