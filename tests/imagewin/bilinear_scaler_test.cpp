// The filtering scaler on plain surfaces: the pixel access of its eight
// format pairs, each path against the per-pixel rules of
// bilinear_reference.h, the doubling path against the any-factor one, the
// dispatch's choice of path and its refusals. Sources are exactly as large
// as their pixels (AddressSanitizer sees a read past them); targets are
// canvases with canaries around the written rectangle.
#include "bilinear_reference.h"
#include "imagewin/bilinear_internal.h"
#include "imagewin/bilinear_pixel_access.h"
#include "imagewin/bilinear_scaler.h"
#include "imagewin/scaler_entry.h"
#include "support/scaler_harness.h"

#include <SDL3/SDL.h>
#include <array>
#include <climits>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {
using Bilinear_reference::Call;
using Bilinear_reference::Image;
using Corvath::ArbScaler;

// A surface over pixels of the test's own, its pitch exactly its width.
class Exact_surface {
public:
	Exact_surface(int w, int h, SDL_PixelFormat format)
	    : bytes(static_cast<size_t>(w) * h * SDL_BYTESPERPIXEL(format)),
	      surface(SDL_CreateSurfaceFrom(w, h, format, bytes.data(), w * SDL_BYTESPERPIXEL(format))) {
		if (surface && SDL_BYTESPERPIXEL(format) == 1) {
			SDL_CreateSurfacePalette(surface);
		}
	}
	~Exact_surface() { SDL_DestroySurface(surface); }
	Exact_surface(const Exact_surface&) = delete;
	Exact_surface& operator=(const Exact_surface&) = delete;
	SDL_Surface* get() const { return surface; }
	uint8_t* data() { return bytes.data(); }

private:
	std::vector<uint8_t> bytes;
	SDL_Surface* surface;
};

// Seeded noise in every byte, and for an 8-bit surface a palette of seeded
// colours whose alpha varies too (the scaler never reads it).
std::unique_ptr<Exact_surface> noise_surface(int w, int h, SDL_PixelFormat format, uint32_t seed) {
	auto s = std::make_unique<Exact_surface>(w, h, format);
	std::mt19937 random(seed);
	for (size_t i = 0; i < static_cast<size_t>(w) * h * SDL_BYTESPERPIXEL(format); ++i) {
		s->data()[i] = static_cast<uint8_t>(random());
	}
	if (SDL_Palette* p = SDL_GetSurfacePalette(s->get())) {
		SDL_Color colours[256];
		for (auto& c : colours) {
			c = {static_cast<Uint8>(random()), static_cast<Uint8>(random()), static_cast<Uint8>(random()),
			     static_cast<Uint8>(random())};
		}
		SDL_SetPaletteColors(p, colours, 0, 256);
	}
	return s;
}

