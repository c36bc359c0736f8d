#ifndef LNTF_SHAPES_SHAPEINF_PAPERDOLL_ITEM_H
#define LNTF_SHAPES_SHAPEINF_PAPERDOLL_ITEM_H

#include "shapes/shapeinf/base_info.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <tuple>
#include <utility>

// How one frame of an object is drawn when worn in one ready spot; kept in a
// shape's vector sorted by (frame, spot), frame 0xFFFF meaning every frame.
class Paperdoll_item : public Base_info {
public:
	uint16_t frame = 0;
	int16_t spot = 0;
	int16_t type = 0;  // only for spots 0 and 3
	bool translucent = false;
	bool extra_flag = false;
	int16_t paperdoll_shape = 0;
	std::array<int16_t, 4> paperdoll_frames{0, -1, -1, -1};

	std::pair<uint16_t, int16_t> key() const { return {frame, spot}; }
	auto data() { return std::tie(type, translucent, extra_flag, paperdoll_shape, paperdoll_frames); }
	auto data() const { return std::tie(type, translucent, extra_flag, paperdoll_shape, paperdoll_frames); }
	bool read(std::istream& in, int version, int game);
	// Drawn only with a shape and a first frame.
	bool is_drawn() const { return paperdoll_shape != -1 && paperdoll_frames[0] != -1; }
};

#endif
