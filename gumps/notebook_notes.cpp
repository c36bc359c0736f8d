// The notebook's notes: the note records, the notebook file, the automatic
// notes of global flags and the operations Friend Mode calls.
#include "actors/actor.h"
#include "app/pointer_cursor.h"
#include "conf/config_store.h"
#include "files/archive_registry.h"
#include "files/data_source.h"
#include "files/exceptions.h"
#include "files/path_aliases.h"
#include "files/text_msg_file.h"
#include "files/utils.h"
#include "friend/friend_play.h"
#include "friend/notebook_share.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/notebook_gump.h"
#include "shapes/shape_library.h"
#include "world/game_clock.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>

namespace {
constexpr const char* notebook_file = "<GAMEDAT>/notebook.xml";
// Receives the raw bytes of a notebook file that parse_notebook_xml did not find whole.
constexpr const char* damaged_copy = "<GAMEDAT>/notebook.xml.bad";
constexpr int notebook_notes_refused_pointer = 1;

// The configuration decides whenever there is a config store, and the game window's own setting
// counts only without one. Just the exact value "yes" allows autonotes; an absent key reads as
// "no".
bool autonotes_allowed() {
	std::string value = "no";
	if (config != nullptr) {
		config->get_string("config/gameplay/allow_autonotes", value, "no");
		return value == "yes";
	}
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_allow_autonotes();
}

void flash_refusal() {
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		pointer->flash_shape(notebook_notes_refused_pointer);
	}
}

// Without a shape library every text measures 0, so set_wrapped_text finds nothing too wide and
// puts all words on one line.
int notebook_notes_text_width(const std::string& text) {
	const Shape_library* lib = Shape_library::get_instance();
	return lib != nullptr ? lib->font_text_width(Notebook_gump::text_font, text.c_str()) : 0;
}

// The width a word is tested with: a trailing punctuation mark of a longer
// word may hang over the edge.
int test_width(const std::string& word) {
	// A lone punctuation mark is measured as it is, since dropping it would leave nothing to
	// measure. For "end." the width of "end" is returned.
	if (word.size() >= 2 && std::ispunct(static_cast<unsigned char>(word.back()))) {
		return notebook_notes_text_width(word.substr(0, word.size() - 1));
	}
	return notebook_notes_text_width(word);
}

// "%d"-like: white space, a sign, digits. False (out untouched) when no
// number is there or it does not fit 32 bits.
bool parse_int(const char*& p, int32_t& out) {
	const char* q = p;
	while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r' || *q == '\v' || *q == '\f') {
		++q;
	}
	bool negative = false;
	if (*q == '+' || *q == '-') {
		negative = *q == '-';
		++q;
	}
	if (!std::isdigit(static_cast<unsigned char>(*q))) {
		return false;
	}
	int64_t value = 0;
	// The limit is 2147483648, one more than the largest int32_t, so that the digits of
	// -2147483648 can be gathered before the sign is applied. Checking it after each digit also
	// keeps value far from overflowing 64 bits.
	constexpr int64_t limit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
	while (std::isdigit(static_cast<unsigned char>(*q))) {
		value = value * 10 + (*q - '0');
		if (value > limit) {
			return false;
		}
		++q;
	}
	if (negative) {
		value = -value;
	}
	// This turns away a positive 2147483648, which the limit in the loop lets through.
	if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
		return false;
	}
	out = static_cast<int32_t>(value);
	p = q;
	return true;
}

// The fields in order, separated by ":" as a scanf format would read them;
// the first that does not parse ends the reading.
void parse_fields(const std::string& value, std::initializer_list<int32_t*> fields) {
	const char* p = value.c_str();
	bool first = true;
	for (int32_t* field : fields) {
		if (!first) {
			// No white space may stand before the colon, though parse_int skips it after one. "
			// 3:14:5 " gives 3, 14 and 5, while "3 :14" sets the first field and leaves the others
			// at their former values.
			if (*p != ':') {
				return;
			}
			++p;
		}
		first = false;
		if (!parse_int(p, *field)) {
			return;
		}
	}
}