// A target surface over a canvas: canary rows above and below, canary
// bytes after every row.
class Target {
public:
	Target(int w, int h, SDL_PixelFormat format)
	    : canvas(SDL_BYTESPERPIXEL(format), w, h, 12, 2),
	      surface(SDL_CreateSurfaceFrom(w, h, format, canvas.target().pixels, canvas.pitch())) {}
	~Target() { SDL_DestroySurface(surface); }
	Target(const Target&) = delete;
	Target& operator=(const Target&) = delete;
	SDL_Surface* get() const { return surface; }
	uint8_t* at(int x, int y) {
		return canvas.target().pixels + static_cast<size_t>(y) * canvas.pitch() +
		       static_cast<size_t>(x) * canvas.bytes_per_pixel();
	}
	int pitch() const { return canvas.pitch(); }
	uint32_t pixel(int x, int y) const { return canvas.pixel(x, y); }
	// Nothing outside (x, y, w, h) changed, canaries included.
	bool only_written(int x, int y, int w, int h) const {
		for (int r = 0; r < canvas.rows(); ++r) {
			for (int c = 0; c < canvas.row_pixels(); ++c) {
				const bool inside = c >= x && c < x + w && r >= y && r < y + h;
				if (!inside && !canvas.untouched(c, r)) {
					return false;
				}
			}
		}
		return canvas.canaries_intact();
	}
	Image read(int x, int y, int w, int h) const {
		Image out{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
		for (int r = 0; r < h; ++r) {
			for (int c = 0; c < w; ++c) {
				out.pixels[static_cast<size_t>(r) * w + c] = canvas.pixel(x + c, y + r);
			}
		}
		return out;
	}

private:
	Scaler_canvas canvas;
	SDL_Surface* surface;
};

std::string differences(const Image& got, const Image& want) {
	int n = 0;
	std::string first;
	for (int y = 0; y < want.h; ++y) {
		for (int x = 0; x < want.w; ++x) {
			if (got.at(x, y) != want.at(x, y) && n++ == 0) {
				char text[96];
				std::snprintf(text, sizeof text, " first at %d,%d: %#x, not %#x", x, y, got.at(x, y), want.at(x, y));
				first = text;
			}
		}
	}
	return n ? std::to_string(n) + " pixels differ" + first : "";
}

using Scale_function = ArbScaler::Scale_function;

// A scaler object whose slots hold one path's eight instances, so a test
// runs that path through the same choice of pair and colour set-up as the
// filtering scaler.
class One_path : public ArbScaler {
public:
	explicit One_path(const std::array<Scale_function, 8>& pair) {
		scale_8_to_32 = pair[0];
		scale_32_to_32 = pair[1];
		scale_8_to_16 = pair[2];
		scale_8_to_555 = pair[3];
		scale_8_to_565 = pair[4];
		scale_16_to_16 = pair[5];
		scale_555_to_555 = pair[6];
		scale_565_to_565 = pair[7];
	}
	const char* scaler_name() const override { return "one path"; }
	const char* description() const override { return "one path"; }
	const char* credits() const override { return ""; }
	uint32_t scale_bits() const override { return 0xFFFFFFFFu; }
};
#define LNTF_PATH(prefix) One_path({prefix##1, prefix##2, prefix##3, prefix##4, prefix##5, prefix##6, prefix##7, prefix##8})
const One_path doubling = LNTF_PATH(bilinear_2x_instance);
const One_path stretch_x2y24 = LNTF_PATH(bilinear_x2y24_instance);
const One_path stretch_x1y12 = LNTF_PATH(bilinear_x1y12_instance);
const One_path any_factor = LNTF_PATH(bilinear_arb_instance);
const One_path dispatch = LNTF_PATH(bilinear_dispatch_);
#undef LNTF_PATH

struct Pair_case {
	const char* name;
	SDL_PixelFormat source, target;
	Scale_function dispatch;
};
// Every pair, and for most several target layouts: both channel orders of
// the fixed ones, alpha fields, 4-bit fields and 10-bit fields.
const std::vector<Pair_case>& pair_cases() {
	static const std::vector<Pair_case> cases = {
	    {"8 to XRGB8888", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_XRGB8888, bilinear_dispatch_1},
	    {"8 to ABGR8888", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_ABGR8888, bilinear_dispatch_1},
	    {"8 to XRGB2101010", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_XRGB2101010, bilinear_dispatch_1},
	    {"ARGB8888", SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_ARGB8888, bilinear_dispatch_2},
	    {"RGBA8888", SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_RGBA8888, bilinear_dispatch_2},
	    {"XRGB2101010", SDL_PIXELFORMAT_XRGB2101010, SDL_PIXELFORMAT_XRGB2101010, bilinear_dispatch_2},
	    {"8 to ARGB4444", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_ARGB4444, bilinear_dispatch_3},
	    {"8 to RGBA4444", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGBA4444, bilinear_dispatch_3},
	    {"8 to XRGB1555", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_XRGB1555, bilinear_dispatch_4},
	    {"8 to XBGR1555", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_XBGR1555, bilinear_dispatch_4},
	    {"8 to ARGB1555", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_ARGB1555, bilinear_dispatch_4},
	    {"8 to RGB565", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB565, bilinear_dispatch_5},
	    {"8 to BGR565", SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_BGR565, bilinear_dispatch_5},
	    {"ARGB4444", SDL_PIXELFORMAT_ARGB4444, SDL_PIXELFORMAT_ARGB4444, bilinear_dispatch_6},
	    {"RGBA4444", SDL_PIXELFORMAT_RGBA4444, SDL_PIXELFORMAT_RGBA4444, bilinear_dispatch_6},
	    {"XRGB1555", SDL_PIXELFORMAT_XRGB1555, SDL_PIXELFORMAT_XRGB1555, bilinear_dispatch_7},
	    {"XBGR1555", SDL_PIXELFORMAT_XBGR1555, SDL_PIXELFORMAT_XBGR1555, bilinear_dispatch_7},
	    {"ARGB1555", SDL_PIXELFORMAT_ARGB1555, SDL_PIXELFORMAT_ARGB1555, bilinear_dispatch_7},
	    {"RGB565", SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB565, bilinear_dispatch_8},
	    {"BGR565", SDL_PIXELFORMAT_BGR565, SDL_PIXELFORMAT_BGR565, bilinear_dispatch_8},
	};
	return cases;
}

// One path on a rectangle of `src` into a target with a margin of its own
// around the written rectangle; checks the result and that nothing else
// was written.
Image run(const ArbScaler& path, SDL_Surface* src, const Call& k, SDL_PixelFormat target_format) {
	Target target(k.dw + 5, k.dh + 3, target_format);
	EXPECT_TRUE(path.scale(src, k.sx, k.sy, k.sw, k.sh, target.get(), 2, 1, k.dw, k.dh, k.clamp));
	EXPECT_TRUE(target.only_written(2, 1, k.dw, k.dh));
	return target.read(2, 1, k.dw, k.dh);
}

std::string call_name(const Pair_case& p, const Call& k, int room_x, int room_y) {
	return std::string(p.name) + " " + std::to_string(k.sw) + "x" + std::to_string(k.sh) + " to " +
	       std::to_string(k.dw) + "x" + std::to_string(k.dh) + (k.clamp ? " clamped" : "") + " room " +
	       std::to_string(room_x) + "," + std::to_string(room_y);
}

// ---- Pixel access ----------------------------------------------------------

Scaler_colour_state state_for(SDL_PixelFormat target, Scaler_dest_kind kind,
                              const std::vector<std::array<uint8_t, 4>>& entries) {
	Scaler_colour_state s;
	Scaler_palette_bytes palette{};
	for (size_t i = 0; i < entries.size(); ++i) {
		std::copy(entries[i].begin(), entries[i].end(), palette.begin() + 4 * static_cast<long>(i));
	}
	Scaler_colour::refresh(s, kind, scaler_format(target), palette.data(), 256);
	return s;
}

TEST(BilinearPixelAccess, ReadsAndWritesAsTheFormatsSay) {
	// Palette entry 0 = (0x12, 0x34, 0x56), 1 = (200, 100, 50), 2 = (0xFF,
	// 0x80, 0x08), 3 = (7, 3, 7); byte 3 never matters.
	const std::vector<std::array<uint8_t, 4>> entries = {
	    {0x12, 0x34, 0x56, 0x99}, {200, 100, 50, 0x01}, {0xFF, 0x80, 0x08, 0xFF}, {7, 3, 7, 0}};
	struct Palette_case {
		const char* name;
		SDL_PixelFormat format;
		Scaler_dest_kind kind;
		uint8_t index;
		uint32_t want;
	};
	const Palette_case palette_cases[] = {
	    {"565", SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565, 0, 0x11AA},
	    {"565, every component below a step", SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565, 3, 0x0000},
	    {"565 fields 25, 25, 6", SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565, 1, 25u << 11 | 25 << 5 | 6},
	    {"BGR565: blue in the top field", SDL_PIXELFORMAT_BGR565, Scaler_dest_kind::rgb565, 1, 6u << 11 | 25 << 5 | 25},
	    {"555", SDL_PIXELFORMAT_XRGB1555, Scaler_dest_kind::rgb555, 2, 0x7E01},
	    {"555 fields 25, 12, 6", SDL_PIXELFORMAT_XRGB1555, Scaler_dest_kind::rgb555, 1, 25u << 10 | 12 << 5 | 6},
	    {"ARGB1555: alpha bit clear", SDL_PIXELFORMAT_ARGB1555, Scaler_dest_kind::rgb555, 2, 0x7E01},
	    {"4444 with red at 8", SDL_PIXELFORMAT_ARGB4444, Scaler_dest_kind::other16, 0, 0x0135},
	    {"4444 with red at 12", SDL_PIXELFORMAT_RGBA4444, Scaler_dest_kind::other16, 0, 0x1350},
	    {"4444 fields 12, 6, 3", SDL_PIXELFORMAT_ARGB4444, Scaler_dest_kind::other16, 1, 0x0C63},
	    {"XRGB8888", SDL_PIXELFORMAT_XRGB8888, Scaler_dest_kind::bits32, 0, 0x00123456},
	    {"ARGB8888: alpha 0", SDL_PIXELFORMAT_ARGB8888, Scaler_dest_kind::bits32, 1, 0x00C86432},
	    {"XBGR8888: red at 0", SDL_PIXELFORMAT_XBGR8888, Scaler_dest_kind::bits32, 0, 0x00563412},
	    {"10-bit fields take the component at their top", SDL_PIXELFORMAT_XRGB2101010, Scaler_dest_kind::bits32, 0,
	     0x12u << 22 | 0x34u << 12 | 0x56u << 2},
	};
	for (const auto& c : palette_cases) {
		const Scaler_colour_state s = state_for(c.format, c.kind, entries);
		const uint8_t t = c.index;
		auto through = [&](const auto& a) {
			const Bilinear_rgb rgb = a.read(&t);
			return static_cast<uint32_t>(a.write(rgb.r, rgb.g, rgb.b));
		};
		const uint32_t got = c.kind == Scaler_dest_kind::rgb565   ? through(PixelAccess8to565(s))
		                     : c.kind == Scaler_dest_kind::rgb555 ? through(PixelAccess8to555(s))
		                     : c.kind == Scaler_dest_kind::other16 ? through(PixelAccess8to16(s))
		                                                           : through(PixelAccess8to32(s));
		EXPECT_EQ(got, c.want) << c.name;
	}

	// Sources in the target's own layout: what each reads, and what it
	// writes back.
	struct Texel_case {
		const char* name;
		SDL_PixelFormat format;
		uint32_t texel;
		Bilinear_rgb read;
		uint32_t back;
	};
	const Texel_case texel_cases[] = {
	    {"555 white with bit 15", SDL_PIXELFORMAT_XRGB1555, 0xFFFF, {0xF8, 0xF8, 0xF8}, 0x7FFF},
	    {"555 bit 15 alone", SDL_PIXELFORMAT_XRGB1555, 0x8000, {0, 0, 0}, 0x0000},
	    {"555 fields 18, 25, 6 with bit 15", SDL_PIXELFORMAT_XRGB1555, 0x8000 | 18u << 10 | 25 << 5 | 6,
	     {18 << 3, 25 << 3, 6 << 3}, 18u << 10 | 25 << 5 | 6},
	    {"565 white", SDL_PIXELFORMAT_RGB565, 0xFFFF, {0xF8, 0xFC, 0xF8}, 0xFFFF},
	    {"565 any value comes back", SDL_PIXELFORMAT_RGB565, 0x9A5C, {0x98, 0x48, 0xE0}, 0x9A5C},
	    {"4444 by masks", SDL_PIXELFORMAT_ARGB4444, 0xF123, {0x10, 0x20, 0x30}, 0x0123},
	    {"4444 alpha set", SDL_PIXELFORMAT_ARGB4444, 0xFC85, {0xC0, 0x80, 0x50}, 0x0C85},
	    {"8888 by masks", SDL_PIXELFORMAT_ARGB8888, 0xFF123456, {0x12, 0x34, 0x56}, 0x00123456},
	    {"8888 alpha 0x80", SDL_PIXELFORMAT_ARGB8888, 0x80C86432, {200, 100, 50}, 0x00C86432},
	    {"10-bit fields read their top 8 bits", SDL_PIXELFORMAT_XRGB2101010, 0xC0000000u | 0x3FFu << 20 | 0x201u << 10 | 0x0FF,
	     {0xFF, 0x80, 0x3F}, 0x3FCu << 20 | 0x200u << 10 | 0x0FC},
	};
	for (const auto& c : texel_cases) {
		const Scaler_colour_state s = state_for(c.format, Scaler_dest_kind::other16, {});
		Bilinear_rgb rgb{};
		uint32_t back = 0;
		auto through = [&](const auto& a, auto texel) {
			rgb = a.read(&texel);
			back = a.write(rgb.r, rgb.g, rgb.b);
		};
		const uint16_t t16 = static_cast<uint16_t>(c.texel);
		if (SDL_BYTESPERPIXEL(c.format) == 4) {
			through(PixelAccess32to32(s), c.texel);
		} else if (c.format == SDL_PIXELFORMAT_XRGB1555) {
			through(PixelAccess555to555(s), t16);
		} else if (c.format == SDL_PIXELFORMAT_RGB565) {
			through(PixelAccess565to565(s), t16);
		} else {
			through(PixelAccess16to16(s), t16);
		}
		EXPECT_EQ(rgb, c.read) << c.name;
		EXPECT_EQ(back, c.back) << c.name;
	}

	// The blue-first table of a BGR target: blue in byte 0, byte 3 kept.
	Scaler_colour_state s = state_for(SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565, entries);
	Scaler_palette_bytes bgr{};
	bgr[0] = 1, bgr[1] = 2, bgr[2] = 3, bgr[3] = 4;
	Scaler_colour::refresh(s, Scaler_dest_kind::rgb565, scaler_format(SDL_PIXELFORMAT_BGR565), bgr.data(), 1);
	EXPECT_EQ(s.scaler_palette[0][0], 3);
	EXPECT_EQ(s.scaler_palette[0][2], 1);
	EXPECT_EQ(s.scaler_palette[0][3], 0x99);
}

// The working form each path uses must give the plain form's pixel: every
// access type, its faster 32-bit twins included, on seeded texels and
// lane values, one pixel, two or four at a time.
template <typename A, typename Texel>
void check_working_form(const char* name, const Scaler_colour_state& s, std::mt19937& random) {
	const A a(s);
	using Pixel = typename A::Pixel;
	for (int k = 0; k < 2000; ++k) {
		Texel t[2] = {static_cast<Texel>(random()), static_cast<Texel>(random())};
		const Bilinear_rgb c0 = a.read(&t[0]), c1 = a.read(&t[1]);
		ASSERT_EQ(a.pixel(a.lanes(&t[0])), a.write(c0.r, c0.g, c0.b)) << name;
		// Blended values: any three components in the lanes' places.
		const uint32_t r = random() & 255, g = random() & 255, b = random() & 255;
		const Pixel want = a.write(r, g, b);
		// Where each component lives in this form, told by the lanes of a
		// texel whose three components differ.
		Bilinear_lanes::Lanes w = 0;
		Texel distinct = t[0];
		bool found = false;
		for (int tries = 0; tries < 64 && !found; ++tries) {
			distinct = static_cast<Texel>(random());
			const Bilinear_rgb d = a.read(&distinct);
			found = d.r != d.g && d.g != d.b && d.r != d.b && d.r && d.g && d.b;
		}
		ASSERT_TRUE(found) << name;
		const Bilinear_rgb d = a.read(&distinct);
		const Bilinear_lanes::Lanes probe = a.lanes(&distinct);
		for (int lane = 0; lane < 4; ++lane) {
			const uint32_t v = Bilinear_lanes::lane(probe, lane);
			const uint32_t put = v == d.r ? r : v == d.g ? g : v == d.b ? b : 0;
			w |= Bilinear_lanes::Lanes{put} << (16 * lane);
		}
		ASSERT_EQ(a.pixel(w), want) << name;
		uint8_t row[4 * sizeof(Pixel)];
		const Bilinear_lanes::Pair p = a.pair(t);
		a.store_pair(row, 0, p);
		Pixel two[2];
		std::memcpy(two, row, sizeof two);
		EXPECT_EQ(two[0], a.write(c0.r, c0.g, c0.b)) << name;
		EXPECT_EQ(two[1], a.write(c1.r, c1.g, c1.b)) << name;
		a.store_quad(row, 0, Bilinear_lanes::pair(w, a.lanes(&t[1])), p);
		Pixel out[4];
		std::memcpy(out, row, sizeof out);
		EXPECT_EQ(out[0], want) << name;
		EXPECT_EQ(out[1], a.write(c1.r, c1.g, c1.b)) << name;
		EXPECT_EQ(out[2], a.write(c0.r, c0.g, c0.b)) << name;
		EXPECT_EQ(out[3], a.write(c1.r, c1.g, c1.b)) << name;
	}
}

TEST(BilinearPixelAccess, TheWorkingFormGivesThePlainFormsPixels) {
	std::mt19937 random(5);
	std::vector<std::array<uint8_t, 4>> entries(256);
	for (auto& e : entries) {
		e = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 0};
	}
	auto state = [&](SDL_PixelFormat f, Scaler_dest_kind kind) { return state_for(f, kind, entries); };
	check_working_form<PixelAccess8to555, uint8_t>("8 to 555", state(SDL_PIXELFORMAT_XBGR1555, Scaler_dest_kind::rgb555),
	                                               random);
	check_working_form<PixelAccess8to565, uint8_t>("8 to 565", state(SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565),
	                                               random);
	check_working_form<PixelAccess8to16, uint8_t>("8 to 4444", state(SDL_PIXELFORMAT_RGBA4444, Scaler_dest_kind::other16),
	                                              random);
	for (SDL_PixelFormat f : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBX8888,
	                          SDL_PIXELFORMAT_XRGB2101010}) {
		const Scaler_colour_state s = state(f, Scaler_dest_kind::bits32);
		const char* name = SDL_GetPixelFormatName(f);
		check_working_form<PixelAccess8to32, uint8_t>(name, s, random);
		check_working_form<PixelAccess32to32, uint32_t>(name, s, random);
		if (Bilinear_bytes::masks_fit(s.scaler_dest_format)) {
			check_working_form<PixelAccess8to32_bytes, uint8_t>(name, s, random);
			check_working_form<PixelAccess32to32_bytes, uint32_t>(name, s, random);
		}
	}
	check_working_form<PixelAccess555to555, uint16_t>("555", state(SDL_PIXELFORMAT_XRGB1555, Scaler_dest_kind::rgb555),
	                                                  random);
	check_working_form<PixelAccess565to565, uint16_t>("565", state(SDL_PIXELFORMAT_RGB565, Scaler_dest_kind::rgb565),
	                                                  random);
	check_working_form<PixelAccess16to16, uint16_t>("4444", state(SDL_PIXELFORMAT_ARGB4444, Scaler_dest_kind::other16),
	                                                random);
	// Which 32-bit layouts take the faster twins.
	EXPECT_TRUE(Bilinear_bytes::masks_fit(scaler_format(SDL_PIXELFORMAT_ARGB8888)));
	EXPECT_TRUE(Bilinear_bytes::masks_fit(scaler_format(SDL_PIXELFORMAT_RGBA8888)));
	EXPECT_FALSE(Bilinear_bytes::fits(scaler_format(SDL_PIXELFORMAT_XRGB2101010)));
}

