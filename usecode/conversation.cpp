/*
 * Runs the talk on screen: up to two faces with their texts, and the Avatar's portrait with the
 * answers to choose from. Callers change the state, and repaint draws it whole into two window
 * layers, with portraits and letters in one and the darkened boxes beneath them in the other. Text
 * too long for its box is shown in pages, with a wait for the player between them. num_faces has
 * to match the filled slots, and current_slot names the face that speaks, or -1. Painting the
 * answers also works out the boxes that pointing and row steps use, so a list must be painted
 * before either can find an answer.
 */
#include "usecode/conversation.h"

#include "actors/actor.h"
#include "friend/conversation_share.h"
#include "friend/friend_play.h"
#include "input/game_controller.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/face_stats.h"
#include "gumps/gump_handler.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/slider_gump.h"
#include "imagewin/image_window8.h"
#include "input/conversation_hooks.h"
#include "input/wait_for_click.h"
#include "shapes/font.h"
#include "shapes/font_map.h"
#include "shapes/miscinf.h"
#include "shapes/palette.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "usecode/ucmachine.h"
#include "usecode/ucval.h"
#include "files/ticks.h"
#include "files/ticks.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>
#include <set>

// Copied into a face when it is made; a later change leaves the faces already standing as they
// are.
bool Conversation::hide_portrait_flag = false;

namespace {
constexpr int faces_file = 4;
constexpr int layer_group = 1;
constexpr uint8_t background_alpha = 176;
constexpr uint8_t clear_colour = 255;
// A wider portrait counts as large: it is centred and gets the other font and a fixed text box.
constexpr int large_face_width = 118;
constexpr int tall_face_height = 141;
constexpr int text_font = 0;
constexpr int large_text_font = 7;
// Brightness above this (a flash) is taken back to 100 when a face shows.
constexpr int bright_limit = 299;
constexpr int bg_table_skip = -1;

Image_window8* window() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_win() : nullptr;
}

Shape_library* library() {
	return Shape_library::get_instance();
}

// A negative result, as when there is no window, means that no text background is painted.
int text_background() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_text_bg() : -1;
}

int line_spacing() {
	Shape_library* lib = library();
	return lib != nullptr ? lib->font_line_spacing(text_font) : 0;
}

Shape_frame* face_frame(const ShapeID& id) {
	if (library() == nullptr) {
		return nullptr;
	}
	return id.lookup_frame().frame;
}

// The visible part of the window's image buffer in game-area coordinates.
struct Visible {
	int left = 0;
	int top = 0;
	int right = Conversation::layer_width;
	int bottom = Conversation::layer_height;
};

// The buffer may reach beyond the game area: 400 pixels wide with an offset of 40, it shows game x
// from -40 up to 360. Without a window the layer's size stands in.
Visible visible_area() {
	Visible v;
	if (Image_window8* win = window()) {
		if (Image_buffer8* ib = win->get_ib8()) {
			v.left = -ib->get_offset_x();
			v.top = -ib->get_offset_y();
			v.right = ib->get_width() - ib->get_offset_x();
			v.bottom = ib->get_height() - ib->get_offset_y();
		}
	}
	return v;
}

// Fills the box with colour 0 and once more through the translucency table.
void paint_text_background(int x, int y, int w, int h, int table) {
	if (w <= 0 || h <= 0 || table < 0) {
		return;
	}
	Image_buffer8* target = current_paint_buffer();
	Shape_library* lib = library();
	if (target == nullptr) {
		return;
	}
	target->fill8_rect(0, w, h, x, y);
	const uint8_t* xform = lib != nullptr ? lib->get_xform(table) : nullptr;
	// Without a translucency table the box stays plain colour 0.
	if (xform != nullptr) {
		target->fill_translucent8(0, w, h, x, y, xform);
	}
}

// The point is where the frame's hot spot goes, so a caller with a top left corner adds xleft and
// yabove first.
void draw_frame_at(Shape_frame* frame, int x, int y) {
	Image_buffer8* target = current_paint_buffer();
	if (frame == nullptr || target == nullptr || frame->get_data() == nullptr) {
		return;
	}
	if (frame->is_rle()) {
		frame->draw_rle(target, x, y);
	} else {
		frame->draw(target, x, y);
	}
}

// The counterpart of bars_back, which shows both bars again once the faces are gone.
void bars_hidden() {
	if (Face_stats::is_shown()) {
		Face_stats::hide();
	}
	if (ShortcutBar_gump::is_shown()) {
		ShortcutBar_gump::hide();
	}
}

bool avatar_can_move() {
	Game_window* gwin = Game_window::get_instance();
	return gwin == nullptr || !gwin->main_actor_cannot_move();
}

void paint_window_all() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->paint_all();
	}
}

void mark_window_dirty() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