// Whether the text ends with the closing element, as a whole notebook file
// does.
bool ends_whole(std::string_view text) {
	// White space at the end is passed over first, because notebook_xml_text itself writes a line
	// break after the closing element.
	size_t end = text.size();
	while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
		--end;
	}
	constexpr std::string_view closing = "</notebook>";
	return end >= closing.size() && text.substr(end - closing.size(), closing.size()) == closing;
}

// Puts the present game time and the main actor's tile on a note. Whatever is not there, be it
// window, clock or actor, leaves its fields as they were.
void stamp(Notebook_note& note) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	if (const Game_clock* clock = gwin->get_clock()) {
		note.day = clock->get_day();
		note.hour = clock->get_hour();
		note.minute = clock->get_minute();
	}
	if (const Actor* avatar = gwin->get_main_actor()) {
		const Tile_pos t = avatar->get_tile_pos();
		note.x = t.x;
		note.y = t.y;
	}
}

// Reads the text messages of the source into the autonote texts; the old
// ones are replaced only when the source held a message file.
void take_autonotes(IDataSource& source, std::map<int, std::string>& texts) {
	const Text_msg_file file = Text_msg_file::read(source);
	std::map<int, std::string> fresh;
	for (const Text_msg_line& line : file.lines().entries()) {
		// Indexes become int keys because flags are looked up as int, so larger ones are dropped.
		// Empty texts are dropped too; autonote_text returns an empty string for a flag without a
		// text.
		if (line.index <= static_cast<uint32_t>(std::numeric_limits<int>::max()) && !line.text.empty()) {
			fresh[static_cast<int>(line.index)] = std::string(line.text);
		}
	}
	// The map is built aside and moved in last, so an exception while reading leaves the former
	// texts in place.
	texts = std::move(fresh);
}
} // namespace

// Tells a bare key such as "MET_KING_2" from a real sentence: after trimming, just capitals,
// digits and underscores may remain. Empty or blank text is not a key. A one-word note in
// capitals, such as "HELP", does count as one, so callers must combine this test with knowing that
// the note belongs to a flag.
bool is_bare_key_text(std::string_view text) {
	const auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
	size_t b = 0;
	size_t e = text.size();
	while (b < e && trimmed(text[b])) {
		++b;
	}
	while (e > b && trimmed(text[e - 1])) {
		--e;
	}
	if (b == e) {
		return false;
	}
	for (size_t i = b; i < e; ++i) {
		const char c = text[i];
		if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
			return false;
		}
	}
	return true;
}

// Breaks t into words at white space and fills lines up to the wrap width, so line breaks and runs
// of blanks in t are lost. The note's text is cleared first, hence t must not refer to that same
// string.
void Notebook_note::set_wrapped_text(const std::string& t) {
	text.clear();
	std::vector<std::string> words;
	{
		std::string word;
		for (const char c : t) {
			if (std::isspace(static_cast<unsigned char>(c))) {
				if (!word.empty()) {
					words.push_back(std::move(word));
					word.clear();
				}
			} else {
				word += c;
			}
		}
		if (!word.empty()) {
			words.push_back(std::move(word));
		}
	}
	const int blank = notebook_notes_text_width(" ");
	std::string line;
	int line_width = 0;
	for (const std::string& word : words) {
		const int whole = notebook_notes_text_width(word);
		// A word up to one pixel wider than the wrap width still gets a line of its own; wider
		// ones are cut into pieces further down.
		if (whole < Notebook_gump::wrap_width + 2) {
			// The test leaves out a trailing mark but line_width later grows by the full width.
			// With a wrap width of 100, a line of 60, a blank of 4 and a word of 38 that is 36
			// without its full stop, 60 + 4 + 36 = 100 fits, and the line becomes 102 wide.
			if (!line.empty() && line_width + blank + test_width(word) > Notebook_gump::wrap_width) {
				text += line;
				text += '\n';
				line = word;
				line_width = whole;
			} else {
				if (!line.empty()) {
					line += ' ';
					line_width += blank;
				}
				line += word;
				line_width += whole;
			}
			continue;
		}
		// The finished line is written out but not cleared. The last piece of the long word
		// replaces it below, as a word has at least one character.
		if (!line.empty()) {
			text += line;
			text += '\n';
		}
		size_t at = 0;
		while (at < word.size()) {
			// Starting at one character makes each piece take something, so the loop ends even
			// when a single glyph is wider than a line.
			size_t n = 1;
			while (at + n < word.size() &&
			       notebook_notes_text_width(word.substr(at, n + 1)) <= Notebook_gump::wrap_width) {
				++n;
			}
			const std::string piece = word.substr(at, n);
			at += n;
			if (at < word.size()) {
				text += piece;
				text += '\n';
			} else {
				// The last piece stays open as the current line, and the next word may follow it
				// there.
				line = piece;
				line_width = notebook_notes_text_width(piece);
			}
		}
	}
	if (!line.empty()) {
		text += line;
	}
}