// ---- The scaler object ------------------------------------------------------

TEST(BilinearScaler, EachPairReachesItsDispatchFunction) {
	Corvath::BilinearScaler::Scaler bilinear;
	for (const Pair_case& p : pair_cases()) {
		Exact_surface src(4, 4, p.source), dst(4, 4, p.target);
		EXPECT_EQ(bilinear.choose(src.get(), dst.get()), p.dispatch) << p.name;
	}
	// No 8-bit target: the pair is refused before any function runs.
	Exact_surface src(4, 4, SDL_PIXELFORMAT_INDEX8), dst(8, 8, SDL_PIXELFORMAT_INDEX8);
	EXPECT_EQ(bilinear.choose(src.get(), dst.get()), nullptr);
	EXPECT_FALSE(bilinear.scale(src.get(), 0, 0, 4, 4, dst.get(), 0, 0, 8, 8, false));
	EXPECT_STREQ(bilinear.scaler_name(), "bilinear");
	EXPECT_STREQ(bilinear.description(), "Bilinear Filtering Scaler");
}

// The sizes the any-factor path is checked on: identities, enlargements of
// all kinds, reductions up to and beyond 4, the exact 2:1 reduction, and a
// target wider than one band of columns whose last band ends inside a group
// of eight.
struct Size {
	int sw, sh, dw, dh;
};
const Size any_sizes[] = {{1, 1, 1, 1},   {1, 1, 3, 2},   {2, 1, 5, 1},    {3, 3, 4, 4},   {5, 5, 3, 3},
                          {2, 2, 1, 1},   {10, 3, 5, 3},  {7, 5, 7, 5},    {16, 16, 12, 9}, {16, 16, 4, 4},
                          {16, 16, 3, 2}, {16, 8, 2, 4},  {64, 40, 5, 7},  {33, 17, 47, 29}, {40, 25, 120, 75},
                          {20, 10, 108, 54}, {6, 5, 12, 12}, {4, 5, 4, 6}, {50, 12, 301, 37}};

