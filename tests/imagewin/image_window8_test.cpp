/*
 * Checks the 8-bit window's colour work and pixel helpers: palette conversion, gamma, rotation,
 * layer colours, thumbnails and the upload of a layer to its texture. Most tests open a window
 * through the fixture and compare colours by value. In the upload tests layer_texture gives a
 * layer its texture, a refresh call fills it and texture_pixels copies it back. The gamma tables
 * are static, so the gamma test has to end on neutral values or later colours would change.
 */
#include "window_fixture.h"

#include <cstring>
#include <vector>

namespace {
// Each channel is value * 255 / maximum * brightness / 100, cut to a whole number and passed
// through its gamma table: with a maximum of 63, 32 gives 129.5 and is stored as 129. The numbers
// hold only while gamma is 1.
TEST_F(Window_test, PaletteConversionAppliesBrightnessAndGamma) {
	std::vector<uint8_t> rgb(768, 0);
	rgb[0] = 63;
	rgb[1] = 0;
	rgb[2] = 32;
	rgb[3] = 1;
	rgb[4] = 31;
	rgb[5] = 43;
	uint8_t out[768];
	Image_window8::convert_palette(rgb.data(), 63, 100, out);
	EXPECT_EQ(out[0], 255);
	EXPECT_EQ(out[1], 0);
	EXPECT_EQ(out[2], 129);
	EXPECT_EQ(out[3], 4);
	EXPECT_EQ(out[4], 125);
	// Brightness 150 takes channel 43 to 261, stored as the table's 255.
	Image_window8::convert_palette(rgb.data(), 63, 150, out);
	EXPECT_EQ(out[5], 255);
	// A palette with no range is dark rather than a division by zero.
	Image_window8::convert_palette(rgb.data(), 0, 100, out);
	EXPECT_EQ(out[0], 0);

	Image_window8& w = open();
	w.set_palette(rgb.data(), 63, 100);
	EXPECT_EQ(w.get_palette()[2], 129);
	const SDL_Palette* p = SDL_GetSurfacePalette(w.get_draw_surface());
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->colors[0].r, 255);
	EXPECT_EQ(p->colors[0].b, 129);
	EXPECT_EQ(p->colors[0].a, 255);
}

TEST_F(Window_test, GammaTables) {
	// Gamma 2 on red stores 255 * sqrt(i / 255), rounded down: 64 gives about 127.7 and so 127.
	// Green keeps gamma 1, which shows that each channel has its own table.
	Image_window8::set_gamma(2, 1, 1);
	const uint8_t* red = Image_window8::gamma_table(0);
	EXPECT_EQ(red[64], 127);
	EXPECT_EQ(red[128], 180);
	EXPECT_EQ(red[0], 0);
	EXPECT_EQ(red[255], 255);
	EXPECT_EQ(Image_window8::gamma_table(1)[64], 64);
	std::vector<uint8_t> rgb(768, 0);
	rgb[0] = 64;
	uint8_t out[768];
	Image_window8::convert_palette(rgb.data(), 255, 100, out);
	EXPECT_EQ(out[0], 127);
	// A gamma of 0 would make the exponent 1 / gamma infinite, so it is raised to 0.001.
	Image_window8::set_gamma(0, 1, 1);
	double r = 0, g = 0, b = 0;
	Image_window8::get_gamma(r, g, b);
	EXPECT_DOUBLE_EQ(r, 0.001);
	EXPECT_DOUBLE_EQ(g, 1);
	Image_window8::set_gamma(1, 1, 1);
	EXPECT_EQ(Image_window8::gamma_table(0)[64], 64);
}