// The Avatar's portrait in the answer area.
ShapeID avatar_face() {
	// Three sources in falling order: the actor of a guest's purchase, the face named by the shape
	// tables, and, when that is 0, the skin of the main actor.
	int face = Misc_shape_tables::get_petra_face(0);
	int frame = 0;
	Game_window* gwin = Game_window::get_instance();
	Usecode_machine* ucm = gwin != nullptr ? gwin->get_usecode() : nullptr;
	if (ucm != nullptr && ucm->guest_purchase_actor != nullptr) {
		return ShapeID(ucm->guest_purchase_actor->get_npc_num(), 0, faces_file);
	}
	if (face == 0) {
		Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
		const Skin_data* skin = avatar != nullptr ? avatar->get_skin_info() : nullptr;
		if (skin != nullptr) {
			// With this flag set the skin's second pair of face and frame is used.
			if (avatar->get_flag(33)) {
				face = skin->alter_face_shape;
				frame = skin->alter_face_frame;
			} else {
				face = skin->face_shape;
				frame = skin->face_frame;
			}
		}
	}
	return ShapeID(face, frame, faces_file);
}

// The text of an answer value: a text, or the empty text for an unset value
// or an empty array; false for anything else.
bool answer_text_of(const Uc_value& v, std::string& text) {
	const std::string* t = v.text_or_null();
	if (t == nullptr) {
		return false;
	}
	text = *t;
	return true;
}
} // namespace

// Raises middling alpha and keeps both ends, leaving the low 24 colour bits alone. For alpha 128:
// 128 + 255 = 383, less 127 * 127 / 255 = 63, gives 320, halved 160; 0 stays 0 and 255 stays 255.
uint32_t Conversation::conv_alpha(uint32_t entry) {
	if (entry == 0) {
		return 0;
	}
	const int a = static_cast<int>(entry >> 24);
	const int na = ((a + 255) - (255 - a) * (255 - a) / 255) / 2;
	return (entry & 0x00ffffffu) | static_cast<uint32_t>(na) << 24;
}

// Turns the font's yellowish colours into k and maps the others to themselves. The palette has
// three bytes for each colour: (50, 45, 10) becomes k, while (50, 45, 40) stays because its third
// part is above 29.
void Conversation::answer_colour_table(const uint8_t* palette6, uint8_t k, uint8_t table[256]) {
	for (int i = 0; i < 256; i++) {
		const uint8_t* c = palette6 + 3 * i;
		table[i] = c[0] >= 36 && c[1] >= 36 && c[2] <= 29 ? k : static_cast<uint8_t>(i);
	}
}

// The layers belong to the window and are known here by number, so they are removed only while
// there is a window.
Conversation::~Conversation() {
	if (Image_window8* win = window()) {
		if (conv_layer >= 0) {
			win->remove_layer(conv_layer);
		}
		if (background_layer >= 0) {
			win->remove_layer(background_layer);
		}
	}
}

// Makes just the layers that are missing, including one whose number no longer has a buffer, so it
// can be called before each painting. The result depends on the conv layer alone; the talk goes on
// without a background.
bool Conversation::make_layers() {
	Image_window8* win = window();
	if (win == nullptr) {
		return false;
	}
	Shape_library* lib = library();
	const auto own_palette = [&](int layer) {
		if (lib == nullptr) {
			return;
		}
		const std::vector<uint32_t>& trans = lib->get_blend_colours();
		// Fewer than 256 blend colours cannot fill a palette, so the layer then keeps the one it
		// was made with.
		if (trans.size() < 256) {
			return;
		}
		uint32_t colours[256];
		for (size_t i = 0; i < 256; i++) {
			colours[i] = conv_alpha(trans[i]);
		}
		win->set_layer_palette(layer, colours);
	};
	if (conv_layer < 0 || win->get_layer_buffer(conv_layer) == nullptr) {
		conv_layer = win->create_layer("conv", layer_width, layer_height, clear_colour, 0, 0);
		if (conv_layer >= 0) {
			win->set_layer_group(conv_layer, layer_group);
			own_palette(conv_layer);
		}
	}
	if (background_layer < 0 || win->get_layer_buffer(background_layer) == nullptr) {
		// Depth -1 against the other layer's 0 puts the boxes beneath the letters.
		background_layer = win->create_layer("convbg", layer_width, layer_height, clear_colour, 0, -1);
		if (background_layer >= 0) {
			win->set_layer_group(background_layer, layer_group);
			own_palette(background_layer);
			win->set_layer_alpha(background_layer, background_alpha);
		}
	}
	return conv_layer >= 0 && win->get_layer_buffer(conv_layer) != nullptr;
}

// Both layers get the same rectangle, so that a text and its box coincide on the screen.
void Conversation::place_layers() {
	Image_window8* win = window();
	if (win == nullptr) {
		return;
	}
	SDL_FRect r;
	win->group_dest_rect(layer_width, layer_height, r, layer_group);
	for (const int layer : {conv_layer, background_layer}) {
		if (layer >= 0) {
			win->set_layer_dest_rect(layer, static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w),
			                         static_cast<int>(r.h), false);
		}
	}
}

// Sends painting into the layer until end_layer_paint puts the previous buffer back. Each
// successful begin needs its end, or the game would go on painting into the layer. The fill with
// the clear colour wipes what was there, so a layer is drawn whole every time.
Conversation::Layer_paint Conversation::begin_layer_paint(int layer) {
	Image_window8* win = window();
	Game_window* gwin = Game_window::get_instance();
	Image_buffer8* buf = win != nullptr ? win->get_layer_buffer(layer) : nullptr;
	if (buf == nullptr || gwin == nullptr) {
		return Layer_paint{};
	}
	Layer_paint p{true, gwin->swap_paint_buffer(buf)};
	buf->clear_clip();
	buf->fill8(clear_colour);
	return p;
}

