// Any bytes as orvangame.xml: the game reads it or leaves it, and every
// named shape and resource the engine asks for is answered without a fault.
#include "files/exceptions.h"
#include "gamemgr/game.h"
#include "gamemgr/sigame.h"
#include "support/game_data_fixtures.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	static const std::unique_ptr<Game> names = [] {
		const test_support::Game_folders folders(SERPENT_ISLE);
		return test_support::builtin_front_end(SERPENT_ISLE);
	}();
	const test_support::Game_folders folders(SERPENT_ISLE, true);
	folders.write_patch("orvangame.xml", std::vector<uint8_t>(data, data + size));
	try {
		SI_Game game;
		for (const auto& [name, num] : names->get_shape_table()) {
			static_cast<void>(game.get_shape(name));
		}
		for (const auto& [name, res] : names->get_resource_table()) {
			const Game_resource& got = game.get_resource(name);
			if (&got != &game.get_resource(name)) {
				__builtin_trap();
			}
		}
	} catch (const orvan_exception&) {
	}
	return 0;
}