// Builds the whole file as text. A notebook that is not loaded gives an empty notebook element,
// which is why write_notebook_xml checks for that case before it calls this.
std::string notebook_xml_text() {
	std::string out = "<notebook>\n";
	if (Notebook_gump::is_loaded()) {
		for (const auto& note : Notebook_gump::notes()) {
			// A new page with nothing typed on it is not worth a record. One with typed text is
			// written even while it is still being edited, since text and not saved_text is looked
			// at.
			if (note->text.empty() && note->is_new) {
				continue;
			}
			out += "<note>\n";
			out += "<time> " + std::to_string(note->day) + ":" + std::to_string(note->hour) + ":" +
			       std::to_string(note->minute) + " </time>\n";
			out += "<place> " + std::to_string(note->x) + ":" + std::to_string(note->y) + " </place>\n";
			// A negative flag means the note belongs to no global flag. Its element is left out,
			// and on reading the field then keeps its default.
			if (note->gflag >= 0) {
				out += "<gflag> " + std::to_string(note->gflag) + " </gflag>\n";
			}
			out += "<text>\n";
			// The line breaks put around the text do no harm on reading, where set_wrapped_text
			// discards them and wraps the words anew.
			out += xml_escape(note->text);
			out += "\n</text>\n";
			out += "</note>\n";
		}
	}
	out += "</notebook>\n";
	return out;
}

void write_notebook_xml() {
	// A notebook file that was never read holds the only copy of its notes:
	// it is left as it is rather than replaced by an empty notebook.
	if (!Notebook_gump::is_loaded() && file_exists(notebook_file)) {
		return;
	}
	// The text is complete before the file is opened, so a failure while building it cannot cost
	// the old contents.
	const std::string text = notebook_xml_text();
	std::unique_ptr<std::ostream> out;
	open_ostream(out, notebook_file, true);
	out->write(text.data(), static_cast<std::streamsize>(text.size()));
	// Flushing before the test brings out write errors that would otherwise stay hidden in the
	// buffer.
	out->flush();
	if (!out->good()) {
		throw file_write_exception(notebook_file);
	}
}