TEST_F(Window_test, ColourRotation) {
	Image_window8& w = open();
	std::vector<uint8_t> rgb(768, 0);
	for (int i = 0; i < 8; ++i) {
		rgb[static_cast<size_t>(3 * (224 + i))] = static_cast<uint8_t>(i + 1);
	}
	w.set_palette(rgb.data(), 255, 100);
	auto reds = [&] {
		std::vector<int> v;
		for (int i = 0; i < 8; ++i) {
			v.push_back(w.get_palette()[3 * (224 + i)]);
		}
		return v;
	};
	// A positive count moves each colour up one entry and wraps the last to the front; a negative
	// one moves them down. The last argument decides whether the result goes to the draw surface
	// at once.
	w.rotate_colors(224, 8, true);
	EXPECT_EQ(reds(), (std::vector<int>{8, 1, 2, 3, 4, 5, 6, 7}));
	EXPECT_EQ(SDL_GetSurfacePalette(w.get_draw_surface())->colors[224].r, 8);
	w.rotate_colors(224, -8, true);
	w.rotate_colors(224, -8, false);
	EXPECT_EQ(reds(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1}));
	// The surface keeps the last uploaded palette until the next upload.
	EXPECT_EQ(SDL_GetSurfacePalette(w.get_draw_surface())->colors[224].r, 1);
	// A range running off the palette changes nothing.
	w.rotate_colors(250, 10, true);
	w.rotate_colors(-4, 10, true);
	EXPECT_EQ(reds(), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 1}));
}

// An own entry of 0 counts as not set and falls through to the group's palette if there is one,
// else to the window's. The transparent index, 5 here, gives 0 until the layer is made opaque.
TEST_F(Window_test, LayerColours) {
	Image_window8& w = open();
	set_test_palette();
	const int n = w.create_layer("colours", 4, 4, 5, 0, 0);
	Render_layer& layer = *w.get_layer(n);
	EXPECT_EQ(w.layer_color(layer, 5), 0u);
	EXPECT_EQ(w.layer_color(layer, 6), 0xFF000000u | colour_of(6));
	w.set_layer_opaque(n, true);
	EXPECT_EQ(w.layer_color(layer, 5), 0xFF000000u | colour_of(5));
	std::vector<uint32_t> own(256, 0);
	own[7] = 0x80112233;
	w.set_layer_palette(n, own.data());
	EXPECT_EQ(w.layer_color(layer, 7), 0x80112233u);
	EXPECT_EQ(w.layer_color(layer, 8), 0xFF000000u | colour_of(8));
	std::vector<uint8_t> group(768, 0);
	group[3 * 8] = 1;
	group[3 * 8 + 1] = 2;
	group[3 * 8 + 2] = 3;
	w.set_layer_group(n, 5);
	w.set_group_palette(5, group.data());
	EXPECT_EQ(w.layer_color(layer, 8), 0xFF010203u);
}