// The result of begin_layer_paint has to be handed back here. When that call failed, nothing was
// swapped and this one does nothing.
void Conversation::end_layer_paint(int layer, const Layer_paint& paint, bool visible) {
	Image_window8* win = window();
	Game_window* gwin = Game_window::get_instance();
	Image_buffer8* buf = win != nullptr ? win->get_layer_buffer(layer) : nullptr;
	if (!paint.begun || buf == nullptr || gwin == nullptr) {
		return;
	}
	// Drops whatever clip the painting left on the layer's buffer.
	buf->clear_clip();
	gwin->set_paint_buffer(paint.previous);
	win->mark_layer_dirty(layer);
	win->set_layer_visible(layer, visible);
}

// Hidden layers are kept, and the next repaint fills and shows them again.
void Conversation::hide_layers() {
	if (Image_window8* win = window()) {
		for (const int layer : {conv_layer, background_layer}) {
			if (layer >= 0) {
				win->set_layer_visible(layer, false);
				win->mark_layer_dirty(layer);
			}
		}
	}
}

void Conversation::repaint() {
	if (!make_layers()) {
		return;
	}
	// In Serpent Isle the answers take the second face's place.
	if (answers_shown && game_type == SERPENT_ISLE && num_faces == 2) {
		drop_face_slot(1);
	}
	place_layers();
	const int bg = text_background();
	const bool shown = num_faces > 0 || answers_shown;
	// The background comes first: beginning it wipes the layer, and paint_answers later adds the
	// boxes of the answers to it.
	if (background_layer >= 0) {
		const Layer_paint p = begin_layer_paint(background_layer);
		if (bg >= 0) {
			for (const auto& slot : face_slots) {
				if (slot && !slot->text.empty()) {
					paint_text_background(slot->text_rect.x, slot->text_rect.y, slot->text_rect.w, slot->text_rect.h,
					                      bg);
				}
			}
		}
		end_layer_paint(background_layer, p, shown && bg >= 0);
	}
	const Layer_paint p = begin_layer_paint(conv_layer);
	if (num_faces > 0) {
		paint_faces(true);
	}
	if (answers_shown) {
		paint_answers();
	}
	end_layer_paint(conv_layer, p, shown);
}

// A hidden portrait leaves out just the picture; its text is still drawn.
void Conversation::paint_faces(bool with_texts) {
	Shape_library* lib = library();
	for (const auto& slot : face_slots) {
		if (!slot) {
			continue;
		}
		if (slot->face_number >= 0 && !slot->hide_portrait) {
			if (Shape_frame* frame = face_frame(slot->shape)) {
				draw_frame_at(frame, slot->face_rect.x + frame->get_xleft(), slot->face_rect.y + frame->get_yabove());
			}
		}
		if (with_texts && lib != nullptr && !slot->text.empty()) {
			lib->draw_font_text_box(slot->large ? large_text_font : text_font, slot->text.c_str(), slot->text_rect.x,
			                        slot->text_rect.y, slot->text_rect.w, slot->text_rect.h, -1, true, slot->large,
			                        bg_table_skip);
		}
	}
}

void Conversation::reset_bright_palette() {
	Game_window* gwin = Game_window::get_instance();
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	if (pal != nullptr && pal->get_brightness() > bright_limit) {
		pal->select_palette(-1, 100, true);
	}
}

// Makes a face the speaker, adding it if it does not stand yet. A slot of -1 lets the method
// choose, 0 and 1 name a place, and other values are ignored.
void Conversation::show_face(int shape, int frame, int slot) {
	if (slot < -1 || slot > 1) {
		return;
	}
	on_conversation_face(shape, frame, slot);
	reset_bright_palette();
	int found = -1;
	for (int i = 0; i < 2 && found < 0; i++) {
		if (face_slots[i] && face_slots[i]->face_number == shape) {
			found = i;
		}
	}
	// A face that already stands becomes the speaker again, keeping its place, frame and text.
	if (found >= 0) {
		current_slot = found;
	} else {
		// There is room for two, so a third face takes the place of the second.
		if (num_faces == 2) {
			remove_face_slot(1);
		}
		auto face = std::make_unique<Face_slot>();
		face->shape = ShapeID(shape, frame, faces_file);
		face->face_number = shape;
		face->hide_portrait = hide_portrait_flag;
		if (slot == -1) {
			// The first face gets slot 0 and a further one slot 1.
			slot = std::min(num_faces, 1);
		}
		current_slot = slot;
		// Replacing a face leaves the count as it was; only a newly filled slot raises it.
		if (face_slots[slot]) {
			face_slots[slot].reset();
		} else {
			++num_faces;
		}
		face_slots[slot] = std::move(face);
		// The face must be in its slot by now, because the layout reads it and its predecessor
		// from there.
		lay_out_face(slot);
	}
	repaint();
	bars_hidden();
}