// Appends the notes found to the caller's list and returns whether the file was whole. False does
// not mean that nothing was added: read_notebook_xml keeps the notes of a damaged file. The pairs
// are a flat list in which "note" opens a record and the "note/..." keys after it fill that
// record.
bool parse_notebook_xml(std::string_view text, std::vector<std::unique_ptr<Notebook_note>>& notes) {
	Config_store store("notebook");
	const bool parsed = store.parse_text(text);
	bool whole = parsed && store.get_root().name == "notebook" && ends_whole(text);
	std::vector<std::pair<std::string, std::string>> pairs;
	if (parsed) {
		store.get_subkey_values("notebook", pairs);
	}
	std::vector<std::unique_ptr<Notebook_note>> read;
	Notebook_note* current = nullptr;
	for (const auto& [key, value] : pairs) {
		if (key == "note") {
			read.push_back(std::make_unique<Notebook_note>());
			// The pointer stays valid while the vector grows, because the vector moves the owning
			// pointers and not the notes themselves.
			current = read.back().get();
		} else if (current == nullptr) {
			continue;
		} else if (key == "note/time") {
			parse_fields(value, {&current->day, &current->hour, &current->minute});
		} else if (key == "note/place") {
			parse_fields(value, {&current->x, &current->y});
		} else if (key == "note/gflag") {
			parse_fields(value, {&current->gflag});
		} else if (key == "note/text") {
			current->set_wrapped_text(value);
		}
	}
	for (auto& note : read) {
		// Dropping a flag note that holds just a key leaves its flag free. Otherwise
		// add_gflag_note would find the flag taken and could not write the real text when the flag
		// is set again.
		if (note->gflag >= 0 && is_bare_key_text(note->text)) {
			continue;
		}
		// Equal texts mark the note as unchanged for end_edit.
		note->saved_text = note->text;
		notes.push_back(std::move(note));
	}
	return whole;
}

void read_notebook_xml() {
	if (!file_exists(notebook_file)) {
		return;
	}
	std::string text;
	try {
		std::unique_ptr<std::istream> in;
		open_istream(in, notebook_file, true);
		// The bytes are kept in memory because they are used twice, for parsing and, if the file
		// is damaged, for the copy put aside.
		text.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
		if (in->bad()) {
			throw file_read_exception(notebook_file);
		}
	} catch (const file_exception& err) {
		std::cerr << "The notebook '" << Path_aliases::expand_path(notebook_file)
		          << "' could not be read: " << err.what() << std::endl;
		return;
	}
	// A file of white space alone counts as an empty notebook, without a damage report.
	if (text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) {
		return;
	}
	auto& notes = Notebook_gump::notes();
	// The list may already hold notes, so the report counts just those added by this read.
	const size_t before = notes.size();
	if (parse_notebook_xml(text, notes)) {
		return;
	}
	// A damaged file: what could be read is kept, and the file itself is put
	// aside before the next save writes over it.
	std::cerr << "The notebook '" << Path_aliases::expand_path(notebook_file) << "' is damaged; "
	          << notes.size() - before << " note(s) could be read";
	try {
		std::unique_ptr<std::ostream> out;
		open_ostream(out, damaged_copy, false);
		out->write(text.data(), static_cast<std::streamsize>(text.size()));
		out->flush();
		if (!out->good()) {
			throw file_write_exception(damaged_copy);
		}
		std::cerr << " and the file is kept as '" << Path_aliases::expand_path(damaged_copy) << "'." << std::endl;
	} catch (const file_exception& err) {
		std::cerr << "; it could not be kept: " << err.what() << std::endl;
	}
}

// Looks at saved_text and not text, so a page being typed on still counts as the blank until
// end_edit takes over its text.
bool Notebook_gump::has_trailing_blank() {
	return !note_list.empty() && note_list.back()->is_new && note_list.back()->saved_text.empty();
}

// The blank page stands last, so the indexes below this count name the real notes, which are the
// ones export_notes hands out.
int Notebook_gump::real_note_count() {
	return static_cast<int>(note_list.size()) - (has_trailing_blank() ? 1 : 0);
}

void Notebook_gump::ensure_loaded() {
	if (!notebook_loaded) {
		load_notebook();
	}
}

void Notebook_gump::load_notebook() {
	// Set before the read, so that ensure_loaded called in the meantime does not start a second
	// one.
	notebook_loaded = true;
	read_notebook_xml();
}

// Returns to the state before loading, and the next ensure_loaded reads the file again. One page
// start is kept for page zero. The autonote texts are not touched.
void Notebook_gump::clear_notes() {
	note_list.clear();
	page_starts.assign(1, {0, 0});
	page_pieces.clear();
	note_locks.clear();
	notebook_loaded = false;
	edited_note = -1;
}

