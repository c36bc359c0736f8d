#ifndef LNTF_USECODE_CONVERSATION_H
#define LNTF_USECODE_CONVERSATION_H

#include <string>
#include <vector>

// The conversation of the usecode machine: the faces it shows, the last
// text and the answers the player may pick. It keeps the state only; the
// display that paints it over the game is not built yet.
class Conversation {
public:
	int get_num_faces_on_screen() const { return faces; }
	void show_face(int shape) {
		++faces;
		face_shapes.push_back(shape);
	}
	void show_npc_text(const std::string& text) { last_text = text; }
	const std::string& get_last_text() const { return last_text; }

	void add_answer(const std::string& answer);
	void remove_answer(const std::string& answer);
	// Empties the answer list (no repaint).
	void drop_answers() { answers.clear(); }
	const std::vector<std::string>& get_answers() const { return answers; }
	bool has_answers() const { return !answers.empty(); }
	void show_answers() { answers_shown = true; }
	void hide_answers() { answers_shown = false; }

	// Removes every face, the text and the answers from view.
	void close();

private:
	int faces = 0;
	std::vector<int> face_shapes;
	std::string last_text;
	std::vector<std::string> answers;
	bool answers_shown = false;
};

#endif
