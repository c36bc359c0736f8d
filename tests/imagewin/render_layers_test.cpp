/*
 * Checks how render layers are made, grouped, ordered, placed and drawn over the game view in a
 * 1024 x 768 window. A layer is known by its slot index and belongs to one of twelve groups, which
 * supplies a virtual size, fill mode, palette and visibility. Its own destination rectangles place
 * it if it has any, otherwise its group does. show_all draws the visible layers in composition
 * order and uploads dirty ones, and read_back fetches the frame for comparison.
 */
#include "imagewin/perf_timer.h"
#include "window_fixture.h"

#include <vector>

namespace {
void expect_rect(const SDL_FRect& r, float x, float y, float w, float h, const char* label) {
	EXPECT_FLOAT_EQ(r.x, x) << label;
	EXPECT_FLOAT_EQ(r.y, y) << label;
	EXPECT_FLOAT_EQ(r.w, w) << label;
	EXPECT_FLOAT_EQ(r.h, h) << label;
}

// Fit uses the smaller of 1024 / 320 = 3.2 and 768 / 200 = 3.84, giving 1024 x 640 with (768 -
// 640) / 2 = 64 above. The aspect correct modes stretch the height by 1.2 first, so 200 rows count
// as 240 and reach 768.
TEST_F(Window_test, PlacementFollowsTheFillMode) {
	Image_window8& w = open();
	expect_rect(w.fill_rect(320, 200, 2, 1), 0, 64, 1024, 640, "fit");
	expect_rect(w.fill_rect(320, 200, 3, 1), 0, 0, 1024, 768, "aspect correct fit");
	// The centred modes go in steps of 4: 4 is x1, 8 is x2, 16 is x4, and one more makes them
	// aspect correct. The last argument multiplies the picture size, so mode 4 at factor 2 equals
	// mode 8 at factor 1.
	expect_rect(w.fill_rect(320, 200, 8, 1), 192, 184, 640, 400, "centre x2");
	expect_rect(w.fill_rect(320, 200, 9, 1), 192, 144, 640, 480, "aspect correct centre x2");
	expect_rect(w.fill_rect(320, 200, 1, 1), 0, 0, 1024, 768, "fill");
	expect_rect(w.fill_rect(0, 200, 2, 1), 0, 0, 1024, 768, "empty picture");
	expect_rect(w.fill_rect(320, 200, 4, 2), 192, 184, 640, 400, "centre x1 at factor 2");
	// Larger than the window: centred with negative corners.
	expect_rect(w.fill_rect(320, 200, 16, 1), -128, -16, 1280, 800, "centre x4");
	EXPECT_FLOAT_EQ(w.layer_group_scale(0), 3.2f);
	EXPECT_FLOAT_EQ(w.group_scale_320x200(0), 3.2f);
	SDL_FRect r;
	// 160 x 100 at the group's scale of 3.2 is 512 x 320. group_fill_rect instead fits the given
	// size as a picture of its own, so 100 x 100 grows to 768 x 768.
	w.group_dest_rect(160, 100, r, 0);
	expect_rect(r, 256, 224, 512, 320, "half the virtual screen, centred in it");
	w.group_fill_rect(100, 100, r, 0);
	expect_rect(r, 128, 0, 768, 768, "square in fit");
	EXPECT_EQ(w.group_width(0), 320);
	// A virtual size of 0 stands for the game's own size.
	w.set_group_view(3, 0, 0, 0, 2, 0, false);
	EXPECT_EQ(w.group_width(3), w.get_game_width());
	EXPECT_EQ(w.group_height(3), w.get_game_height());
}

TEST_F(Window_test, LayerSlotsAreReused) {
	Image_window8& w = open();
	const int a = w.create_layer("a", 10, 10, 0, 0, 0);
	const int b = w.create_layer("b", 10, 10, 0, 0, 0);
	EXPECT_EQ(a, 0);
	EXPECT_EQ(b, 1);
	w.remove_layer(a);
	EXPECT_EQ(w.get_layer(a), nullptr);
	// The freed slot is taken again, so an index kept after remove_layer can come to mean another
	// layer.
	EXPECT_EQ(w.create_layer("c", 10, 10, 0, 0, 0), a);
	EXPECT_EQ(w.create_layer("empty", 0, 10, 0, 0, 0), -1);
	EXPECT_EQ(w.create_layer("negative", 10, -1, 0, 0, 0), -1);
	// Bad indices are ignored.
	w.remove_layer(-1);
	w.remove_layer(99);
	w.set_layer_visible(42, true);
	EXPECT_FALSE(w.is_layer_visible(42));
	EXPECT_EQ(w.get_layer_buffer(-3), nullptr);
}

TEST_F(Window_test, NewLayersAreTransparentAndTheirBufferSitsInTheBand) {
	Image_window8& w = open();
	const int n = w.create_layer("probe", 100, 50, 255, 7, 3);
	const Render_layer* layer = w.get_layer(n);
	ASSERT_NE(layer, nullptr);
	EXPECT_EQ(layer->surface->w, 108);
	EXPECT_EQ(layer->surface->h, 58);
	EXPECT_EQ(layer->buffer->get_width(), 100);
	EXPECT_EQ(layer->buffer->get_height(), 50);
	// The buffer draws straight into the surface, four rows down and four bytes in; the band
	// around it is why 100 x 50 needs 108 x 58.
	EXPECT_EQ(layer->buffer->get_pixels(),
	          static_cast<uint8_t*>(layer->surface->pixels) + 4 * layer->surface->pitch + 4);
	EXPECT_EQ(layer->buffer->get_pixel8(0, 0), 255);
	EXPECT_EQ(layer->buffer->get_pixel8(99, 49), 255);
	EXPECT_TRUE(layer->visible);
	EXPECT_TRUE(layer->dirty);
	EXPECT_FALSE(layer->opaque);
	EXPECT_EQ(layer->user_value, 7);
	EXPECT_EQ(layer->z_order, 3);
	EXPECT_EQ(layer->alpha, 255);
}

TEST_F(Window_test, LayerSettersKeepTheirRules) {
	Image_window8& w = open();
	const int n = w.create_layer("rules", 20, 20, 0, 0, 0);
	Render_layer* layer = w.get_layer(n);
	// Groups run from 0 to 11; a number outside that range leaves the layer where it was.
	w.set_layer_group(n, 12);
	EXPECT_EQ(layer->group, 0);
	w.set_layer_group(n, -1);
	EXPECT_EQ(layer->group, 0);
	w.set_layer_group(n, 11);
	EXPECT_EQ(layer->group, 11);

	// The last argument chooses between replacing the rectangle and adding one. An index past the
	// list gives false and a zeroed rectangle; once the list is cleared, the group's placement is
	// returned instead.
	w.set_layer_dest_rect(n, 1, 2, 3, 4, false);
	ASSERT_EQ(layer->dest_rects.size(), 1u);
	w.set_layer_dest_rect(n, 5, 6, 7, 8, false);
	ASSERT_EQ(layer->dest_rects.size(), 1u);
	EXPECT_FLOAT_EQ(layer->dest_rects[0].x, 5);
	w.set_layer_dest_rect(n, 9, 9, 9, 9, true);
	ASSERT_EQ(layer->dest_rects.size(), 2u);
	SDL_FRect r;
	EXPECT_TRUE(w.get_layer_dest_rect(n, r, 1));
	EXPECT_FLOAT_EQ(r.x, 9);
	EXPECT_FALSE(w.get_layer_dest_rect(n, r, 2));
	EXPECT_FLOAT_EQ(r.w, 0);
	w.clear_layer_dest_rects(n);
	EXPECT_TRUE(w.get_layer_dest_rect(n, r, 0));
	expect_rect(r, 0, 0, 1024, 768, "group 11 fills the window");
	EXPECT_TRUE(w.get_layer_dest_rect(n, r, -1));

	layer->dirty = false;
	// Setting the value the layer already has must not cause a new upload.
	w.set_layer_opaque(n, false);
	EXPECT_FALSE(layer->dirty);
	w.set_layer_opaque(n, true);
	EXPECT_TRUE(layer->dirty);
}

TEST_F(Window_test, GroupLocksAndPaletteKinds) {
	Image_window8& w = open();
	const int n = w.create_layer("g", 20, 20, 0, 0, 0);
	Render_layer* layer = w.get_layer(n);
	w.set_group_view(2, 640, 400, 1, 3, 0, true);
	// Group 2 was locked by the call above, so neither this call nor the one for all groups
	// changes it.
	w.set_group_view(2, 100, 100, 0, 2, 0, false);
	EXPECT_EQ(w.get_group(2).virtual_width, 640);
	EXPECT_TRUE(w.get_group(2).locked);
	w.set_all_group_views(200, 100, 0, 1, 0);
	EXPECT_EQ(w.get_group(2).virtual_width, 640);
	EXPECT_EQ(w.get_group(3).virtual_width, 200);
	// The window keeps groups 10 and 11 to itself.
	EXPECT_EQ(w.get_group(10).virtual_width, 1024);

	const std::vector<uint8_t> rgb(768, 9);
	w.set_group_palette(4, rgb.data());
	EXPECT_TRUE(w.group_has_palette(4));
	w.set_group_palette_kind(4, 2);
	EXPECT_TRUE(w.group_has_palette(4));
	layer->dirty = false;
	w.set_group_palette_kind(4, 2);
	EXPECT_FALSE(layer->dirty);
	// Kind 0 drops the palette. The layer is in group 0, not 4, and is marked dirty all the same.
	w.set_group_palette_kind(4, 0);
	EXPECT_FALSE(w.group_has_palette(4));
	EXPECT_TRUE(layer->dirty);
	EXPECT_EQ(w.get_group_palette_kind(99), 0);

	w.set_visible_groups(0);
	w.set_group_visible(3, true);
	// The visible groups are a bit mask: group 3 is bit 3, value 8.
	EXPECT_EQ(w.get_visible_groups(), 8u);
	EXPECT_TRUE(w.is_group_visible(3));
	EXPECT_FALSE(w.is_group_visible(12));
}

TEST_F(Window_test, CompositionOrderIsByZThenListOrder) {
	Image_window8& w = open();
	const int a = w.create_layer("a", 8, 8, 0, 0, 5);
	const int b = w.create_layer("b", 8, 8, 0, 0, 1);
	const int c = w.create_layer("c", 8, 8, 0, 0, 5);
	const int d = w.create_layer("d", 8, 8, 0, 0, -2);
	// Lower z is drawn first, so d (-2) and b (1) come before a and c, which share 5 and keep
	// their slot order.
	EXPECT_EQ(w.composition_order(), (std::vector<int>{d, b, a, c}));
	w.set_layer_visible(b, false);
	w.set_layer_group(c, 4);
	w.set_group_visible(4, false);
	EXPECT_EQ(w.composition_order(), (std::vector<int>{d, a}));
	w.set_visible_groups(0);
	EXPECT_TRUE(w.composition_order().empty());
}

TEST_F(Window_test, ComposedLayersLandOverTheGameView) {
	Image_window8& w = open();
	set_test_palette();
	w.get_ibuf()->fill8(20);
	// Group 0 places a 100 x 50 layer by "Fit": 1024 x 512 at (0, 128), 10.24 per pixel.
	const int n = w.create_layer("over", 100, 50, 255, 0, 1);
	Image_buffer8* buf = w.get_layer_buffer(n);
	buf->fill8_rect(33, 50, 50, 0, 0); // the left half painted, the right half transparent
	w.mark_layer_dirty(n);
	w.show_all();
	const Render_layer* layer = w.get_layer(n);
	ASSERT_NE(layer->texture, nullptr);
	float tw = 0, th = 0;
	SDL_GetTextureSize(layer->texture, &tw, &th);
	EXPECT_EQ(tw, 110);
	EXPECT_EQ(th, 58);
	EXPECT_FALSE(layer->dirty);
	auto frame = read_back();
	ASSERT_TRUE(frame);
	// Column 200 is layer pixel 19, in the painted half. Column 800 is pixel 78, which is
	// transparent, so the game's colour 20 shows; row 50 lies above the layer.
	EXPECT_EQ(pixel(frame.get(), 200, 300), colour_of(33));
	EXPECT_EQ(pixel(frame.get(), 800, 300), colour_of(20));
	EXPECT_EQ(pixel(frame.get(), 200, 50), colour_of(20));
	// Two destination rectangles: drawn at both.
	w.set_layer_dest_rect(n, 0, 0, 100, 50, false);
	w.set_layer_dest_rect(n, 500, 600, 100, 50, true);
	w.show_all();
	frame = read_back();
	EXPECT_EQ(pixel(frame.get(), 10, 10), colour_of(33));
	EXPECT_EQ(pixel(frame.get(), 510, 610), colour_of(33));
	EXPECT_EQ(pixel(frame.get(), 200, 300), colour_of(20));
	// A hidden group draws nothing.
	w.set_group_visible(0, false);
	w.show_all();
	frame = read_back();
	EXPECT_EQ(pixel(frame.get(), 10, 10), colour_of(20));
}

TEST_F(Window_test, OwnPaletteAndAlphaOfALayer) {
	Image_window8& w = open();
	set_test_palette();
	w.get_ibuf()->fill8(0);
	const int n = w.create_layer("own", 16, 16, 255, 0, 1);
	w.set_layer_dest_rect(n, 0, 0, 160, 160, false);
	std::vector<uint32_t> own(256, 0);
	own[1] = 0xFF102030;
	w.set_layer_palette(n, own.data());
	w.get_layer_buffer(n)->fill8_rect(1, 8, 16, 0, 0);
	w.get_layer_buffer(n)->fill8_rect(2, 8, 16, 8, 0); // own entry 0: the window palette
	w.show_all();
	auto frame = read_back();
	EXPECT_EQ(pixel(frame.get(), 20, 20), 0x102030u);
	EXPECT_EQ(pixel(frame.get(), 120, 20), colour_of(2));
}

TEST_F(Window_test, LayerCoordinatesConvertBothWays) {
	Image_window8& w = open();
	const int n = w.create_layer("coords", 100, 50, 255, 0, 1);
	int lx = -1, ly = -1;
	// At 10.24 per pixel from (0, 128), 512 / 10.24 = 50 and (384 - 128) / 10.24 = 25.
	EXPECT_TRUE(w.screen_to_layer(n, 512, 384, lx, ly));
	EXPECT_EQ(lx, 50);
	EXPECT_EQ(ly, 25);
	// The right edge is already outside: lx = width and false.
	EXPECT_FALSE(w.screen_to_layer(n, 1024, 200, lx, ly));
	EXPECT_EQ(lx, 100);
	EXPECT_FALSE(w.screen_to_layer(n, 10, 100, lx, ly));
	int x = 0, y = 0;
	EXPECT_TRUE(w.layer_to_screen(n, 50, 25, x, y));
	EXPECT_EQ(x, 512);
	EXPECT_EQ(y, 384);
	EXPECT_FALSE(w.layer_to_screen(-1, 0, 0, x, y));
	// The game view shown through a layer converts through that layer.
	w.set_game_layer(true, 100, 50, n);
	int gx = 0, gy = 0;
	EXPECT_TRUE(w.screen_to_game(512, 384, false, gx, gy));
	EXPECT_EQ(gx, 50);
	w.set_game_layer(false, 0, 0, -1);
}

TEST_F(Window_test, CompositionIsTimedPerLayer) {
	Image_window8& w = open();
	w.create_layer("first", 8, 8, 0, 0, 0);
	w.create_layer("second", 8, 8, 0, 0, 0);
	Perf_timer::set_overlay_mode(2);
	Perf_timer::new_cycle(nullptr);
	w.composite_layers();
	int first = 0, second = 0;
	for (Perf_timer* t = Perf_timer::idle_list(); t; t = t->next) {
		// Timers stay in the list between cycles, so the used mark picks out those of this
		// composition.
		first += t->name == "Composite_Layer:first" && t->used;
		second += t->name == "Composite_Layer:second" && t->used;
	}
	Perf_timer::set_overlay_mode(0);
	EXPECT_EQ(first, 1);
	EXPECT_EQ(second, 1);
}
} // namespace