TEST(BilinearScaler, AnyFactorFollowsThePerPixelRule) {
	uint32_t seed = 1;
	for (const Pair_case& p : pair_cases()) {
		for (const Size& z : any_sizes) {
			for (int room : {0, 1, 3}) {
				for (bool clamp : {false, true}) {
					const Call k{1, 2, z.sw, z.sh, z.dw, z.dh, clamp};
					auto src = noise_surface(k.sx + k.sw + room, k.sy + k.sh + room, p.source, seed++);
					const Bilinear_reference::Source s(src->get(), p.target);
					EXPECT_EQ(differences(run(any_factor, src->get(), k, p.target),
					                      Bilinear_reference::any_factor(s, k, p.target)),
					          "")
					    << call_name(p, k, room, room);
				}
			}
		}
	}
}

TEST(BilinearScaler, AnyFactorWorkedPositions) {
	// 8-bit to XRGB8888, one row: a texel's red is its column's value.
	struct Row_case {
		const char* name;
		std::vector<int> reds;
		int dw;
		std::vector<int> want;
	};
	const Row_case cases[] = {
	    // Step 0x20000 from 0x8000: every pixel midway between two texels.
	    {"2:1 reduction", {10, 21, 50, 70}, 2, {15, 60}},
	    // Columns at texels 0, 0, 1, 2 with left weights 256, 64, 128, 192;
	    // the odd width repeats its last column.
	    {"3 to 4", {0, 100, 200}, 4, {0, 75, 150, 200}},
	    // Step 0x6666 from 2: left weights 255, 153, 51, 204, 102.
	    {"2 to 5", {0, 200}, 5, {0, 80, 160, 200, 200}},
	    // Start 2: texels 0, 1 and 3; 2 and 4 enter as right neighbours only.
	    {"5 to 3", {0, 40, 80, 120, 160}, 3, {0, 66, 133}},
	};
	for (const auto& c : cases) {
		const int n = static_cast<int>(c.reds.size());
		Exact_surface src(n, 1, SDL_PIXELFORMAT_INDEX8);
		SDL_Color colours[256] = {};
		for (int i = 0; i < n; ++i) {
			src.data()[i] = static_cast<uint8_t>(i);
			colours[i] = {static_cast<Uint8>(c.reds[static_cast<size_t>(i)]), 0, 0, 255};
		}
		SDL_SetPaletteColors(SDL_GetSurfacePalette(src.get()), colours, 0, 256);
		const Image got = run(any_factor, src.get(), {0, 0, n, 1, c.dw, 1, true}, SDL_PIXELFORMAT_XRGB8888);
		for (int x = 0; x < c.dw; ++x) {
			EXPECT_EQ(static_cast<int>(got.at(x, 0) >> 16), c.want[static_cast<size_t>(x)]) << c.name << " at " << x;
		}
	}
}