// Stores the text as given, without wrapping, unlike add_auto_note. With an empty text the result
// is the trailing blank page that has_trailing_blank recognises.
void Notebook_gump::add_new_note(const std::string& text, int gflag) {
	auto note = std::make_unique<Notebook_note>();
	stamp(*note);
	note->text = text;
	note->saved_text = text;
	note->gflag = gflag;
	note->is_new = true;
	note_list.push_back(std::move(note));
}

void Notebook_gump::add_auto_note(const std::string& text, int gflag) {
	auto note = std::make_unique<Notebook_note>();
	stamp(*note);
	note->set_wrapped_text(text);
	note->saved_text = note->text;
	note->gflag = gflag;
	note->is_new = true;
	note_list.push_back(std::move(note));
}

void Notebook_gump::add_gflag_note(int flag, const std::string& text) {
	if (is_bare_key_text(text)) {
		return;
	}
	// The notes from the file must be there before the search, or a flag already noted in an
	// earlier session would get a second note.
	ensure_loaded();
	for (const auto& note : note_list) {
		if (note->gflag == flag) {
			return;
		}
	}
	if (!autonotes_allowed()) {
		return;
	}
	add_auto_note(text, flag);
}

// The reference points into the map or to a static empty string. It must not be kept across a
// reload, which replaces the map.
const std::string& Notebook_gump::autonote_text(int flag) {
	static const std::string none;
	const auto found = autonote_texts.find(flag);
	return found == autonote_texts.end() ? none : found->second;
}

void Notebook_gump::global_flag_set(int flag) {
	// While autonotes are not allowed, read_autonotes leaves autonotes_loaded unset, so each flag
	// tries again and a later change of the setting takes effect.
	if (!autonotes_loaded) {
		read_autonotes();
	}
	const std::string& text = autonote_text(flag);
	if (!text.empty()) {
		add_gflag_note(flag, std::string(text));
	}
}

// The patch folder's autonotes, which come before any other; false when
// there are none.
bool Notebook_gump::read_patch_autonotes() {
	if (!Path_aliases::is_defined("<PATCH>") || !file_exists("<PATCH>/autonotes.txt")) {
		return false;
	}
	std::cout << "Loading patch autonotes" << std::endl;
	IFileDataSource source(File_spec("<PATCH>/autonotes.txt"), true);
	if (source.good()) {
		take_autonotes(source, autonote_texts);
	}
	// The presence of the patch file decides: even when it cannot be opened, the callers look no
	// further.
	return true;
}

void Notebook_gump::read_autonotes_from_file(const std::string& name) {
	if (!autonotes_allowed()) {
		return;
	}
	autonotes_loaded = true;
	if (read_patch_autonotes()) {
		return;
	}
	std::cout << "Loading autonotes from file " << name << std::endl;
	// A directory of that name is treated like an absent file. setup_autonotes catches this
	// exception and turns to the default texts.
	if (!file_exists(name) || open_directory(name.c_str())) {
		throw file_open_exception(name);
	}
	IFileDataSource source(File_spec(name), true);
	if (source.good()) {
		take_autonotes(source, autonote_texts);
	}
}

void Notebook_gump::read_autonotes() {
	if (!autonotes_allowed()) {
		return;
	}
	autonotes_loaded = true;
	if (read_patch_autonotes()) {
		return;
	}
	if (current_game == nullptr) {
		return;
	}
	const Game_resource& resource = current_game->get_resource("config/autonotes");
	size_t size = 0;
	// A negative resource number is raised to entry 0, as the cast would otherwise make a huge
	// index of it.
	const auto bytes = Archive_entry::read(
	    Archive_entry{File_spec(resource.str), static_cast<uint32_t>(std::max(0, resource.num))}, size);
	if (bytes == nullptr || size == 0) {
		return;
	}
	std::cout << "Loading default autonotes" << std::endl;
	IBufferDataView source(bytes.get(), size);
	take_autonotes(source, autonote_texts);
}