// Works out the portrait and text boxes. For a first face of 60 by 80, with the whole area in
// view, the portrait box runs from x 8 to 72 and from y 1 to 85; the text starts at (75, 4),
// reaches x 317 and is four lines high.
void Conversation::lay_out_face(int n) {
	Face_slot& face = *face_slots[n];
	const Face_slot* prev = n > 0 ? face_slots[n - 1].get() : nullptr;
	const Visible vis = visible_area();
	const int spacing = line_spacing();
	int x;
	int y;
	int right;
	int w;
	int h;
	int box;
	bool tall = false;
	if (Shape_frame* frame = face_frame(face.shape)) {
		w = frame->get_width();
		h = frame->get_height();
		face.large = w > large_face_width;
		x = face.large ? (layer_width - w) / 2 : 8;
		right = face.large ? x + w : x + w + 4;
		// A tall portrait is centred from top to bottom, which overrides the placing below a first
		// face.
		if (h > tall_face_height) {
			y = (layer_height - h) / 2;
			box = h;
			tall = true;
		} else {
			box = h + 4;
		}
	} else {
		// Without a frame the layout goes on as if the portrait were 32 by 32.
		face.large = false;
		x = 8;
		right = 44;
		w = h = 32;
		box = 36;
	}
	if (!tall) {
		y = 1;
		if (prev != nullptr) {
			// The second face stands two lines below the first one's portrait or text, whichever
			// reaches lower. Because this uses the height the text really took, a short first text
			// leaves more room.
			y = std::max(prev->face_rect.bottom(), prev->text_rect.y + prev->last_text_height) + 2 * spacing;
			// A face that would run off the bottom is moved up, even if it then covers part of the
			// first.
			if (y + h >= layer_height) {
				y = layer_height - 1 - h;
			}
		}
	}
	Conv_rect& fr = face.face_rect;
	fr.x = std::max(vis.left, x);
	fr.y = std::max(vis.top, y);
	fr.w = std::min(vis.right, right) - fr.x;
	fr.h = std::min(vis.bottom, y + box) - fr.y;
	Conv_rect& tr = face.text_rect;
	tr.x = std::max(std::min(vis.right, right) + 3, vis.left);
	tr.y = std::max(fr.y + 3, vis.top);
	tr.w = std::min(vis.right, 317) - tr.x;
	if (w > large_face_width) {
		// A large portrait leaves no room beside it, so the text gets a fixed box low in the
		// layer, and the side box worked out above is dropped.
		tr = Conv_rect{64, 150, 192, 46};
		face.last_text_height = 46;
	} else {
		tr.h = std::min(vis.bottom, fr.y + 3 + 4 * spacing) - tr.y;
		face.last_text_height = tr.h;
	}
}

// The change is shared before the checks, so it is passed on even when no face stands in that slot
// here.
void Conversation::change_face_frame(int frame, int slot) {
	share_face_change(frame, slot);
	reset_bright_palette();
	if ((slot != 0 && slot != 1) || !face_slots[slot]) {
		return;
	}
	// The face becomes the speaker even if its frame turns out to stay the same.
	current_slot = slot;
	Face_slot& face = *face_slots[slot];
	if (face.shape.get_shapenum() < 0 || frame >= face.shape.count_frames() || frame == face.shape.get_framenum()) {
		return;
	}
	face.shape.set_frame(frame);
	// The new frame can have another size, so both boxes are worked out again.
	lay_out_face(slot);
	repaint();
}

void Conversation::remove_face(int shape) {
	share_face_removal(shape);
	for (int i = 0; i < 2; i++) {
		if (face_slots[i] && face_slots[i]->face_number == shape) {
			remove_face_slot(i);
			return;
		}
	}
}

// The bars return only if the Avatar can move; otherwise they stay hidden.
void Conversation::bars_back() {
	if (avatar_can_move()) {
		if (!Face_stats::is_shown()) {
			Face_stats::show();
		}
		if (!ShortcutBar_gump::is_shown()) {
			ShortcutBar_gump::show();
		}
	}
}

// With neither a face nor answers left, the layers are hidden rather than repainted empty.
void Conversation::remove_face_slot(int slot) {
	if ((slot != 0 && slot != 1) || !face_slots[slot]) {
		return;
	}
	drop_face_slot(slot);
	if (num_faces > 0 || answers_shown) {
		repaint();
	} else {
		hide_layers();
	}
}

// Takes a face out without repainting, so that repaint itself can use it. The slot must be filled.
void Conversation::drop_face_slot(int slot) {
	Face_slot& face = *face_slots[slot];
	// The boxes are marked for redrawing before the face that holds them is freed.
	if (Game_window* gwin = Game_window::get_instance()) {
		if (face.large) {
			gwin->set_all_dirty();
		} else {
			gwin->add_dirty(Game_window::Rect{face.face_rect.x, face.face_rect.y, face.face_rect.w, face.face_rect.h});
			gwin->add_dirty(Game_window::Rect{face.text_rect.x, face.text_rect.y, face.text_rect.w, face.text_rect.h});
		}
	}
	face_slots[slot].reset();
	--num_faces;
	if (slot == current_slot) {
		// When the speaker leaves, the face that remains takes over, and -1 means nobody speaks.
		current_slot = face_slots[1] ? 1 : (face_slots[0] ? 0 : -1);
	}
	if (num_faces == 0) {
		bars_back();
	}
}

void Conversation::close() {
	end_shared_conversation();
	for (auto& slot : face_slots) {
		slot.reset();
		// Called for empty slots too, so the bars return even when no face was left.
		bars_back();
	}
	answers_shown = false;
	num_faces = 0;
	current_slot = -1;
	close_slider();
	hide_layers();
}

