#ifndef LNTF_GAME_EFFECTS_H
#define LNTF_GAME_EFFECTS_H

#include <string>
#include <vector>

// The special effects and texts shown over the world. This form holds the
// texts: one centred in the view and those shown above objects; painting
// them, and the effects that move, come with the effects themselves.
class Effect_list {
public:
	struct Text {
		std::string text;
		bool centered = false;
	};

	// Every text goes; the window repaints.
	void remove_texts();
	// Removes all texts, then shows this one centred horizontally at
	// mid-height of the view.
	void center_text(const std::string& text);

	const std::vector<Text>& get_texts() const { return texts; }
	// The text shown centred; empty when none is.
	std::string get_center_text() const;

private:
	std::vector<Text> texts;
};

#endif
