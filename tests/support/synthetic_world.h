#ifndef LNTF_TESTS_SUPPORT_SYNTHETIC_WORLD_H
#define LNTF_TESTS_SUPPORT_SYNTHETIC_WORLD_H

#include "support/world_files.h"
#include "support/world_shapes.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Main_actor;
class World_map;

// A small synthetic game world on disk, for the tests of every subsystem
// that reads a world: the world shapes and their information tables (World,
// world_shapes.h), and the world's files written by the byte-by-byte
// writers of world_files.h:
//   <STATIC>/u7chunks            the chunk patterns (2- or 3-byte form)
//   <STATIC>/u7map, mapNN/u7map  the pattern of every chunk, per map
//   <STATIC>/u7ifixSS            fixed objects per superchunk (IFIX v1 or v0),
//                                one for each of the 144 of every map used
//   <GAMEDAT>/u7iregSS           movable objects per superchunk (IREG)
//   <STATIC>/initgame.dat        the game's initial gamedat files, when given
// under a temporary folder whose static, patch, data and gamedat folders are
// the <STATIC>, <PATCH>, <DATA> and <GAMEDAT> aliases for the object's life.
// A headless game window (map 0 current) is made with it.
//
// Usage: describe the world (patterns, chunk patterns, fixed objects, IREG
// data per superchunk), call write_files() to put it on disk and load() to
// have the game window's maps read it (read_map for map 0 and every other
// map used; superchunks are then read as a test or the view asks). Every
// builder call may be made again after load() to grow the files; call
// write_files() again to rewrite them.
//
// Shapes: world_files_shapes() is the standard world shapes (world_shape)
// and the few that the IREG classes need, numbered in `world_files_shape`.
// Patterns 0 to 3 exist from the start: 0 all grass, 1 all water, 2 grass
// with a rock (a ground object) at tile (5, 5), 3 all cliff.
//
// IREG written for round trips must be in the engine's own order: in each
// chunk the objects that stand up, then the flat ones (lift 0, height 0);
// the engine reads the list that way and saves it the same way.
namespace test_support {

namespace world_files_shape {
constexpr int body = 400;      // container class, shape flag is_body
constexpr int spellbook = 401; // class 8
constexpr int virtue = 402;    // class 11
constexpr int plate = 403;     // plain class-5 shape (quality flags)
constexpr int jawbone = 404;   // container class, shape flag jawbone, 20 frames
constexpr int tooth = 405;     // plain, 19 frames: the jawbone's teeth
constexpr int big = 1100;      // a movable shape number beyond ten bits; Black Gate's keyring
// Black Gate's keys and locks, by the numbers its rules name.
constexpr int lockpick = 627;  // class 2
constexpr int key = 641;       // class 2 (quality: the lock it opens)
constexpr int chest = 270;     // container class 6, door bit, 4 frames: locked as frame 2 or 3
constexpr int locked_door = 522; // door bit, 4 frames, 2 x 1 x 4 solid; shape flag locked
constexpr int strongbox = 800; // container class 6, shape flag locked
constexpr int backpack = 801;  // container class 6, volume 20, weight 2
constexpr int pouch = 406;     // container class 6, volume 1: room for one small thing
constexpr int anvil = 407;     // weight 250: more than anyone of the party can carry
constexpr int egg = 275;       // the games' egg shape, class 7, 8 frames: frame 6 a path egg
} // namespace world_files_shape

const std::vector<World_shape>& world_files_shapes();

class Synthetic_world {
public:
	explicit Synthetic_world(const std::vector<World_shape>& shapes = world_files_shapes(), int game = BLACK_GATE);
	// With an image window of that game size (scale 2, point scaler) that
	// the game window paints into.
	Synthetic_world(int game_width, int game_height, const std::vector<World_shape>& shapes = world_files_shapes(),
	                int game = BLACK_GATE);
	~Synthetic_world();
	Synthetic_world(const Synthetic_world&) = delete;
	Synthetic_world& operator=(const Synthetic_world&) = delete;

	World& world() { return world_; }
	Game_window& window() { return world_.window(); }
	const Game_folders& folders() const { return world_.folders(); }
	// The real path of a file named with an alias.
	std::string path_of(const std::string& alias_name) const;
	Bytes read(const std::string& alias_name) const;

	// ---- What the files hold ----
	// Appends a pattern; answers its number.
	int add_pattern(const Pattern& pattern);
	void set_wide_patterns(bool wide) { wide_patterns_ = wide; }
	void set_chunk_pattern(int cx, int cy, int pattern, int map = 0);
	// A fixed object at a world tile.
	void add_fixed(int x, int y, int lift, int shape, int frame = 0, int map = 0);
	void set_ifix_version(int version) { ifix_version_ = version; }
	// The IREG data of superchunk s of a map, to fill with entries.
	Ireg_superchunk& ireg(int s, int map = 0);
	// A plain object at a world tile, in IREG (chunk and superchunk from x, y).
	void add_movable(int x, int y, int lift, int shape, int frame = 0, int quality = 0, int map = 0);
	void add_initgame_file(const std::string& name, const Bytes& bytes);

	// Writes every file described so far.
	void write_files();
	// write_files, then every map used is read.
	void load();
	World_map& map(int num = 0);

	// ---- In memory, on the loaded current map ----
	// Objects made and placed as World::place does: flats (height 0) join
	// the chunk's flat objects, others are ordered against what they
	// overlap, also across chunk edges and the world's 3071/0 seam.
	template <class T = Ireg_game_object>
	std::shared_ptr<T> place(int shape, int x, int y, int z = 0, int frame = 0) {
		return world_.place<T>(shape, x, y, z, frame);
	}
	// The Avatar (NPC 0, person shape) at the tile, as the window's main
	// and camera actor.
	std::shared_ptr<Main_actor> place_avatar(int x, int y, int z = 0);
	// Dungeon level of the tiles of the world rectangle.
	void set_dungeon(int x, int y, int w, int h, int level);
	// The chunk's terrain kind becomes the cave kind.
	void set_cave(int cx, int cy);

private:
	void set_up();

	World world_;
	std::vector<Pattern> patterns_;
	bool wide_patterns_ = true;
	int ifix_version_ = 1;
	std::map<int, Chunk_patterns> chunk_patterns_;
	std::map<std::pair<int, int>, std::vector<Ifix_object>> fixed_;
	std::map<std::pair<int, int>, Ireg_superchunk> ireg_;
	std::vector<std::pair<std::string, Bytes>> initgame_;
};

// Runs the reading call with the map editor's flag as given and the error
// stream captured: what it reports must hold the message, or be nothing when
// the message is empty.
void expect_report(const std::function<void()>& read, bool editing, const char* message, const std::string& what);

} // namespace test_support

#endif