// Set at the end of show_npc_text and cleared once answers are painted.
bool Conversation::is_text_pending() const {
	return (face_slots[0] && face_slots[0]->text_pending) || (face_slots[1] && face_slots[1]->text_pending);
}

void Conversation::clear_text_pending() {
	for (auto& slot : face_slots) {
		if (slot) {
			slot->text_pending = false;
		}
	}
}

// One idle turn of at most about 10 ms, cut short by a waiting event.
void conversation_idle_step() {
	if (controller_tick_hook != nullptr) {
		controller_tick_hook();
	}
	for (int i = 0; i < 10; i++) {
		SDL_PumpEvents();
		SDL_Event ev;
		// The event is only looked at and stays queued for whoever waits for the click.
		if (SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0) {
			break;
		}
		SDL_Delay(1);
	}
}

namespace {
// Lets the sprite effects that run end before a text shows, with game time
// held.
void wait_for_sprites() {
	Game_window* gwin = Game_window::get_instance();
	Effect_list* effects = gwin != nullptr ? gwin->get_effects() : nullptr;
	Timer_queue* queue = gwin != nullptr ? gwin->get_tqueue() : nullptr;
	if (effects == nullptr || queue == nullptr || !effects->sprites_running()) {
		return;
	}
	queue->pause(Ticks::now_ms());
	// Lets the sprites run on in the paused queue; the loop below ends only when they have
	// finished.
	effects->set_sprites_run_while_paused(true);
	while (effects->sprites_running()) {
		conversation_idle_step();
		queue->activate(Ticks::now_ms());
		gwin->paint_all();
		gwin->show_if_painted();
	}
	effects->set_sprites_run_while_paused(false);
	queue->resume(Ticks::now_ms());
}
} // namespace

// Draws the text for the current speaker page by page, waiting for the player between pages unless
// no_wait is set. With no speaker the text is still kept in last_text, but nothing is shown or
// shared.
void Conversation::show_npc_text(const std::string& given, bool no_wait) {
	last_text = given;
	if ((current_slot != 0 && current_slot != 1) || !face_slots[current_slot]) {
		return;
	}
	std::string text = given;
	// Mapped before it is shared and measured, because the page cuts below count characters of the
	// mapped text.
	map_text_for_fonts(text);
	share_conversation_text(text);
	if (!no_wait) {
		wait_for_sprites();
	}
	// The wait for sprites ran the game on, so the speaker may have gone meanwhile.
	if ((current_slot != 0 && current_slot != 1) || !face_slots[current_slot]) {
		return;
	}
	Face_slot* face = face_slots[current_slot].get();
	const int face_number = face->face_number;
	const int slot = current_slot;
	const int font = face->large ? large_text_font : text_font;
	face->text.clear();
	paint_window_all();
	Shape_library* lib = library();
	const bool layers = make_layers();
	if (layers) {
		place_layers();
	}
	const int bg = text_background();
	int used = 0;
	while (true) {
		// Emptied so that paint_faces draws the other face's text and leaves this one to the
		// measuring call below.
		face->text.clear();
		if (background_layer >= 0 && window() != nullptr) {
			const Layer_paint p = begin_layer_paint(background_layer);
			if (bg >= 0) {
				// 1 - slot is the other place. The layer was just wiped, so the other face's box
				// has to be painted again as well.
				const Face_slot* other = face_slots[1 - slot].get();
				if (other != nullptr && !other->text.empty()) {
					paint_text_background(other->text_rect.x, other->text_rect.y, other->text_rect.w,
					                      other->text_rect.h, bg);
				}
				paint_text_background(face->text_rect.x, face->text_rect.y, face->text_rect.w, face->text_rect.h, bg);
			}
			end_layer_paint(background_layer, p, bg >= 0);
		}
		Layer_paint conv_paint;
		if (layers) {
			conv_paint = begin_layer_paint(conv_layer);
			paint_faces(true);
		}
		// A result of 0 or more is the height used when everything fitted. A negative one counts
		// the characters that did: -120 means that 120 are shown and the rest needs another page.
		used = lib != nullptr ? lib->draw_font_text_box(font, text.c_str(), face->text_rect.x, face->text_rect.y,
		                                                face->text_rect.w, face->text_rect.h, -1, true, face->large,
		                                                bg_table_skip)
		                      : 0;
		if (layers) {
			if (answers_shown) {
				paint_answers();
			}
			end_layer_paint(conv_layer, conv_paint, true);
		}
		if (used >= 0) {
			break;
		}
		const auto fitted = static_cast<size_t>(-used);
		// If nothing fitted, or the count covers the whole text, another turn would make no
		// progress, so the loop ends. Without waiting there is no second page, and the text is cut
		// to what fitted.
		if (no_wait || fitted == 0 || fitted >= text.size()) {
			if (no_wait) {
				text.resize(std::min(text.size(), fitted));
			}
			used = 0;
			break;
		}
		// The more prompt.
		face->text = text.substr(0, fitted);
		paint_window_all();
		mark_window_dirty();
		int x = 0;
		int y = 0;
		char key = 0;
		bool went_on;
		do {
			key = 0;
			went_on = wait_for_click(x, y, 0, &key, false, this, true);
		} while (face->large && went_on && key != 0 && (key & ~0x20) != 0);
		paint_window_all();
		// The wait may have changed the faces. Slot and face number are compared and the pointer
		// is fetched again, since the old one could refer to a freed face.
		if (current_slot != slot || !face_slots[slot] || face_slots[slot]->face_number != face_number) {
			return;
		}
		face = face_slots[slot].get();
		text = text.substr(fitted);
		share_conversation_text(text);
	}
	// This height decides where a second face and the answers are placed.
	face->last_text_height = used;
	face->text = text;
	face->text_pending = true;
	mark_window_dirty();
}

