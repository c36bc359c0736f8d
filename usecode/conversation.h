#ifndef LNTF_USECODE_CONVERSATION_H
#define LNTF_USECODE_CONVERSATION_H

#include "gumps/paintable.h"
#include "shapes/shapeid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stack>
#include <string>
#include <vector>

class Uc_value;

// The number slider a guest watches while the host picks a number: the
// values last shown, beside the read-only slider gump that shows them.
struct Conv_slider {
	bool open = false;
	int minimum = 0;
	int maximum = 0;
	int value = 0;
};

// A rectangle of game-area pixels.
struct Conv_rect {
	int x = 0;
	int y = 0;
	int w = 0;
	int h = 0;
	int right() const { return x + w; }
	int bottom() const { return y + h; }
	bool operator==(const Conv_rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// One portrait shown in a conversation, with the text it speaks.
struct Face_slot {
	ShapeID shape;
	int face_number = -1;
	bool text_pending = false;
	bool hide_portrait = false;
	Conv_rect face_rect;
	Conv_rect text_rect;
	bool large = false;
	int last_text_height = 0;
	std::string text;
};

// What the player sees while usecode talks: up to two portraits at the top
// of the game area with their texts, and the answers below them led by the
// Avatar's portrait. It paints into two render layers of 320 x 200 over the
// game area: "conv" with the faces, texts and answers, and "convbg" below it
// with the translucent boxes behind the texts.
class Conversation : public Paintable {
public:
	static constexpr int layer_width = 320;
	static constexpr int layer_height = 200;
	// The character that leads every answer.
	static constexpr char answer_bullet = 127;

	Conversation() = default;
	~Conversation() override;
	Conversation(const Conversation&) = delete;
	Conversation& operator=(const Conversation&) = delete;

	void paint() override { repaint(); }

	// Faces. slot -1 is the next free one; another slot than -1, 0 and 1
	// shows nothing.
	void show_face(int shape, int frame, int slot = -1);
	void remove_face(int shape);
	void remove_face_slot(int slot);
	void change_face_frame(int frame, int slot);
	// Shows the text beside the current face, page by page with a more
	// prompt between them, unless no_wait (the text is then cut where the
	// box is full).
	void show_npc_text(const std::string& text, bool no_wait = false);
	bool is_text_pending() const;
	void clear_text_pending();
	// Ends the conversation on screen: faces gone, answers hidden.
	void close();

	// Answers.
	void add_answer_text(const std::string& text);
	void add_answer_value(const Uc_value& val);
	void remove_answer_text(const std::string& text);
	void remove_answer_value(const Uc_value& val);
	void drop_answers() { answers.clear(); }
	void push_answers();
	void pop_answers();
	bool answer_stack_empty() const { return answer_stack.empty(); }
	void show_answers();
	void hide_answers();
	void show_answer_list(const std::vector<std::string>& list);
	bool mark_answer(const std::string& text, uint8_t colour);
	int answer_index_of(const std::string& text) const;
	int answer_at_point(int x, int y);
	void step_highlight(int d);
	void step_highlight_row(int d);
	void open_slider(int minimum, int maximum, int value);
	void close_slider();

	// The older names the interpreter's tests use.
	void add_answer(const std::string& text) { add_answer_text(text); }
	void remove_answer(const std::string& text) { remove_answer_text(text); }

	void repaint();
	void paint_faces(bool with_texts);

	// What tests and the machine read.
	int get_num_faces_on_screen() const { return num_faces; }
	int get_current_slot() const { return current_slot; }
	void set_current_slot(int slot) { current_slot = slot; }
	const Face_slot* get_face(int slot) const {
		return slot == 0 || slot == 1 ? face_slots[slot].get() : nullptr;
	}
	const std::vector<std::string>& get_answers() const { return answers; }
	bool has_answers() const { return !answers.empty(); }
	bool are_answers_shown() const { return answers_shown; }
	int get_highlighted() const { return highlighted; }
	const Conv_rect& get_answer_area() const { return answer_area; }
	// The boxes of the shown answers, in answer order, without the closing
	// empty box.
	std::vector<Conv_rect> get_answer_boxes() const;
	const std::map<std::string, uint8_t>& get_marks() const { return answer_marks; }
	int get_conv_layer() const { return conv_layer; }
	int get_background_layer() const { return background_layer; }
	// The text given to show_npc_text last, whether it showed or not.
	const std::string& get_last_text() const { return last_text; }
	const Conv_slider& get_slider() const { return slider; }
	// The read-only number prompt shown while the slider is open; null when
	// none is open (also when something else closed it).
	class Slider_gump* get_slider_gump() const;

	// The colour table that paints the highlighted answer (K the near-white
	// colour) or a marked one (K the mark): the yellow text colours of the
	// palette become K, the others stay.
	static void answer_colour_table(const uint8_t* palette6, uint8_t k, uint8_t table[256]);
	// The "conv" layer's own palette from the translucency palette.
	static uint32_t conv_alpha(uint32_t entry);

	// The flag that face_shape_for leaves for the next face shown.
	static bool hide_portrait_flag;

private:
	bool make_layers();
	void place_layers();
	void lay_out_face(int slot);
	void paint_answers();
	// A layer made the paint target, cleared; the target before it.
	struct Layer_paint {
		bool begun = false;
		class Image_buffer8* previous = nullptr;
	};
	Layer_paint begin_layer_paint(int layer);
	void end_layer_paint(int layer, const Layer_paint& paint, bool visible);
	// A slot's face taken away without painting.
	void drop_face_slot(int slot);
	void hide_layers();
	void bars_back();
	void reset_bright_palette();

	std::unique_ptr<Face_slot> face_slots[2];
	int num_faces = 0;
	int current_slot = 0;
	Conv_rect answer_area;
	std::vector<Conv_rect> answer_boxes;
	int conv_layer = -1;
	int background_layer = -1;
	bool answers_shown = false;
	Conv_slider slider;
	// Owned by the gump handler while open.
	class Slider_gump* slider_gump = nullptr;
	std::vector<std::string> answers;
	std::stack<std::vector<std::string>> answer_stack;
	std::map<std::string, uint8_t> answer_marks;
	int highlighted = -1;
	std::string last_text;
};

// One idle step of a loop that waits with the world held (sprites ending,
// speech playing): the controller's pass, then up to 10 ms, cut short by an
// event waiting in the queue.
void conversation_idle_step();

#endif
