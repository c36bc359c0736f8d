/*
 * Keeps the list of scalers and turns names into indexes and indexes into entries or display
 * names. An index is the position in the list, which is built on the first call of entries(). The
 * Scaler_setting constants look up their index by name when first used and remember it; the
 * nameless one gives the length of the list, which index_of in turn uses as a bound.
 */
#include "imagewin/scaler_registry.h"

#include "files/utils.h"
#include "imagewin/bilinear_scaler.h"
#include "imagewin/image_window.h"
#include "imagewin/point_scaler.h"
#include "shapes/message_table.h"

namespace {
constexpr uint32_t all_factors = 0xFFFFFFFFu;

// The order of the push_back calls fixes the indexes, with "Point" at 0. Inserting an entry shifts
// the index of each one after it.
std::vector<Scaler_entry> build_scaler_registry() {
	// Owned by the registry for the whole run.
	static Corvath::PointScaler point;
	static Corvath::BilinearScaler::Scaler bilinear;
	// Fills in only the name, text number and factor mask; the scaler object and all five
	// functions stay null.
	auto plain = [](const char* name, int text, uint32_t mask) {
		return Scaler_entry{name, text, mask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
	};
	std::vector<Scaler_entry> list;
	list.push_back(Scaler_entry{"Point", 666, all_factors, &point, nullptr, nullptr, nullptr, nullptr, nullptr});
	// Clearing bit 0 takes factor 1 out, so supports_factor(1) is false while 2 to 32 remain.
	list.push_back(Scaler_entry{"Interlaced", 667, all_factors & ~1u, nullptr, &Image_window::scale_interlace_565,
	                            &Image_window::scale_interlace_555, &Image_window::scale_interlace_16,
	                            &Image_window::scale_interlace_32, &Image_window::scale_interlace_8});
	list.push_back(Scaler_entry{"Bilinear", 668, all_factors, &bilinear, nullptr, nullptr, nullptr, nullptr, nullptr});
	// Mask 0x2 has only bit 1 set: supports_factor(2) shifts by 1 and finds it, while factors 1
	// and 3 find 0.
	auto factor_2 = [](const char* name, int text, Scaler_function f565, Scaler_function f555, Scaler_function f16,
	                   Scaler_function f32,
	                   Scaler_function f8) { return Scaler_entry{name, text, 0x2, nullptr, f565, f555, f16, f32, f8}; };
	list.push_back(factor_2("BilinearPlus", 669, &Image_window::scale_bilinear_plus_565,
	                        &Image_window::scale_bilinear_plus_555, &Image_window::scale_bilinear_plus_16,
	                        &Image_window::scale_bilinear_plus_32, nullptr));
	list.push_back(factor_2("2xSaI", 0, &Image_window::scale_2xsai_565, &Image_window::scale_2xsai_555,
	                        &Image_window::scale_2xsai_16, &Image_window::scale_2xsai_32, nullptr));
	list.push_back(factor_2("SuperEagle", 0, &Image_window::scale_supereagle_565, &Image_window::scale_supereagle_555,
	                        &Image_window::scale_supereagle_16, &Image_window::scale_supereagle_32, nullptr));
	list.push_back(factor_2("Super2xSaI", 0, &Image_window::scale_super2xsai_565, &Image_window::scale_super2xsai_555,
	                        &Image_window::scale_super2xsai_16, &Image_window::scale_super2xsai_32, nullptr));
	list.push_back(factor_2("Scale2X", 0, &Image_window::scale_scale2x_565, &Image_window::scale_scale2x_555,
	                        &Image_window::scale_scale2x_16, &Image_window::scale_scale2x_32,
	                        &Image_window::scale_scale2x_8));
	// The scalers of the other families come with their own code; until then
	// their slots are empty and choosing one falls back to "Point".
	list.push_back(Scaler_entry{"Hq2x", 0, 0x2, nullptr, &Image_window::scale_hq2x_565, &Image_window::scale_hq2x_555,
	                            &Image_window::scale_hq2x_16, &Image_window::scale_hq2x_32, nullptr});
	// Mask 0x4 is bit 2, hence factor 3; the 0x8 of the 4x entries is bit 3, factor 4.
	list.push_back(Scaler_entry{"Hq3x", 0, 0x4, nullptr, &Image_window::scale_hq3x_565, &Image_window::scale_hq3x_555,
	                            &Image_window::scale_hq3x_16, &Image_window::scale_hq3x_32, nullptr});
	list.push_back(plain("Hq4x", 0, 0x8));
	list.push_back(plain("2xBR", 0, 0x2));
	list.push_back(plain("3xBR", 0, 0x4));
	list.push_back(plain("4xBR", 0, 0x8));
	list.push_back(plain("SDLScaler", 0, all_factors));
	return list;
}
} // namespace

const std::vector<Scaler_entry>& Scaler_registry::entries() {
	// Built once and constant from then on, so references to the list and the pointers entry()
	// hands out stay valid until the program's statics are destroyed.
	static const std::vector<Scaler_entry> registry = build_scaler_registry();
	return registry;
}

const Scaler_entry* Scaler_registry::entry(int index) {
	const auto& list = entries();
	if (index < 0 || index >= static_cast<int>(list.size())) {
		return nullptr;
	}
	return &list[static_cast<size_t>(index)];
}

int Scaler_registry::index_of(const char* name) {
	if (!name) {
		return -1;
	}
	// The nameless setting takes the count() branch of scaler_index(), so this does not come back
	// into index_of.
	const int n = Scalers::count.scaler_index();
	const auto& list = entries();
	for (int i = 0; i < n && i < static_cast<int>(list.size()); ++i) {
		// Ignoring case matters for the settings below: "Scale2x" has to find the entry "Scale2X",
		// and "Hq2X" the entry "Hq2x".
		if (compare_nocase(list[static_cast<size_t>(i)].name, name) == 0) {
			return i;
		}
	}
	return -1;
}

std::string Scaler_registry::display_name(int index) {
	const Scaler_entry* e = entry(index);
	if (!e) {
		return "point";
	}
	// "Point" carries 666 and gets its text from the message table; "2xSaI" carries 0 and is shown
	// under its own name.
	if (e->text_index != 0) {
		return Message_table::message_text(static_cast<uint32_t>(e->text_index));
	}
	return e->name;
}

int Scaler_setting::scaler_index() const {
	if (!name) {
		return Scaler_registry::count();
	}
	// Here -1 means not looked up yet, but it is also what index_of returns for an unknown name,
	// so such a name is searched for again on each call.
	if (cached_index == -1) {
		cached_index = Scaler_registry::index_of(name);
	}
	return cached_index;
}

namespace Scalers {
const Scaler_setting point{"Point"};
const Scaler_setting interlaced{"Interlaced"};
const Scaler_setting bilinear{"Bilinear"};
const Scaler_setting bilinear_plus{"BilinearPlus"};
const Scaler_setting sai_2x{"2xSaI"};
const Scaler_setting super_eagle{"SuperEagle"};
const Scaler_setting super_sai_2x{"Super2xSaI"};
const Scaler_setting scale2x{"Scale2x"};
const Scaler_setting hq2x{"Hq2X"};
const Scaler_setting hq3x{"Hq3x"};
const Scaler_setting hq4x{"Hq4x"};
const Scaler_setting xbr_2x{"2xBR"};
const Scaler_setting xbr_3x{"3xBR"};
const Scaler_setting xbr_4x{"4xBR"};
const Scaler_setting sdl_scaler{"SDLScaler"};
const Scaler_setting count{nullptr};
} // namespace Scalers
