#ifndef LNTF_IMAGEWIN_SCALER_REGISTRY_H
#define LNTF_IMAGEWIN_SCALER_REGISTRY_H

#include <cstdint>
#include <string>
#include <vector>

class Image_window;
namespace Corvath {
class ArbScaler;
}

// A scale function of the window: enlarges the game-buffer area rectangle
// (x, y, w, h) by the window's scale into the scaler stage's target.
using Scaler_function = void (Image_window::*)(int x, int y, int w, int h);

struct Scaler_entry {
	const char* name;
	int text_index;       // display name in the message table; 0: the name is shown
	uint32_t factor_mask; // bit f - 1: factor f is supported
	Corvath::ArbScaler* arb;
	Scaler_function scale_565;
	Scaler_function scale_555;
	Scaler_function scale_16;
	Scaler_function scale_32;
	Scaler_function scale_8;

	bool supports_factor(int factor) const {
		return factor >= 1 && factor <= 32 && (factor_mask >> (factor - 1) & 1u) != 0;
	}
};

// The scalers the player can choose, by name and number.
class Scaler_registry {
public:
	static const std::vector<Scaler_entry>& entries();
	static int count() { return static_cast<int>(entries().size()); }
	// Null for an index outside the registry.
	static const Scaler_entry* entry(int index);
	// Case-insensitive; -1 when no entry has the name.
	static int index_of(const char* name);
	static std::string display_name(int index);
};

// A named scaler whose index is looked up once. The nameless one counts the
// scalers.
struct Scaler_setting {
	const char* name;
	mutable int cached_index = -1;

	int scaler_index() const;
	operator int() const { return scaler_index(); }
};

namespace Scalers {
extern const Scaler_setting point;
extern const Scaler_setting interlaced;
extern const Scaler_setting bilinear;
extern const Scaler_setting bilinear_plus;
extern const Scaler_setting sai_2x;
extern const Scaler_setting super_eagle;
extern const Scaler_setting super_sai_2x;
extern const Scaler_setting scale2x;
extern const Scaler_setting hq2x;
extern const Scaler_setting hq3x;
extern const Scaler_setting hq4x;
extern const Scaler_setting xbr_2x;
extern const Scaler_setting xbr_3x;
extern const Scaler_setting xbr_4x;
extern const Scaler_setting sdl_scaler;
extern const Scaler_setting count;
} // namespace Scalers

#endif