// ---- Answers ----

void Conversation::add_answer_text(const std::string& text) {
	// Removing the text first keeps the list free of duplicates and moves a repeated answer to the
	// end: name, job, bye with name added again becomes job, bye, name.
	remove_answer_text(text);
	std::string mapped = text;
	map_text_for_fonts(mapped);
	answers.push_back(mapped);
}

// Arrays are taken apart to any depth. Values that are no text are passed over.
void Conversation::add_answer_value(const Uc_value& val) {
	if (val.is_array() && val.count() > 0) {
		for (int i = 0; i < val.count(); i++) {
			add_answer_value(val.element(i));
		}
		return;
	}
	std::string text;
	if (answer_text_of(val, text)) {
		add_answer_text(text);
	}
}

// The stored answers are mapped, so the text is mapped too before comparing. Erasing one is
// enough, as adding keeps them unique.
void Conversation::remove_answer_text(const std::string& text) {
	std::string mapped = text;
	map_text_for_fonts(mapped);
	auto it = std::find(answers.begin(), answers.end(), mapped);
	if (it != answers.end()) {
		answers.erase(it);
	}
}

// Looks one level into an array, where adding goes all the way down: an element that is itself a
// filled array is skipped.
void Conversation::remove_answer_value(const Uc_value& val) {
	std::string text;
	if (val.is_array() && val.count() > 0) {
		for (int i = 0; i < val.count(); i++) {
			if (answer_text_of(val.element(i), text)) {
				remove_answer_text(text);
			}
		}
		return;
	}
	if (val.is_array()) {
		return;
	}
	if (answer_text_of(val, text)) {
		remove_answer_text(text);
	}
}

// The current answers are put aside and a new list starts empty, so one set of questions can be
// nested in another.
void Conversation::push_answers() {
	answer_stack.push(answers);
	answers.clear();
}

// With nothing put aside the current list stays as it is.
void Conversation::pop_answers() {
	if (answer_stack.empty()) {
		return;
	}
	answers = std::move(answer_stack.top());
	answer_stack.pop();
	paint_window_all();
}

void Conversation::show_answers() {
	share_answer_list(answers);
	answers_shown = true;
	highlighted = -1;
	repaint();
}

// The list itself is kept, and show_answers can bring it back; the marks and the highlight are
// lost.
void Conversation::hide_answers() {
	share_conversation_cleared();
	answer_marks.clear();
	answers_shown = false;
	close_slider();
	answer_area.w = 0;
	highlighted = -1;
	repaint();
}

// Replaces the whole list and, unlike show_answers, does not share it.
void Conversation::show_answer_list(const std::vector<std::string>& list) {
	answers.clear();
	for (const std::string& text : list) {
		add_answer_text(text);
	}
	answers_shown = true;
	highlighted = -1;
	repaint();
}

// The text must be in its stored, mapped form to be found.
bool Conversation::mark_answer(const std::string& text, uint8_t colour) {
	if (!answers_shown || answer_index_of(text) < 0) {
		return false;
	}
	// One colour marks one answer at a time: marking job with a colour that stood on name takes it
	// off name.
	for (auto it = answer_marks.begin(); it != answer_marks.end();) {
		it = it->second == colour ? answer_marks.erase(it) : std::next(it);
	}
	answer_marks[text] = colour;
	repaint();
	return true;
}