TEST(BilinearScaler, DoublingMatchesTheAnyFactorPath) {
	uint32_t seed = 100;
	for (const Pair_case& p : pair_cases()) {
		for (int sw : {1, 2, 3, 4, 7, 8}) {
			for (int sh : {1, 2, 3, 4, 5, 8, 9}) {
				for (int room_x : {0, 1, 2}) {
					for (int room_y : {0, 1, 2}) {
						for (bool clamp : {false, true}) {
							const Call k{1, 2, sw, sh, 2 * sw, 2 * sh, clamp};
							auto src = noise_surface(1 + sw + room_x, 2 + sh + room_y, p.source, seed++);
							const Image twice = run(doubling, src->get(), k, p.target);
							EXPECT_EQ(differences(twice, run(any_factor, src->get(), k, p.target)), "")
							    << call_name(p, k, room_x, room_y);
							const Bilinear_reference::Source s(src->get(), p.target);
							EXPECT_EQ(differences(twice, Bilinear_reference::any_factor(s, k, p.target)), "")
							    << call_name(p, k, room_x, room_y);
						}
					}
				}
			}
		}
	}
}

TEST(BilinearScaler, DoublingWorkedExamples) {
	// 5-6-5 to 5-6-5: the 2 x 2 source F800 07E0 / 001F 1234, clamped.
	Exact_surface src(2, 2, SDL_PIXELFORMAT_RGB565);
	const uint16_t texels[4] = {0xF800, 0x07E0, 0x001F, 0x1234};
	std::memcpy(src.data(), texels, sizeof texels);
	const Image got = run(doubling, src.get(), {0, 0, 2, 2, 4, 4, true}, SDL_PIXELFORMAT_RGB565);
	const uint32_t want[4][4] = {{0xF800, 0x7BE0, 0x07E0, 0x07E0},
	                             {0x780F, 0x428C, 0x0D0A, 0x0D0A},
	                             {0x001F, 0x0919, 0x1234, 0x1234},
	                             {0x001F, 0x0919, 0x1234, 0x1234}};
	for (int y = 0; y < 4; ++y) {
		for (int x = 0; x < 4; ++x) {
			EXPECT_EQ(got.at(x, y), want[y][x]) << x << "," << y;
		}
	}
	// White beside and above black: FFFF, 7BEF, 7BEF, 39E7.
	Exact_surface white(2, 2, SDL_PIXELFORMAT_RGB565);
	const uint16_t corner[4] = {0xFFFF, 0, 0, 0};
	std::memcpy(white.data(), corner, sizeof corner);
	const Image w = run(doubling, white.get(), {0, 0, 1, 1, 2, 2, false}, SDL_PIXELFORMAT_RGB565);
	// A width of 1 repeats its column, so only the row below blends.
	EXPECT_EQ(w.at(0, 0), 0xFFFFu);
	EXPECT_EQ(w.at(1, 0), 0xFFFFu);
	EXPECT_EQ(w.at(0, 1), 0x7BEFu);
	const Image w2 = run(doubling, white.get(), {0, 0, 2, 1, 4, 2, false}, SDL_PIXELFORMAT_RGB565);
	EXPECT_EQ(w2.at(1, 0), 0x7BEFu);
	EXPECT_EQ(w2.at(1, 1), 0x39E7u);

	// 8-bit to XRGB8888: P = (200, 100, 51), R = (51, 0, 255), B = black,
	// BR = (1, 1, 1) give a top right of (125, 50, 153) and a bottom right
	// of (63, 25, 76) with no alpha bits.
	Exact_surface idx(4, 2, SDL_PIXELFORMAT_INDEX8);
	const uint8_t indices[8] = {1, 2, 9, 9, 3, 4, 9, 9};
	std::memcpy(idx.data(), indices, sizeof indices);
	SDL_Color colours[10] = {};
	colours[1] = {200, 100, 51, 7};
	colours[2] = {51, 0, 255, 7};
	colours[3] = {0, 0, 0, 7};
	colours[4] = {1, 1, 1, 7};
	SDL_SetPaletteColors(SDL_GetSurfacePalette(idx.get()), colours, 0, 10);
	const Image q = run(doubling, idx.get(), {0, 0, 2, 1, 4, 2, false}, SDL_PIXELFORMAT_ARGB8888);
	EXPECT_EQ(q.at(1, 0), 125u << 16 | 50 << 8 | 153);
	EXPECT_EQ(q.at(1, 1), 63u << 16 | 25 << 8 | 76);
	// (200, 100, 50) beside (201, 101, 51): the mean is rounded down before
	// the low bits go.
	colours[1] = {200, 100, 50, 7};
	colours[2] = {201, 101, 51, 7};
	SDL_SetPaletteColors(SDL_GetSurfacePalette(idx.get()), colours, 0, 10);
	EXPECT_EQ(run(doubling, idx.get(), {0, 0, 2, 1, 4, 2, true}, SDL_PIXELFORMAT_ARGB8888).at(1, 0),
	          200u << 16 | 100 << 8 | 50);
}

