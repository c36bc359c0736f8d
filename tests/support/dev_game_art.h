#ifndef LNTF_TESTS_SUPPORT_DEV_GAME_ART_H
#define LNTF_TESTS_SUPPORT_DEV_GAME_ART_H

#include <filesystem>
#include <string>

// The development game: the synthetic Black Gate game (synthetic_game.h)
// with a look of its own, drawn from code, for a newcomer to start the
// program on. The tests' flat boxes stay in the synthetic game itself.
//
// Its palette (palettes.flx entry 0) has ramps of 16 shades for grass, water,
// stone, wood, skin, cloth, gold and leaves; its shapes (shapes.vga) keep the
// synthetic shapes' numbers, frame counts and extents, so the world and its
// rules stay the same, and get texture and shading: grass and water tiles
// with grain and waves, boxes drawn as solids with a lit top and two shaded
// sides, wooden doors and chests of planks, stone walls of bricks, and the
// people (the Avatar and the party) as figures with a head, a tunic and legs
// that step in every frame of every direction.
namespace test_support {

// Rewrites the palette and shapes of a synthetic game folder.
void apply_dev_game_art(const std::filesystem::path& folder);

// The whole development game in folder: the synthetic Black Gate game, its
// orvan.cfg naming it with that data folder, and its art.
void write_dev_game(const std::filesystem::path& folder, const std::string& data_path);

} // namespace test_support

#endif
