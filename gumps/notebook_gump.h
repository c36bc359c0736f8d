#ifndef LNTF_GUMPS_NOTEBOOK_GUMP_H
#define LNTF_GUMPS_NOTEBOOK_GUMP_H

#include <memory>
#include <string>
#include <vector>

class Gump;

// The notebook's automatic notes, one text per global flag. The notebook
// itself is not built yet: the notes come from nowhere, and an added note
// is only remembered.
class Notebook_gump {
public:
	// Loads the automatic notes once.
	static void read_autonotes();
	// Adds the note of the flag, when it has a text and is not there yet.
	static void add_gflag_note(int flag);
	static const std::vector<int>& get_added_notes() { return added; }
	// The open notebook's gump; none while the notebook is closed.
	static Gump* get_instance() { return nullptr; }
	// A new notebook gump for the gump handler to add. The notebook's pages
	// are still to come: none is made, and the asking is counted.
	static std::unique_ptr<Gump> open_notebook();
	static int get_opened() { return opened; }
	// A text editor of the open notebook takes the keys. No notebook opens
	// yet, so only a test sets it.
	static bool is_editing() { return editing; }
	static void set_editing(bool on) { editing = on; }

private:
	static inline bool autonotes_read = false;
	static inline std::vector<std::string> autonotes;
	static inline std::vector<int> added;
	static inline int opened = 0;
	static inline bool editing = false;
};

#endif