void Notebook_gump::setup_autonotes(const std::string& configured) {
	if (configured == "(default)") {
		read_autonotes();
		return;
	}
	// Just the failure to open leads to the defaults; other exceptions go on to the caller.
	// read_autonotes does not test autonotes_loaded, so it still reads although the failed attempt
	// has set it.
	try {
		read_autonotes_from_file(configured);
	} catch (const file_open_exception&) {
		std::cerr << "Autonotes file '" << configured << "' not found, falling back to default autonotes." << std::endl;
		read_autonotes();
	}
}

// True means that the note at index is now the one being edited. When another note is being
// edited, the call merely ends that edit and returns false, so the caller has to ask again to open
// the new one.
bool Notebook_gump::begin_edit(int index) {
	if (index == edited_note) {
		return true;
	}
	if (edited_note >= 0) {
		end_edit(true);
		return false;
	}
	if (index < 0 || static_cast<size_t>(index) >= note_list.size()) {
		return false;
	}
	if (friend_session_connected()) {
		// The blank page is unknown to the other players and needs no mark. A real note must be
		// free of a lock and then be granted by mark_note_entry.
		const bool blank = has_trailing_blank() && static_cast<size_t>(index) + 1 == note_list.size();
		if (note_locks.count(index) != 0 || (!blank && !mark_note_entry(index))) {
			flash_refusal();
			return false;
		}
	}
	edited_note = index;
	return true;
}

void Notebook_gump::end_edit(bool relayout) {
	const int index = edited_note;
	// Cleared at once, so that every way out of here leaves no note being edited.
	edited_note = -1;
	if (index < 0 || static_cast<size_t>(index) >= note_list.size()) {
		return;
	}
	// Must be worked out before saved_text is updated below, because has_trailing_blank depends on
	// saved_text being empty.
	const bool blank = has_trailing_blank() && static_cast<size_t>(index) + 1 == note_list.size();
	Notebook_note& note = *note_list[static_cast<size_t>(index)];
	const bool changed = note.text != note.saved_text;
	note.saved_text = note.text;
	if (!friend_session_connected()) {
		return;
	}
	// Index -1 stands for a new note, as in add_note_at. The request is made even for an unchanged
	// text, with changed saying so.
	const bool sent = request_journal_change(blank ? -1 : index, changed, note.day, note.hour, note.minute, note.x,
	                                         note.y, note.text);
	// Once sent, the local page is removed, so that it does not stand beside the shared note. If
	// sending fails it stays with its text.
	if (blank && sent) {
		note_list.erase(note_list.begin() + index);
		if (relayout) {
			relayout_at(-1, 0);
		} else {
			page_starts.assign(1, {0, 0});
		}
	}
}

std::vector<Journal_note> Notebook_gump::export_notes() {
	ensure_loaded();
	std::vector<Journal_note> out;
	const int count = real_note_count();
	for (int i = 0; i < count; ++i) {
		const Notebook_note& note = *note_list[static_cast<size_t>(i)];
		// Gives saved_text, so half-typed changes are not handed out.
		out.push_back(Journal_note{note.day, note.hour, note.minute, note.x, note.y, note.gflag, note.saved_text});
	}
	return out;
}

namespace {
// A note as a shared record gives it; a note added by hand carries no flag.
std::unique_ptr<Notebook_note> note_from_record(const Journal_note& record, bool with_flag) {
	auto note = std::make_unique<Notebook_note>();
	note->day = record.day;
	note->hour = record.hour;
	note->minute = record.minute;
	note->x = record.x;
	note->y = record.y;
	if (with_flag) {
		note->gflag = record.gflag;
	}
	// Taken over as it stands, without wrapping, and equal in both fields so that it counts as
	// unchanged.
	note->text = record.text;
	note->saved_text = record.text;
	return note;
}
} // namespace