// The block is 3 + 2 * 4 = 11 pixels wide and 10 high. It starts fully set, so both a border pixel
// left alone and a picture pixel wrongly cleared show up.
TEST_F(Window_test, TextureBorderIsCleared) {
	const int w = 3, h = 2, n = 4, pitch = (w + 2 * n) * 4;
	std::vector<uint32_t> block(static_cast<size_t>((w + 2 * n) * (h + 2 * n)), 0xFFFFFFFF);
	Image_window8::clear_texture_border(reinterpret_cast<uint8_t*>(block.data()), w, h, pitch, n);
	for (int y = 0; y < h + 2 * n; ++y) {
		for (int x = 0; x < w + 2 * n; ++x) {
			const bool inside = x >= n && x < n + w && y >= n && y < n + h;
			EXPECT_EQ(block[static_cast<size_t>(y * (w + 2 * n) + x)], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
		}
	}
}

// Each of the 96 x 60 thumbnail pixels averages a 3 x 3 block from the middle 288 x 180 of the
// buffer and takes the nearest colour of the destination palette. On a tie the lower index wins,
// so 10 is taken before 20.
TEST_F(Window_test, ThumbnailAveragesAndMatchesThePalette) {
	Image_window8& w = open();
	std::vector<uint8_t> src(768, 0);
	src[3 * 1] = 90;     // colour 1: (90, 0, 0)
	src[3 * 2 + 1] = 90; // colour 2: (0, 90, 0)
	w.set_palette(src.data(), 255, 100);
	Image_buffer8& buf = *w.get_ibuf();
	buf.fill8(1);
	std::vector<uint8_t> dst(768, 255);
	// Entries 10 and 20 are equally near (90, 0, 0); entry 230 would be exact but is not searched.
	dst[3 * 10] = 80;
	dst[3 * 10 + 1] = 0;
	dst[3 * 10 + 2] = 0;
	dst[3 * 20] = 100;
	dst[3 * 20 + 1] = 0;
	dst[3 * 20 + 2] = 0;
	dst[3 * 230] = 90;
	dst[3 * 230 + 1] = 0;
	dst[3 * 230 + 2] = 0;
	auto thumb = w.create_thumbnail(nullptr, dst.data());
	ASSERT_TRUE(thumb);
	for (int i = 0; i < 96 * 60; ++i) {
		ASSERT_EQ(thumb[static_cast<size_t>(i)], 10) << i;
	}
	// One block of three columns of colour 2 among colour 1: (60, 30, 0) averaged.
	const int left = (320 - 288) / 2, top = (200 - 180) / 2;
	// The rectangle is one column wide and three high: 6 of the block's 9 pixels give red 90 * 6 /
	// 9 = 60 and 3 give green 30. Thumbnail pixel 1 comes from the next block and stays 10.
	buf.fill8_rect(2, 1, 3, left, top);
	dst[3 * 30] = 60;
	dst[3 * 30 + 1] = 30;
	dst[3 * 30 + 2] = 0;
	thumb = w.create_thumbnail(nullptr, dst.data());
	EXPECT_EQ(thumb[0], 30);
	EXPECT_EQ(thumb[1], 10);
}

TEST_F(Window_test, ThumbnailOfASmallViewStaysInsideTheBuffer) {
	// A 100 x 80 game in a 1024 x 768 window: the 288 x 180 block is larger
	// than the whole buffer, and is sampled with its edges repeated.
	Image_window8& w = open(Scalers::point, Scalers::point, 8, 2, 100, 80);
	ASSERT_LT(w.get_ibuf()->get_width(), 288);
	std::vector<uint8_t> pal(768, 0);
	pal[3] = 200;
	w.set_palette(pal.data(), 255, 100);
	w.get_ibuf()->fill8(1);
	// Without a destination palette the result is in the window's own indices, so colour 1 comes
	// back as 1.
	auto thumb = w.create_thumbnail(nullptr, nullptr);
	ASSERT_TRUE(thumb);
	for (int i = 0; i < 96 * 60; ++i) {
		ASSERT_EQ(thumb[static_cast<size_t>(i)], 1) << i;
	}
}
} // namespace