TEST(BilinearScaler, StretchesFollowTheirClosedForms) {
	uint32_t seed = 500;
	struct Stretch {
		const char* name;
		const One_path& path;
		int sw, sh, dw, dh;
		Image (*reference)(const Bilinear_reference::Source&, const Call&, SDL_PixelFormat);
	};
	const Stretch stretches[] = {
	    {"2 x 12/5", stretch_x2y24, 1, 5, 2, 12, Bilinear_reference::x2y24},
	    {"2 x 12/5", stretch_x2y24, 2, 5, 4, 12, Bilinear_reference::x2y24},
	    {"2 x 12/5", stretch_x2y24, 5, 10, 10, 24, Bilinear_reference::x2y24},
	    {"2 x 12/5", stretch_x2y24, 8, 15, 16, 36, Bilinear_reference::x2y24},
	    {"2 x 12/5, eight target columns at a time and the rest", stretch_x2y24, 13, 5, 26, 12,
	     Bilinear_reference::x2y24},
	    {"1 x 6/5", stretch_x1y12, 4, 5, 4, 6, Bilinear_reference::x1y12},
	    {"1 x 6/5", stretch_x1y12, 8, 10, 8, 12, Bilinear_reference::x1y12},
	    {"1 x 6/5", stretch_x1y12, 12, 15, 12, 18, Bilinear_reference::x1y12},
	    {"1 x 6/5, eight columns at a time, then four and two", stretch_x1y12, 14, 5, 14, 6,
	     Bilinear_reference::x1y12},
	    {"1 x 6/5, the path alone takes any even width", stretch_x1y12, 6, 5, 6, 6, Bilinear_reference::x1y12},
	};
	for (const Pair_case& p : pair_cases()) {
		for (const Stretch& st : stretches) {
			for (int room_x : {0, 1, 2}) {
				for (int room_y : {0, 1, 2}) {
					for (bool clamp : {false, true}) {
						const Call k{1, 2, st.sw, st.sh, st.dw, st.dh, clamp};
						auto src = noise_surface(1 + st.sw + room_x, 2 + st.sh + room_y, p.source, seed++);
						const Bilinear_reference::Source s(src->get(), p.target);
						EXPECT_EQ(differences(run(st.path, src->get(), k, p.target), st.reference(s, k, p.target)), "")
						    << st.name << " " << call_name(p, k, room_x, room_y);
					}
				}
			}
		}
	}
}

// A single-column 8-bit source whose palette entry i is (v, v, v) for the
// given values, through a path into a target: the target's column 0.
std::vector<uint32_t> column_through(const One_path& path, const std::vector<int>& values, int rows, int dw, int dh,
                                     bool clamp, SDL_PixelFormat target, int width) {
	Exact_surface src(width, static_cast<int>(values.size()), SDL_PIXELFORMAT_INDEX8);
	SDL_Color colours[256] = {};
	for (size_t i = 0; i < values.size(); ++i) {
		const Uint8 v = static_cast<Uint8>(values[i]);
		colours[i] = {v, v, v, 255};
		for (int x = 0; x < width; ++x) {
			src.data()[i * static_cast<size_t>(width) + x] = static_cast<uint8_t>(i);
		}
	}
	SDL_SetPaletteColors(SDL_GetSurfacePalette(src.get()), colours, 0, 256);
	const Image got = run(path, src.get(), {0, 0, width, rows, dw, dh, clamp}, target);
	std::vector<uint32_t> out;
	for (int y = 0; y < dh; ++y) {
		out.push_back(got.at(0, y));
	}
	return out;
}