// Exchanges all real notes for the shared list but carries over what belongs to this player: the
// blank page, the text being typed and the cursor. Notes are matched by index alone.
void Notebook_gump::replace_all_notes(const std::vector<Journal_note>& list) {
	notebook_loaded = true;
	std::unique_ptr<Notebook_note> blank;
	// Worked out while the blank is still in the list; afterwards its index would no longer match
	// the size.
	const bool blank_edited = has_trailing_blank() && edited_note == static_cast<int>(note_list.size()) - 1;
	bool blank_was_cursor = false;
	int remembered_note = -1;
	int remembered_offset = 0;
	if (instance != nullptr) {
		if (static_cast<size_t>(instance->cursor_page) < page_starts.size()) {
			remembered_note = instance->cursor_note;
			remembered_offset = instance->cursor;
		}
	}
	if (has_trailing_blank()) {
		blank_was_cursor = remembered_note == static_cast<int>(note_list.size()) - 1;
		blank = std::move(note_list.back());
		note_list.pop_back();
	}
	bool keep_text = false;
	std::string kept;
	if (!blank_edited && edited_note >= 0 && static_cast<size_t>(edited_note) < note_list.size()) {
		keep_text = true;
		kept = note_list[static_cast<size_t>(edited_note)]->text;
	}
	note_list.clear();
	for (const Journal_note& record : list) {
		note_list.push_back(note_from_record(record, true));
	}
	if (keep_text) {
		if (static_cast<size_t>(edited_note) < note_list.size()) {
			// Just text gets the typed words back. saved_text keeps the shared version, against
			// which end_edit will compare.
			note_list[static_cast<size_t>(edited_note)]->text = kept;
		} else {
			edited_note = -1;
		}
	}
	if (blank) {
		note_list.push_back(std::move(blank));
		// The blank goes back to the end, where its index may differ: after 3 old and 5 new notes
		// it moves from 3 to 5, and the edit and the cursor must follow it.
		const int at = static_cast<int>(note_list.size()) - 1;
		if (blank_edited) {
			edited_note = at;
		}
		if (blank_was_cursor) {
			remembered_note = at;
		}
	} else if (blank_edited) {
		edited_note = -1;
	}
	// A cursor beyond a shorter list goes to the start of the last note.
	if (remembered_note >= static_cast<int>(note_list.size())) {
		remembered_note = note_list.empty() ? -1 : static_cast<int>(note_list.size()) - 1;
		remembered_offset = 0;
	}
	relayout_at(remembered_note, remembered_offset);
}

// A negative index adds a note, any other replaces the text of an existing one while its time,
// place and flag stay. False means that the index is out of range, names the blank page or names
// the note being edited here.
bool Notebook_gump::add_note_at(int index, const Journal_note& record) {
	ensure_loaded();
	if (index < 0) {
		auto note = note_from_record(record, false);
		// New notes go in before the blank page. With 4 real notes and a blank at 4, the new note
		// takes 4, the blank moves to 5, and an edit or cursor on the blank is moved along.
		const int place = real_note_count();
		note_list.insert(note_list.begin() + place, std::move(note));
		if (edited_note >= place) {
			++edited_note;
		}
		if (instance != nullptr && instance->cursor_note >= place) {
			++instance->cursor_note;
		}
	} else {
		if (index >= real_note_count() || index == edited_note) {
			return false;
		}
		Notebook_note& note = *note_list[static_cast<size_t>(index)];
		note.text = record.text;
		note.saved_text = record.text;
	}
	relayout_at(-1, 0);
	return true;
}

// The keys of the map are note indexes, which begin_edit consults before it opens a note. If the
// note being edited here turns out to be locked, the local changes are given up for saved_text and
// the pointer flashes.
void Notebook_gump::apply_shared_note_map(const std::map<int, std::string>& map) {
	note_locks = map;
	if (edited_note >= 0 && note_locks.count(edited_note) != 0) {
		if (static_cast<size_t>(edited_note) < note_list.size()) {
			Notebook_note& note = *note_list[static_cast<size_t>(edited_note)];
			note.text = note.saved_text;
		}
		edited_note = -1;
		flash_refusal();
	}
	relayout_at(-1, 0);
}
