#ifndef LNTF_TESTS_SUPPORT_DEV_GAME_ART_H
#define LNTF_TESTS_SUPPORT_DEV_GAME_ART_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
// people (the Avatar and the party) as figures with a head, a tunic and
// legs, and the monster as a grey wolf on four legs, that step in every
// frame of every direction, with frames of their own for all four facings;
// its gumps are drawn in its own colours, the scroll and the book as large
// as the pages the engine writes on them. Its fonts (every font setting's, in the
// patch folder) draw letters of dev_game_font.h: light with a shadow where
// the engine draws over the world, black where it draws on parchment. Its
// title menu and character creation show pictures of their own (the title
// screen, the entries and labels in those letters, in its own palette).
namespace test_support {

class Synthetic_game;

// The development game's own shapes beyond the synthetic ones: the Avatar's
// bodies (figures like the people's, the man's in red, the woman's in gold
// with long hair; the game's avatar data names them for the base skin), a
// tree (2 x 2 tiles, 6 high, solid), a camp fire (animated, a light, 8
// frames), and a wooden door three tiles along x, shut (solid, a door) and
// open (its two posts, neither solid nor a door). A shut door is passed by
// a found path only through its middle tiles, its end tiles being its
// posts: a door of three has a doorway there. The door's tile is its east
// post. A door with walls at both ends of its long side counts as shut,
// even one drawn open, which is why the open one is no door.
namespace dev_game_shape {
constexpr int avatar = 0;
constexpr int avatar_female = 992;
constexpr int tree = 990;
constexpr int fire = 991;
constexpr int door = 993;
constexpr int open_door = 994;
constexpr int door_tiles = 3;
} // namespace dev_game_shape

// The stone hut north-west of the start, in tiles from the Avatar's start
// tile: its walls' west, north, east and south rows, and its door in the
// south wall (a dev_game_shape::door, by its east post).
namespace dev_hut {
constexpr int west = -18;
constexpr int north = -16;
constexpr int east = -11;
constexpr int south = -11;
constexpr int door_dx = -14;
} // namespace dev_hut

// Rewrites the palette, the shapes and their tables and the fonts of a
// synthetic game folder, with the development game's own shapes.
void apply_dev_game_art(const std::filesystem::path& folder);

// The whole development game in folder: the synthetic Black Gate game with
// land of its own round the start (a pond to the south-west, a stone hut
// with a wooden door to the north-west, trees, a camp fire south of the
// Avatar, grass tiles that vary, a dungeon patch under hills just east of
// the start view), its orvan.cfg naming it with that data
// folder, its art, and the scene "intro" of dev_intro_scene (scene_fixtures.h)
// in its static folder.
// With the quest, the quest of dev_quest.h grows over that land.
enum class Dev_game_content { plain, quest };
void write_dev_game(const std::filesystem::path& folder, const std::string& data_path,
                    Dev_game_content content = Dev_game_content::plain);
// The settings of the development game's orvan.cfg beyond its folders
// (each under config/gameplay): conversations show their texts and answers
// on the backdrop of a text background.
std::vector<std::pair<std::string, std::string>> dev_game_settings();
// The land of write_dev_game (and its quest) grown on a synthetic Black
// Gate game, for a game written another way (a recorded run's); its look is
// apply_dev_game_art's.
void grow_dev_game(Synthetic_game& game, Dev_game_content content);
// The orvan.cfg of the development game written in folder, given a window of
// 640 x 400: its game area of 320 x 200 at scale 2 through the point scaler,
// no fades. Answers the file's path.
std::string dev_game_config_with_window(const std::filesystem::path& folder);

} // namespace test_support

#endif
