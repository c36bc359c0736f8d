#include "usecode/conversation.h"

#include <algorithm>

void Conversation::add_answer(const std::string& answer) {
	if (std::find(answers.begin(), answers.end(), answer) == answers.end()) {
		answers.push_back(answer);
	}
}

void Conversation::remove_answer(const std::string& answer) {
	answers.erase(std::remove(answers.begin(), answers.end(), answer), answers.end());
}

void Conversation::close() {
	faces = 0;
	face_shapes.clear();
	last_text.clear();
	answers_shown = false;
}
