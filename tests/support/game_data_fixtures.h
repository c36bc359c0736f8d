#ifndef LNTF_TESTS_SUPPORT_GAME_DATA_FIXTURES_H
#define LNTF_TESTS_SUPPORT_GAME_DATA_FIXTURES_H

#include "support/temp_dir.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A game's data folders and the whole-file shape tables of its static folder,
// written byte by byte apart from the engine's readers.
class Game;

namespace test_support {
using Bytes = std::vector<uint8_t>;

// "static", "patch" and "data" folders under a temporary folder, made the
// <STATIC>, <PATCH> and <DATA> aliases (and <BUNDLE> removed) for the
// object's life; the archive registry and the shape tables' global state are
// forgotten on the way in and out, and the running game is set: its type
// and a front end answering its built-in named shapes and resources (none
// for type 0, whose resources are all refused).
class Game_folders {
public:
	explicit Game_folders(int game, bool editing = false);
	~Game_folders();
	Game_folders(const Game_folders&) = delete;
	Game_folders& operator=(const Game_folders&) = delete;

	// Below the static, patch or data folder.
	void write_static(const std::string& name, const Bytes& bytes) const;
	void write_static(const std::string& name, const std::string& text) const;
	void write_patch(const std::string& name, const Bytes& bytes) const;
	void write_patch(const std::string& name, const std::string& text) const;
	// The engine archive of Black Gate (orvan_bg.flx) or of the other games
	// (orvan_si.flx) in the data folder: entry N holds entries[N]; numbers
	// not given are empty.
	void write_engine_archive(int game, const std::map<int, Bytes>& entries) const;
	const Temp_dir& dir() const { return dir_; }

private:
	Temp_dir dir_;
	std::unique_ptr<Game> front_end_;
	Game* saved_game_ = nullptr;
};

// A front end answering the game's built-in named shapes and resources, for
// tests that lay out their folders themselves; the caller makes it current.
std::unique_ptr<Game> builtin_front_end(int game);

using Tfa_record = std::array<uint8_t, 3>;
// Three bytes per shape; with nibbles, padded with zeros to byte 3072 and
// followed by those animation bytes.
Bytes tfa_table(const std::vector<Tfa_record>& records, const Bytes& nibbles = {});
// One 16-bit offset per shape, then from byte 2048 (or after the offsets when
// they take more) the 32 (x, y) pairs of each shape that has them. A shape
// given an explicit offset gets that number and no data.
struct Wihh_shape {
	std::vector<std::pair<uint8_t, uint8_t>> pairs; // at most 32; the rest (255, 255)
	int explicit_offset = -1;
};
Bytes wihh_table(int shapes, const std::map<int, Wihh_shape>& entries);
// The record count (255 and a 16-bit count above 254, or count_override),
// then 60 bytes per record of 10 (shape, probability, quantity, 0, 0).
struct Equip_fixture_element {
	uint16_t shape;
	uint8_t probability;
	uint8_t quantity;
};
Bytes equip_table(const std::vector<std::vector<Equip_fixture_element>>& records, int count_override = -1);

// A shape archive of `shapes` shapes with one small frame each.
Bytes one_frame_shapes(int shapes);

// Every table and data file of a game of `shapes` shapes, with an entry for
// each shape in each of them, for a full read of the shape information.
// The avatar_data.txt of the synthetic games: skin 0 of both sexes, the
// male the base; more_skins are further multiracial_table lines.
std::string synthetic_avatar_data(const std::vector<std::string>& more_skins = {});
void write_synthetic_game(const Game_folders& folders, int game, int shapes);
} // namespace test_support

#endif