int Conversation::answer_index_of(const std::string& text) const {
	for (size_t i = 0; i < answers.size(); i++) {
		if (answers[i] == text) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

std::vector<Conv_rect> Conversation::get_answer_boxes() const {
	std::vector<Conv_rect> boxes;
	for (const Conv_rect& r : answer_boxes) {
		// The empty box that paint_answers puts last ends the list.
		if (r.w == 0 && r.h == 0 && r.x == 0 && r.y == 0) {
			break;
		}
		boxes.push_back(r);
	}
	return boxes;
}

// Draws into the current paint buffer, so the conv layer must have been begun. It places the
// portrait, lays out a box for each answer, then draws the texts over them.
void Conversation::paint_answers() {
	Shape_library* lib = library();
	Game_window* gwin = Game_window::get_instance();
	if (lib == nullptr) {
		return;
	}
	const int spacing = lib->font_line_spacing(text_font);
	const int height = lib->font_text_height(text_font);
	const int space = lib->font_text_width(text_font, " ");
	const ShapeID avatar = avatar_face();
	Shape_frame* frame = face_frame(avatar);
	// Without a portrait the answers still lay out beside an empty corner.
	const int fw = frame != nullptr ? frame->get_width() : 0;
	const int fh = frame != nullptr ? frame->get_height() : 0;
	int x;
	int y;
	int right;
	int bottom;
	// In Serpent Isle the portrait stands at the lower left, with its foot at y 198. Elsewhere it
	// goes below and to the right of the last face, or near the bottom when there is none.
	if (game_type == SERPENT_ISLE) {
		if (num_faces == 2) {
			drop_face_slot(1);
		}
		x = 8;
		y = 198 - fh;
		bottom = 198;
		right = std::min(8 + fw, layer_width);
	} else if (face_slots[0]) {
		const Face_slot& f = face_slots[1] ? *face_slots[1] : *face_slots[0];
		y = std::max(f.face_rect.bottom(), f.text_rect.y + f.last_text_height) + spacing;
		const int x0 = f.face_rect.right() + 4;
		x = std::max(x0, 0);
		right = std::min(x0 + fw, layer_width);
		bottom = std::min(y + fh, layer_height);
	} else {
		x = 16;
		y = layer_height - fh - 3 * spacing;
		right = std::min(16 + fw, layer_width);
		bottom = std::min(y + fh, layer_height);
	}
	y = std::max(y, 0);
	// Starts as the portrait's box and grows with each answer's box.
	answer_area = Conv_rect{x, y, right - x, bottom - y};
	if (frame != nullptr) {
		draw_frame_at(frame, x + frame->get_xleft(), y + frame->get_yabove());
	}
	// The boxes.
	const int start = std::max(right + 8, 0);
	const int room = 312 - start;
	int row = 0;
	int used = 0;
	answer_boxes.clear();
	const int bg = text_background();
	std::vector<std::pair<int, int>> at;
	for (const std::string& answer : answers) {
		const std::string shown = std::string(1, answer_bullet) + answer;
		const int w = lib->font_text_width(text_font, shown.c_str());
		// Answers flow like words: with 252 pixels of room and 200 used, one of 60 starts a new
		// row. The first in a row stays even if it is too wide, since a fresh row would not help.
		if (used >= 1 && used + w >= room) {
			row += spacing - 1;
			used = 0;
		}
		const int u = start + used;
		const int top = answer_area.y + 4 + row;
		Conv_rect box{std::max(u, 0), std::max(top, 0), 0, 0};
		box.w = std::min(u + w, layer_width) - box.x;
		box.h = std::min(top + spacing, layer_height) - box.y;
		answer_boxes.push_back(box);
		const int ax = std::min(answer_area.x, box.x);
		const int ay = std::min(answer_area.y, box.y);
		const int ar = std::max(answer_area.right(), box.right());
		const int ab = std::max(answer_area.bottom(), box.bottom());
		answer_area = Conv_rect{ax, ay, ar - ax, ab - ay};
		// The conv layer is the paint target here, so the buffer is swapped to the background for
		// this one box and put straight back.
		if (bg >= 0 && background_layer >= 0 && gwin != nullptr) {
			Image_window8* win = window();
			Image_buffer8* bgbuf = win != nullptr ? win->get_layer_buffer(background_layer) : nullptr;
			if (bgbuf != nullptr) {
				Image_buffer8* previous = gwin->swap_paint_buffer(bgbuf);
				// The width includes the space after the answer, so the boxes in a row join. The
				// height is centred on the letters: 8 high with a spacing of 10 starts one pixel
				// above them.
				paint_text_background(u, top + (height - spacing) / 2, w + space, spacing, bg);
				gwin->set_paint_buffer(previous);
				win->mark_layer_dirty(background_layer);
				win->set_layer_visible(background_layer, true);
			}
		}
		at.emplace_back(box.x, box.y);
		used += w + space;
	}
	// The texts.
	std::shared_ptr<Font> font = lib->font_by_number(text_font);
	Screen_palette* pal = gwin != nullptr ? gwin->get_pal() : nullptr;
	Screen_palette* colours = pal != nullptr ? pal->cached_copy() : nullptr;
	for (size_t i = 0; i < answers.size(); i++) {
		const std::string shown = std::string(1, answer_bullet) + answers[i];
		const auto mark = answer_marks.find(answers[i]);
		const bool lit = static_cast<int>(i) == highlighted;
		// Plain answers keep the font's colours, and so do all of them when the font or the
		// palette is missing.
		if ((!lit && mark == answer_marks.end()) || !font || colours == nullptr) {
			lib->draw_font_text(text_font, shown.c_str(), at[i].first, at[i].second);
			continue;
		}
		const uint8_t k =
		    lit ? static_cast<uint8_t>(std::max(0, colours->closest_colour(63, 63, 63, 224))) : mark->second;
		// Rebuilt for each coloured answer, as the colour can differ between them.
		uint8_t table[256];
		answer_colour_table(colours->get_colours(), k, table);
		font->draw_text(current_paint_buffer(), shown.c_str(), at[i].first, at[i].second, table);
	}
	// The area with its margin, in the layer.
	const int ax = std::max(answer_area.x - 6, 0);
	const int ay = std::max(answer_area.y - 6, 0);
	const int ar = std::min(answer_area.right() + 6, layer_width);
	const int ab = std::min(answer_area.bottom() + 6, layer_height);
	answer_area = Conv_rect{ax, ay, ar - ax, ab - ay};
	// The all-zero box that get_answer_boxes stops at.
	answer_boxes.push_back(Conv_rect{});
	clear_text_pending();
	mark_window_dirty();
}

int Conversation::answer_at_point(int x, int y) {
	Image_window8* win = window();
	if (conv_layer < 0 || win == nullptr) {
		return -1;
	}
	int sx = 0;
	int sy = 0;
	// The boxes are in layer pixels and the layer may be scaled on the screen, so the point goes
	// from game to screen to layer.
	win->game_to_screen(x, y, false, sx, sy);
	int lx = 0;
	int ly = 0;
	if (!win->screen_to_layer(conv_layer, sx, sy, lx, ly)) {
		return -1;
	}
	const std::vector<Conv_rect> boxes = get_answer_boxes();
	for (size_t i = 0; i < boxes.size(); i++) {
		const Conv_rect& b = boxes[i];
		// The right and bottom edges are outside, so two boxes that touch cannot both claim a
		// point. A box has the same index as its answer.
		if (b.x <= lx && lx < b.right() && b.y <= ly && ly < b.bottom()) {
			return static_cast<int>(i);
		}
	}
	return -1;
}

void Conversation::step_highlight(int d) {
	if (!answers_shown || answers.empty()) {
		return;
	}
	const int n = static_cast<int>(answers.size());
	// With nothing highlighted, a step forward starts at the first answer and a step back at the
	// last.
	if (highlighted < 0 || highlighted >= n) {
		highlighted = d <= 0 ? n - 1 : 0;
	} else {
		// Adding n before the last modulo keeps the result from going negative: of 5 answers, a
		// step back from 0 gives (5 - 1) % 5 = 4.
		highlighted = (n + (d + highlighted) % n) % n;
	}
	repaint();
}

void Conversation::step_highlight_row(int d) {
	const std::vector<Conv_rect> boxes = get_answer_boxes();
	if (!answers_shown || answers.empty() || boxes.empty()) {
		return;
	}
	std::vector<int> rows;
	for (const Conv_rect& b : boxes) {
		if (b.w <= 0) {
			break;
		}
		rows.push_back(b.y);
	}
	// The rows are found from the tops of the boxes: 20, 20 and 29 make two rows, 20 and 29.
	std::sort(rows.begin(), rows.end());
	rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
	const int n = static_cast<int>(std::min(answers.size(), boxes.size()));
	// With a single row or no highlight there is no row to move from, so this becomes a plain
	// step.
	if (rows.size() <= 1 || highlighted < 0 || highlighted >= n) {
		step_highlight(d);
		return;
	}
	const int r = static_cast<int>(rows.size());
	const Conv_rect& cur = boxes[static_cast<size_t>(highlighted)];
	const int k = static_cast<int>(std::find(rows.begin(), rows.end(), cur.y) - rows.begin());
	const int target = rows[static_cast<size_t>((r + (d + k) % r) % r)];
	const int centre = cur.x + cur.w / 2;
	int best = -1;
	int best_distance = 0;
	for (int i = 0; i < n; i++) {
		const Conv_rect& b = boxes[static_cast<size_t>(i)];
		if (b.y != target) {
			continue;
		}
		// Picks the answer in the target row whose middle is nearest: from 100, one at 110 wins
		// over one at 60. On a tie the earlier stays.
		const int distance = std::abs(b.x + b.w / 2 - centre);
		if (best < 0 || distance < best_distance) {
			best = i;
			best_distance = distance;
		}
	}
	if (best >= 0) {
		highlighted = best;
	}
	repaint();
}

// The gump handler owns the slider and may have closed it, so the kept pointer is only compared
// with the open gumps and counts as null when it is not among them.
Slider_gump* Conversation::get_slider_gump() const {
	if (slider_gump == nullptr) {
		return nullptr;
	}
	Game_window* gwin = Game_window::get_instance();
	Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps == nullptr) {
		return nullptr;
	}
	for (const auto& node : gumps->get_open_gumps()) {
		if (node.get() == slider_gump) {
			return slider_gump;
		}
	}
	return nullptr;
}

void Conversation::open_slider(int minimum, int maximum, int value) {
	// The values are recorded even when there is no window to show them in.
	slider.open = true;
	slider.minimum = minimum;
	slider.maximum = maximum;
	slider.value = value;
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	if (Slider_gump* shown = get_slider_gump()) {
		// A slider already open gets the new value instead of a second gump.
		shown->get_slider()->set_slider_value(value, true);
	} else if (Gump_handler* gumps = gwin->get_gump_handler()) {
		// A copy of the host's prompt that takes no input.
		auto gump = std::make_unique<Slider_gump>(minimum, maximum, 1, value, false);
		gump->read_only = true;
		gump->set_no_dragging(true);
		// The pointer is taken before the move, which leaves gump empty.
		slider_gump = gump.get();
		gumps->add_gump(std::move(gump));
	}
	gwin->set_all_dirty();
}

void Conversation::close_slider() {
	Game_window* gwin = Game_window::get_instance();
	if (Slider_gump* shown = get_slider_gump()) {
		// gwin needs no check here, since get_slider_gump finds nothing without a window and its
		// handler.
		gwin->get_gump_handler()->close_gump(shown);
	}
	slider_gump = nullptr;
	if (slider.open && gwin != nullptr) {
		gwin->set_all_dirty();
	}
	slider = Conv_slider{};
}
