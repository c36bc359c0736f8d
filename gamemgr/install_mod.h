#ifndef LNTF_GAMEMGR_INSTALL_MOD_H
#define LNTF_GAMEMGR_INSTALL_MOD_H

#include <cstdint>
#include <string>

class Game_list;
class ModManager;

// Installs every mod of a zip archive (a description <mod>.cfg at its root
// and a folder <mod>/ beside it) into the mods folder (<X_MODS>) of the game
// each mod names, or of `target` when one is given. Reports each step on
// standard output and standard error; 0 when every mod was installed, else
// the negative code of the first failure (the mods installed before it
// stay).
//
// A mod is unpacked into a fresh folder inside the mods folder first; only
// when its last entry is whole do its description and patch folder take the
// place of an earlier copy's, so a failed reinstall leaves the earlier copy
// as it was. Nothing is written through a link inside the mods folder, no
// link entry is unpacked, and unpacking stops (-15) past `unpack_budget`
// bytes in all or at an entry longer than it says.
int InstallMod(const std::string& zip_path, ModManager* target, Game_list& games);

// What one call may unpack in all: 1 GiB.
inline constexpr uint64_t unpack_budget = uint64_t{1} << 30;
// The same with another bound (tests use a small one).
int InstallMod(const std::string& zip_path, ModManager* target, Game_list& games, uint64_t budget);

#endif