TEST(BilinearScaler, StretchImpulsesAndFieldValues) {
	// 12/5: one texel of 255 among black gives 255 x weight / 256 in the
	// target rows that use its row.
	const std::vector<std::vector<uint32_t>> x2y24_impulse = {
	    {255, 148, 41, 0, 0, 0, 0, 0, 0, 0, 0, 0},   {0, 106, 213, 191, 84, 0, 0, 0, 0, 0, 0, 0},
	    {0, 0, 0, 63, 170, 233, 127, 20, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 21, 127, 234, 169, 63, 0, 0},
	    {0, 0, 0, 0, 0, 0, 0, 0, 85, 191, 212, 105},  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42, 149}};
	for (size_t row = 0; row < 6; ++row) {
		std::vector<int> v(6, 0);
		v[row] = 255;
		const auto got = column_through(stretch_x2y24, v, 5, 2, 12, false, SDL_PIXELFORMAT_XRGB8888, 1);
		for (size_t j = 0; j < 12; ++j) {
			EXPECT_EQ(got[j] & 0xFF, x2y24_impulse[row][j]) << "texel row " << row << ", target row " << j;
		}
	}
	// 6/5: a 5-bit field of 31 in one row gives these target rows.
	const std::vector<std::vector<uint32_t>> x1y12_impulse = {{31, 5, 0, 0, 0, 0},  {0, 25, 10, 0, 0, 0},
	                                                          {0, 0, 20, 15, 0, 0}, {0, 0, 0, 15, 20, 0},
	                                                          {0, 0, 0, 0, 10, 25}, {0, 0, 0, 0, 0, 5}};
	for (size_t row = 0; row < 6; ++row) {
		std::vector<int> v(6, 0);
		v[row] = 31 << 3;
		const auto got = column_through(stretch_x1y12, v, 5, 4, 6, false, SDL_PIXELFORMAT_XRGB1555, 4);
		for (size_t k = 0; k < 6; ++k) {
			EXPECT_EQ(got[k] & 0x1F, x1y12_impulse[row][k]) << "texel row " << row << ", target row " << k;
		}
	}
	// Fields 0, 6, 0, 0, 3, 0 give 0, 5, 1, 0, 1, 2: the weights are the
	// truncated ones, not exact sixths.
	const auto fields = column_through(stretch_x1y12, {0, 6 << 3, 0, 0, 3 << 3, 0}, 5, 4, 6, false,
	                                   SDL_PIXELFORMAT_XRGB1555, 4);
	const uint32_t want_fields[6] = {0, 5, 1, 0, 1, 2};
	for (size_t k = 0; k < 6; ++k) {
		EXPECT_EQ(fields[k] & 0x1F, want_fields[k]) << k;
	}
	// With the row below out of reach the last target row is the last texel row.
	const auto clamped = column_through(stretch_x1y12, {0, 0, 0, 0, 80, 255}, 5, 4, 6, true, SDL_PIXELFORMAT_XRGB8888, 4);
	EXPECT_EQ(clamped[5] & 0xFF, 80u);

	// 12/5 pixel paths. Instance 4 and 5: entry (0x12, 0x34, 0x56) beside black.
	auto beside_black = [](SDL_PixelFormat f) {
		Exact_surface src(2, 5, SDL_PIXELFORMAT_INDEX8);
		SDL_Color colours[2] = {{0x12, 0x34, 0x56, 255}, {0, 0, 0, 255}};
		SDL_SetPaletteColors(SDL_GetSurfacePalette(src.get()), colours, 0, 2);
		for (int y = 0; y < 5; ++y) {
			src.data()[2 * y] = 0;
			src.data()[2 * y + 1] = 1;
		}
		return run(stretch_x2y24, src.get(), {0, 0, 2, 5, 4, 12, true}, f);
	};
	const Image i4 = beside_black(SDL_PIXELFORMAT_XRGB1555);
	EXPECT_EQ(i4.at(0, 0), 0x08CAu);
	EXPECT_EQ(i4.at(1, 0), 0x0465u);
	const Image i5 = beside_black(SDL_PIXELFORMAT_RGB565);
	EXPECT_EQ(i5.at(0, 0), 0x11AAu);
	EXPECT_EQ(i5.at(1, 0), 0x08C5u);
	// White in texel row 1 of a black block, in rows 1 to 4 of its even
	// column and of the odd ones on either side.
	auto white_in_row_1 = [](SDL_PixelFormat source, uint32_t white, SDL_PixelFormat f) {
		Exact_surface src(3, 6, source);
		if (SDL_Palette* p = SDL_GetSurfacePalette(src.get())) {
			SDL_Color colours[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
			SDL_SetPaletteColors(p, colours, 0, 2);
		}
		const int bpp = SDL_BYTESPERPIXEL(source);
		std::memset(src.data(), 0, static_cast<size_t>(18 * bpp));
		std::memcpy(src.data() + 4 * bpp, &white, static_cast<size_t>(bpp));
		return run(stretch_x2y24, src.get(), {0, 0, 3, 5, 6, 12, false}, f);
	};
	const Image w4 = white_in_row_1(SDL_PIXELFORMAT_INDEX8, 1, SDL_PIXELFORMAT_XRGB1555);
	const Image w5 = white_in_row_1(SDL_PIXELFORMAT_INDEX8, 1, SDL_PIXELFORMAT_RGB565);
	const uint32_t even4[4] = {0x35AD, 0x6B5A, 0x5EF7, 0x294A}, odd4[4] = {0x18C6, 0x35AD, 0x2D6B, 0x14A5};
	const uint32_t even5[4] = {0x6B4D, 0xD6BA, 0xBDF7, 0x52AA}, odd5[4] = {0x31A6, 0x6B4D, 0x5AEB, 0x2945};
	for (int j = 0; j < 4; ++j) {
		EXPECT_EQ(w4.at(2, j + 1), even4[j]) << j;
		EXPECT_EQ(w4.at(1, j + 1), odd4[j]) << j;
		EXPECT_EQ(w4.at(3, j + 1), odd4[j]) << j;
		EXPECT_EQ(w5.at(2, j + 1), even5[j]) << j;
		EXPECT_EQ(w5.at(1, j + 1), odd5[j]) << j;
		EXPECT_EQ(w5.at(3, j + 1), odd5[j]) << j;
	}
	// Instances 7 and 8: where the white texel carries the weight 192 (target
	// row 3) and in the odd columns beside it; bit 15 plays no part.
	for (uint32_t white : {0x7FFFu, 0xFFFFu}) {
		const Image w7 = white_in_row_1(SDL_PIXELFORMAT_XRGB1555, white, SDL_PIXELFORMAT_XRGB1555);
		EXPECT_EQ(w7.at(2, 3), 0x5EF7u) << white;
		EXPECT_EQ(w7.at(1, 3), 0x2D6Bu) << white;
		EXPECT_EQ(w7.at(3, 3), 0x2D6Bu) << white;
	}
	for (uint32_t v : white_in_row_1(SDL_PIXELFORMAT_XRGB1555, 0x8000, SDL_PIXELFORMAT_XRGB1555).pixels) {
		ASSERT_EQ(v, 0u);
	}
	const Image w8 = white_in_row_1(SDL_PIXELFORMAT_RGB565, 0xFFFF, SDL_PIXELFORMAT_RGB565);
	EXPECT_EQ(w8.at(2, 3), 0xBDF7u);
	EXPECT_EQ(w8.at(1, 3), 0x5AEBu);
	EXPECT_EQ(w8.at(3, 3), 0x5AEBu);

	// 5-6-5: 0x07E0 above 0xF81F, weighed 0x2A00 and 0xD600 in row 1 of a
	// group: the components 207, 41, 207 and the pixel 0xC959.
	Exact_surface green_over_magenta(4, 6, SDL_PIXELFORMAT_RGB565);
	std::memset(green_over_magenta.data(), 0, 48);
	for (int x = 0; x < 4; ++x) {
		const uint16_t top = 0x07E0, next = 0xF81F;
		std::memcpy(green_over_magenta.data() + 2 * x, &top, 2);
		std::memcpy(green_over_magenta.data() + 8 + 2 * x, &next, 2);
	}
	const Image gm = run(stretch_x1y12, green_over_magenta.get(), {0, 0, 4, 5, 4, 6, false}, SDL_PIXELFORMAT_RGB565);
	EXPECT_EQ(gm.at(0, 1), 0xC959u);
	EXPECT_EQ(gm.at(3, 1), 0xC959u);

	// Uniform sources: one colour everywhere, alpha and spare bits 0.
	struct Uniform {
		SDL_PixelFormat format;
		uint32_t texel, want;
	};
	const Uniform uniforms[] = {{SDL_PIXELFORMAT_ARGB8888, 0xFF123456, 0x00123456},
	                            {SDL_PIXELFORMAT_ARGB4444, 0xFC85, 0x0C85},
	                            {SDL_PIXELFORMAT_XRGB1555, 0xFFFF, 0x7FFF},
	                            {SDL_PIXELFORMAT_RGB565, 0xFFFF, 0xFFFF}};
	for (const Uniform& u : uniforms) {
		Exact_surface src(3, 5, u.format);
		const int bpp = SDL_BYTESPERPIXEL(u.format);
		for (int i = 0; i < 15; ++i) {
			std::memcpy(src.data() + bpp * i, &u.texel, static_cast<size_t>(bpp));
		}
		for (const One_path* path : {&stretch_x2y24, &doubling, &any_factor}) {
			const int dh = path == &doubling ? 10 : 12;
			const Image got = run(*path, src.get(), {0, 0, 3, 5, 6, dh, false}, u.format);
			for (uint32_t v : got.pixels) {
				ASSERT_EQ(v, u.want) << SDL_GetPixelFormatName(u.format);
			}
		}
	}
}

// ---- Dispatch ----------------------------------------------------------------

// The dispatch function of a pair called straight, with the colour state
// set up as the scale routine sets it, so rectangles that overhang the
// source (which the routine refuses) reach its trimming.
bool call_dispatch(const Pair_case& p, SDL_Surface* src, Target& dst, const Call& k) {
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(dst.get()->format);
	const Scaler_dest_kind kind = Scaler_colour::kind_for(scaler_format_of(*d), true, true);
	Scaler_colour::refresh(kind, *d, SDL_GetSurfacePalette(src));
	return p.dispatch(src, k.sx, k.sy, k.sw, k.sh, dst.at(0, 0), k.dw, k.dh, dst.pitch(), k.clamp);
}