namespace {
// The texture a layer of w x h gets at factor f, made the way the composition makes it.
SDL_Texture* layer_texture(Image_window8& w, Render_layer& layer, int f) {
	// There is room for the 4-pixel band on each side and two more columns, all times the factor:
	// 100 x 50 at factor 1 gives 110 x 58.
	layer.texture = SDL_CreateTexture(w.get_renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
	                                  (layer.width + 10) * f, (layer.height + 8) * f);
	layer.texture_factor = f;
	return layer.texture;
}

std::vector<uint32_t> texture_pixels(SDL_Texture* texture, int& width) {
	float tw = 0, th = 0;
	SDL_GetTextureSize(texture, &tw, &th);
	width = static_cast<int>(tw);
	std::vector<uint32_t> out(static_cast<size_t>(tw * th));
	void* pixels = nullptr;
	int pitch = 0;
	if (SDL_LockTexture(texture, nullptr, &pixels, &pitch)) {
		for (int y = 0; y < static_cast<int>(th); ++y) {
			// Rows are copied one by one because the texture's pitch may exceed width * 4. The
			// result is packed, so callers index it with y * width + x; if the lock fails it stays
			// zero.
			std::memcpy(&out[static_cast<size_t>(y * width)], static_cast<uint8_t*>(pixels) + y * pitch,
			            static_cast<size_t>(width) * 4);
		}
		SDL_UnlockTexture(texture);
	}
	return out;
}

TEST_F(Window_test, OneToOneLayerUploadKeepsTheBandClear) {
	Image_window8& w = open();
	set_test_palette();
	const int n = w.create_layer("plain", 6, 3, 9, 0, 0);
	Render_layer& layer = *w.get_layer(n);
	layer.buffer->fill8(9);
	layer.buffer->fill8_rect(4, 2, 3, 0, 0);
	SDL_Texture* texture = layer_texture(w, layer, 1);
	ASSERT_NE(texture, nullptr);
	// Dirty the band so clearing it shows.
	void* pixels = nullptr;
	int pitch = 0;
	ASSERT_TRUE(SDL_LockTexture(texture, nullptr, &pixels, &pitch));
	std::memset(pixels, 0xFF, static_cast<size_t>(pitch) * 11);
	SDL_UnlockTexture(texture);
	w.refresh_layer(layer);
	int tw = 0;
	const auto px = texture_pixels(texture, tw);
	for (int y = 0; y < 11; ++y) {
		for (int x = 0; x < 14; ++x) {
			const uint32_t got = px[static_cast<size_t>(y * tw + x)];
			if (x < 4 || y < 4 || x >= 10 || y >= 7) {
				EXPECT_EQ(got, 0u) << x << "," << y;
			} else {
				// Picture columns 4 and 5 hold colour 4; the other four hold the transparent index
				// 9 and come out as 0.
				EXPECT_EQ(got, x < 6 ? (0xFF000000u | colour_of(4)) : 0u) << x << "," << y;
			}
		}
	}
}

TEST_F(Window_test, EnlargedUploadWithoutAScalerDrawsBlocks) {
	Image_window8& w = open();
	set_test_palette();
	const int n = w.create_layer("blocks", 4, 2, 9, 0, 0);
	Render_layer& layer = *w.get_layer(n);
	w.set_group_view(1, 320, 200, -1, 2, 0, false);
	w.set_layer_group(n, 1);
	layer.buffer->fill8(9);
	layer.buffer->put_pixel8(3, 1, 0);
	SDL_Texture* texture = layer_texture(w, layer, 2);
	ASSERT_TRUE(w.refresh_layer_texture(layer, 2));
	int tw = 0;
	const auto px = texture_pixels(texture, tw);
	auto get = [&](int x, int y) { return px[static_cast<size_t>(y * tw + x)]; };
	// Source pixel (1, 0) becomes the block (10..11, 8..9); the transparent colour is clear.
	EXPECT_EQ(get(10, 8), 0xFF000000u | colour_of(3));
	EXPECT_EQ(get(11, 9), 0xFF000000u | colour_of(3));
	EXPECT_EQ(get(8, 8), 0u);
	EXPECT_EQ(get(12, 8), 0u);
	EXPECT_EQ(get(7, 8), 0u);
}

TEST_F(Window_test, KeyedRendersRecoverTransparency) {
	// The interlaced scaler renders the layer (at factor 1 it writes the even
	// rows); the red and green keyed renders tell the key colour from the rest.
	Image_window8& w = open();
	set_test_palette();
	const int n = w.create_layer("keyed", 8, 4, 9, 0, 0);
	Render_layer& layer = *w.get_layer(n);
	w.set_group_view(1, 320, 200, Scalers::interlaced, 2, 0, false);
	w.set_layer_group(n, 1);
	layer.buffer->fill8(9);
	layer.buffer->fill8_rect(6, 4, 4, 0, 0);
	std::vector<uint32_t> own(256, 0);
	// The RGB equals the window's colour 6 and only the alpha differs, so the match below proves
	// that the own alpha survived the scaler.
	own[6] = 0x80000000u | colour_of(6);
	w.set_layer_palette(n, own.data());
	SDL_Texture* texture = layer_texture(w, layer, 1);
	ASSERT_TRUE(w.refresh_layer_texture(layer, 1));
	int tw = 0;
	const auto px = texture_pixels(texture, tw);
	auto get = [&](int x, int y) { return px[static_cast<size_t>(y * tw + x)]; };
	// Row 4 is an even target row: colour 6 with the own alpha, the key fully clear.
	EXPECT_EQ(get(5, 4), 0x80000000u | colour_of(6));
	EXPECT_EQ(get(9, 4), 0u);
	EXPECT_EQ(get(3, 4), 0u);
	// The band of the source now repeats the picture's edges.
	const uint8_t* s = static_cast<const uint8_t*>(layer.surface->pixels);
	// The picture starts at (4, 4) in the surface, so column 0 and row 0 lie in the band and take
	// the nearest edge pixel, 6. Column 11, row 9 is just below the last column, which holds the
	// key 9.
	EXPECT_EQ(s[4 * layer.surface->pitch + 0], 6);
	EXPECT_EQ(s[0 * layer.surface->pitch + 5], 6);
	EXPECT_EQ(s[9 * layer.surface->pitch + 11], 9);
}
} // namespace
