#include "gumps/notebook_gump.h"

#include "gumps/gump.h"

#include <algorithm>

void Notebook_gump::read_autonotes() {
	autonotes_read = true;
}

void Notebook_gump::add_gflag_note(int flag) {
	if (flag < 0 || static_cast<size_t>(flag) >= autonotes.size() || autonotes[static_cast<size_t>(flag)].empty()) {
		return;
	}
	if (std::find(added.begin(), added.end(), flag) == added.end()) {
		added.push_back(flag);
	}
}

std::unique_ptr<Gump> Notebook_gump::open_notebook() {
	++opened;
	return nullptr;
}
