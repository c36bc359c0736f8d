#ifndef LNTF_TESTS_SUPPORT_SHAPE_LIBRARY_FIXTURES_H
#define LNTF_TESTS_SUPPORT_SHAPE_LIBRARY_FIXTURES_H

#include <cstdint>
#include <map>
#include <vector>

// A small game folder for the shape library: every shape file, palette 0,
// translucency and blend tables, the engine archives with their font sets
// and shortcut icons. Each file's shapes are told apart by the width of
// their frames.
namespace test_support {
using Bytes = std::vector<uint8_t>;
class Game_folders;

// Frames one row high and `width` pixels wide in colour `colour`.
Bytes one_row_shape(int width, int colour, int frames = 1);
// A shape archive of shapes one row high, shape i `widths[i]` wide (0: no
// shape).
Bytes widths_archive(const std::vector<int>& widths, int colour = 1);

// The palette 0 the library's special pixels come from: colours 10 to 16 are
// the seven special colours, except that (63, 4, 4) is only at colour 240,
// beyond the colours searched; its nearest searched colour is 15. Every
// other colour is (32, 32, 32).
Bytes special_palette();
// The blend records of a blends file: a count, then (r, g, b, strength).
struct Blend_record {
	uint8_t red, green, blue, strength;
};
Bytes blends_file_entry(int count, const std::vector<Blend_record>& records);

// Everything load_all reads for Black Gate (1) or Serpent Isle (2), as
// made public by the widths and numbers below:
// - gumps: static widths 2, 3, 4; the patch replaces shape 1 with width 13;
// - paperdolls (Serpent Isle only): width 5; sprites: shape 0 two frames of
//   colour 254, width 6; faces: static shape 0 width 7, patch shape 2 width
//   17, Black Gate's engine archive (entry 4) shape 1 width 27;
// - world shapes: shape 0 has 40 frames, shapes 1-8 one frame each of width
//   s + 1; shape 1 is translucent (its third tfa byte's high bit), shape 2
//   has the middle byte's high bit, which is not translucency; shape s
//   weighs 10 s; the avatar data makes shapes 5 and 6 copies of shape 3
//   (male) and 7 and 8 of shape 4 (female);
// - engine archive: font set 29 with two fonts, set 30 with one; shortcut
//   icons (entry 31) widths 8, 9, the patch's shape 1 width 19; the scroll
//   arrows 8-11 (11 x 12, two frames) and the thumb 12 (7 x 7); the save
//   dialog's panel 7 (320 x 200, colour 4 inside a frame of colour 1) and
//   its list marker 13 (8 x 7, colour 5 inside); the notebook 16 (312 x
//   150, colour 9 inside);
// - game archive (the game's engine archive): entry 0 a shape of width 11,
//   entry 1 the built default keys of the game, its blends entry two records;
//   in the games other than Black Gate also the built extended Serpent Isle
//   intro's animations and music (entries 10-18);
// - patch blends.dat: three records, (10, 20, 30, 40), (50, 60, 70, 80),
//   (90, 100, 110, 120);
// - xform.tbl: entry 0 adds 1 to every colour, entry 1 holds 100 bytes of 7.
// extra_engine_shapes adds (or replaces) entries of the engine archive.
void write_library_game(const Game_folders& folders, int game, const std::map<int, Bytes>& extra_engine_shapes = {});
// The default keys of the built engine archive of the game (Serpent Isle's
// for the development game), as its entry 1 holds them.
Bytes built_default_keys(int game);
} // namespace test_support

#endif