TEST(BilinearDispatch, SizesAndTrimsTakeTheirPath) {
	enum Path { twice, x2y24, x1y12, any };
	struct Case {
		const char* name;
		int W, H;     // the source surface
		Call given;   // what the dispatch is called with
		Call trimmed; // what the path receives
		Path path;
	};
	const Case cases[] = {
	    {"320 x 200 to 640 x 400", 330, 210, {4, 4, 320, 200, 640, 400, false}, {4, 4, 320, 200, 640, 400, false}, twice},
	    {"320 x 200 to 640 x 480", 330, 210, {4, 4, 320, 200, 640, 480, false}, {4, 4, 320, 200, 640, 480, false}, x2y24},
	    {"320 x 200 to 320 x 240", 330, 210, {4, 4, 320, 200, 320, 240, false}, {4, 4, 320, 200, 320, 240, false}, x1y12},
	    {"320 x 200 to 960 x 600", 330, 210, {4, 4, 320, 200, 960, 600, false}, {4, 4, 320, 200, 960, 600, false}, any},
	    {"320 x 205 to 320 x 246", 330, 210, {4, 4, 320, 205, 320, 246, true}, {4, 4, 320, 205, 320, 246, true}, x1y12},
	    {"318 wide is no multiple of 4", 330, 210, {4, 4, 318, 200, 318, 240, false}, {4, 4, 318, 200, 318, 240, false},
	     any},
	    {"320 x 201 to 320 x 241", 330, 210, {4, 4, 320, 201, 320, 241, false}, {4, 4, 320, 201, 320, 241, false}, any},
	    {"twice the width, three times the height", 40, 40, {0, 0, 8, 6, 16, 18, false}, {0, 0, 8, 6, 16, 18, false}, any},
	    {"8 rows from 95 of 100 to 16: 5 to 10", 12, 100, {0, 95, 4, 8, 8, 16, false}, {0, 95, 4, 5, 8, 10, false}, twice},
	    {"8 rows from 95 of 100 to 20: 5 to 12", 12, 100, {0, 95, 4, 8, 8, 20, false}, {0, 95, 4, 5, 8, 12, false}, x2y24},
	    {"4 columns from 98 of 100 to 8: 2 to 4", 100, 12, {98, 0, 4, 3, 8, 6, false}, {98, 0, 2, 3, 4, 6, false}, twice},
	    {"both edges, each by its own size", 100, 100, {98, 95, 4, 8, 12, 20, false}, {98, 95, 2, 5, 6, 12, false}, any},
	    // 60000 x 39999 passes 2^31.
	    {"trimming products past 32 bits", 1, 40000, {0, 1, 1, 40000, 1, 60000, false}, {0, 1, 1, 39999, 1, 59998, false},
	     any},
	};
	const Pair_case& p = pair_cases()[0];
	for (const Case& c : cases) {
		auto src = noise_surface(c.W, c.H, p.source, 77);
		Target via_dispatch(c.given.dw + 2, c.given.dh + 2, p.target);
		ASSERT_TRUE(call_dispatch(p, src->get(), via_dispatch, c.given)) << c.name;
		EXPECT_TRUE(via_dispatch.only_written(0, 0, c.trimmed.dw, c.trimmed.dh)) << c.name;
		const Call& k = c.trimmed;
		const Bilinear_reference::Source s(src->get(), p.target);
		const Image want = c.path == x2y24   ? Bilinear_reference::x2y24(s, k, p.target)
		                   : c.path == x1y12 ? Bilinear_reference::x1y12(s, k, p.target)
		                                     : Bilinear_reference::any_factor(s, k, p.target);
		EXPECT_EQ(differences(via_dispatch.read(0, 0, k.dw, k.dh), want), "") << c.name;
		// The two stretches write what the any-factor path would not, so
		// the image tells which path ran.
		if (c.path == x2y24 || c.path == x1y12) {
			EXPECT_NE(differences(want, Bilinear_reference::any_factor(s, k, p.target)), "") << c.name;
		}
	}
}

TEST(BilinearDispatch, RefusesSizesOutsideTheContract) {
	struct Case {
		const char* name;
		Call k;
		bool result;
	};
	const Case cases[] = {
	    {"no columns", {0, 0, 0, 4, 8, 8, false}, false},
	    {"no rows", {0, 0, 4, 0, 8, 8, false}, false},
	    {"negative width", {0, 0, -4, 4, 8, 8, false}, false},
	    {"no target columns", {0, 0, 4, 4, 0, 8, false}, false},
	    {"negative target height", {0, 0, 4, 4, 8, -1, false}, false},
	    {"wider than 65535", {0, 0, 65536, 4, 8, 8, false}, false},
	    {"taller than 65535", {0, 0, 4, 65536, 8, 8, false}, false},
	    {"target wider than 65535", {0, 0, 4, 4, 65536, 8, false}, false},
	    {"left of the surface", {-1, 0, 4, 4, 8, 8, false}, false},
	    {"above the surface", {0, -1, 4, 4, 8, 8, false}, false},
	    {"right of the surface", {16, 0, 4, 4, 8, 8, false}, false},
	    {"below the surface", {0, 16, 4, 4, 8, 8, false}, false},
	    {"trimmed to no target rows", {0, 15, 4, 8, 8, 3, false}, true},
	    {"trimmed to no target columns", {15, 0, 8, 4, 3, 8, false}, true},
	};
	for (const Pair_case& p : pair_cases()) {
		auto src = noise_surface(16, 16, p.source, 3);
		for (const Case& c : cases) {
			Target t(20, 20, p.target);
			EXPECT_EQ(call_dispatch(p, src->get(), t, c.k), c.result) << p.name << ": " << c.name;
			EXPECT_TRUE(t.only_written(0, 0, 0, 0)) << p.name << ": " << c.name;
		}
	}
	// Through the scale routine: null pointers and an 8-bit target.
	Corvath::BilinearScaler::Scaler bilinear;
	Exact_surface src(4, 4, SDL_PIXELFORMAT_INDEX8);
	EXPECT_FALSE(bilinear.scale(nullptr, 0, 0, 4, 4, src.get(), 0, 0, 4, 4, false));
	EXPECT_FALSE(bilinear.scale(src.get(), 0, 0, 4, 4, nullptr, 0, 0, 4, 4, false));
}

TEST(BilinearScaler, DoublingDeclinesAWalkBeyondSigned32Bits) {
	// A surface whose rows lie 2^29 texels apart: the one block without
	// bounds tests spans 2^31 texels, which a signed 32-bit count cannot
	// reach, so the path declines before reading anything.
	uint8_t texel = 0;
	SDL_Surface fake{};
	fake.format = SDL_PIXELFORMAT_RGB565;
	fake.w = 4;
	fake.h = 12;
	fake.pitch = 1 << 30;
	fake.pixels = &texel;
	uint16_t out[32] = {};
	Scaler_colour::refresh(Scaler_dest_kind::rgb565, *SDL_GetPixelFormatDetails(SDL_PIXELFORMAT_RGB565), nullptr);
	EXPECT_FALSE(bilinear_2x_instance8(&fake, 0, 0, 2, 4, reinterpret_cast<uint8_t*>(out), 4, 8, 8, false));
	for (uint16_t v : out) {
		EXPECT_EQ(v, 0);
	}
}
} // namespace
