/*
 * Edits the audio settings in a dialog whose rows depend on one another: audio off hides the rest,
 * music off hides the music rows, digital music hides the driver. The constructor looks for the
 * sound effect packs, loads the present choices and then builds the rows, in that order, since
 * each step uses the one before. The toggle handlers here change only the choice and rebuild the
 * rows that hang on it; apply() passes the choices to the running audio system and the
 * configuration. Because that can interrupt the music, the track is noted first and started again
 * where needed.
 */
#include "gumps/audiooptions_gump.h"

#include "audio/audio.h"
#include "audio/midi_drivers/midi_driver.h"
#include "audio/music_player.h"
#include "conf/config_store.h"
#include "files/path_aliases.h"
#include "files/utils.h"
#include "game/background_noise.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/advancedoptions_gump.h"
#include "gumps/callback_buttons.h"
#include "gumps/gump_handler.h"
#include "gumps/mixer_gump.h"
#include "gumps/text_button.h"
#include "gumps/yesno_gump.h"

#include <memory>

namespace {
using Button = CallbackButtonBase<AudioOptions_gump, Text_button>;
using Toggle = CallbackToggleTextButton<AudioOptions_gump>;
using Switch = CallbackEnabledButton<AudioOptions_gump>;

constexpr int value_width = 59;
constexpr int driver_width = 74;
constexpr int pack_width = 92;
constexpr int speech_width = 108;

constexpr int text_mixer = 512;
constexpr int text_advanced = 513;
constexpr int text_advanced_title = 514;
constexpr int text_advanced_settings = 515;
constexpr int text_mono = 516;
constexpr int text_stereo = 517;
constexpr int text_sfx_on = 518;
constexpr int text_speech_off = 519;
constexpr int text_speech_on = 520;
constexpr int text_speech_subs = 521;
// First of four texts in a row, 522 to 525, one for each looping mode.
constexpr int text_loop_never = 522;
constexpr int text_sqsfx = 526;
constexpr int text_jmsfx = 527;
constexpr int text_custom = 528;
constexpr int text_mod_before = 529;
constexpr int text_mod_after = 530;
constexpr int text_mod_question = 531;
// The label of row n is text 532 + n - 1, so row 7 has 538. That holds for rows 1 to 7 only: rows
// 8 and 9 have no label, and rows 10 to 12 use 539 to 541, which are given directly.
constexpr int text_first_label = 532;
constexpr int text_disabled = 410;
constexpr int text_enabled = 411;
constexpr int text_default = 412;

// Indexed by midi_looping, so the order must match the texts of the looping toggle.
const char* const looping_names[] = {"never", "limited", "auto", "endless"};
const char* const track_archive = "<STATIC>/mt32mus.dat";
const char* const menu_archive = "<DATA>/orvan.flx";
constexpr int menu_track = 4;

const char* yes_no(bool on) {
	return on ? "yes" : "no";
}

Audio* open_audio() {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr && audio->is_open() ? audio : nullptr;
}

bool in_start_menu() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->is_in_start_menu();
}

// The driver table's index of the name, ignoring case; the count when none.
int driver_index(const std::string& name) {
	// The count, returned for an unknown name, is also the position of the "default" entry that
	// build_driver_row() adds after the drivers. With five drivers, "default" is choice 5.
	const int n = MidiDriver::driver_count();
	for (int i = 0; i < n; ++i) {
		if (compare_nocase(MidiDriver::driver_name_at(i).c_str(), name.c_str()) == 0) {
			return i;
		}
	}
	return n;
}

// An interrupted track is played again where it would not come back by
// itself: the start menu's tune in the menu, else the track.
void replay_track(int track, bool repeat) {
	// Used without a null test: callers come here only after playing_player() gave them a player,
	// which takes an open audio system.
	Audio* audio = Audio::get_ptr();
	if (in_start_menu()) {
		audio->play_music_track(menu_track, true, Music_player::mode_either, menu_archive);
	} else {
		audio->play_music_track(track, repeat, Music_player::mode_either, track_archive);
	}
}

// Gives null unless audio is open and both audio and music are switched on, so callers need no
// further test before they restart a track.
Music_player* playing_player() {
	Audio* audio = open_audio();
	if (audio == nullptr || !audio->is_music_enabled() || !audio->is_audio_enabled()) {
		return nullptr;
	}
	return audio->music_player();
}
} // namespace

// Keeps what follows the last slash: "data/sfx/a.flx" becomes "a.flx". A name without a slash
// stays as it is, and one that ends in a slash becomes empty.
void strip_directory(std::string& path) {
	const size_t slash = path.rfind('/');
	if (slash != std::string::npos) {
		path.erase(0, slash + 1);
	}
}

AudioOptions_gump::AudioOptions_gump() {
	set_procedural_background(Rect{0, 0, 100, 177}, -1, true);
	std::string path;
	// Each search starts from an empty path, and its result is cut to the file name, the form in
	// which the packs are compared here and stored by apply().
	sqsfx_found = find_sqsfx_pack(game_type, path);
	sqsfx_name = sqsfx_found ? path : "";
	strip_directory(sqsfx_name);
	path.clear();
	jmsfx_found = find_jmsfx_pack(game_type, path);
	jmsfx_name = jmsfx_found ? path : "";
	strip_directory(jmsfx_name);
	path.clear();
	custom_found = find_configured_sfx_pack(game_config_name, path);
	custom_name_found = custom_found ? path : "";
	strip_directory(custom_name_found);
	// The configured pack is an entry of its own only if its file name differs from both known
	// packs. With both found and one of them configured, pack_count is 2, not 3.
	has_custom_pack = custom_found && custom_name_found != sqsfx_name && custom_name_found != jmsfx_name;
	if (has_custom_pack) {
		custom_pack_name = custom_name_found;
	}
	pack_count = int(sqsfx_found) + int(jmsfx_found) + int(has_custom_pack);

	// After the pack search, since the effect choices depend on what was found, and before the
	// widgets, which take their first state from the loaded choices.
	load_settings();

	put(mixer_button, std::make_unique<Button>(this, &AudioOptions_gump::open_mixer, nullptr, this,
	                                           settings_dialog_text(text_mixer), 50, settings_row_y(0), 95, 0));
	const Rect back = get_background_rect();
	put(audio_button, std::make_unique<Switch>(this, &AudioOptions_gump::toggle_audio, this, audio_enabled,
	                                           back.w - value_width, settings_row_y(1), value_width, 0));
	const int y = settings_row_y(13);
	put(apply_button, std::make_unique<Button>(this, &AudioOptions_gump::apply, nullptr, this,
	                                           settings_dialog_text(settings_text::apply), 25, y, 50, 0));
	put(help_button, std::make_unique<Button>(this, &AudioOptions_gump::help, nullptr, this,
	                                          settings_dialog_text(settings_text::help), 50, y, 50, 0));
	put(cancel_button, std::make_unique<Button>(this, &AudioOptions_gump::close, nullptr, this,
	                                            settings_dialog_text(settings_text::cancel), 100, y, 50, 0));
	build_rows();
	// Needed although build_rows() arranges too, because that returns early when audio is off.
	arrange_widgets();
	const Rect r = get_background_rect();
	set_procedural_background(Rect{r.x + 2, r.y + 2, r.w - 4, r.h - 4}, -1, true);
}

AudioOptions_gump::~AudioOptions_gump() = default;

// The pack is stored under the game's own name, so that games can use different ones.
std::string AudioOptions_gump::waves_key() const {
	return "config/disk/game/" + game_config_name + "/waves";
}

void AudioOptions_gump::load_settings() {
	bool effects = false;
	if (Audio* audio = Audio::get_ptr()) {
		if (audio->is_open()) {
			// Music, speech and effects count as on only together with audio as a whole. If audio
			// is not open, these choices keep the values they had.
			const bool on = audio->is_audio_enabled();
			audio_enabled = on ? 1 : 0;
			music_enabled = audio->is_music_enabled() && on ? 1 : 0;
			speech_choice = audio->is_speech_enabled() && on ? (audio->is_speech_with_subs() ? 2 : 1) : 0;
			effects = audio->are_effects_enabled() && on;
		}
		midi_looping = audio->get_music_looping();
	}
	if (config == nullptr) {
		return;
	}
	config->get_bool("config/audio/stereo", stereo, true);
	// The values as read are kept beside the choices, so that apply() can tell whether audio has
	// to be restarted.
	stereo_read = stereo;
	int32_t rate = 44100;
	config->get_int("config/audio/sample_rate", rate, 44100);
	sample_rate_read = rate;
	// Looks for the rate among the four standard ones: 22050 gives choice 1. Another rate, such as
	// 32000, goes into the fifth table entry with a text of its own and becomes choice 4, so it is
	// kept unless the player picks a different one.
	sample_rate_choice = -1;
	for (int i = 0; i < 4; ++i) {
		if (sample_rate_table[static_cast<size_t>(i)] == rate) {
			sample_rate_choice = i;
		}
	}
	if (sample_rate_choice == -1) {
		sample_rate_table[4] = rate;
		custom_rate_text = std::to_string(rate);
		sample_rate_choice = 4;
	}
	std::string text;
	config->get_string("config/audio/midi/use_oggs", text, "no");
	digital_music = text == "yes" ? 1 : 0;
	Audio* audio = Audio::get_ptr();
	// A live player knows which driver it really uses, so the configuration is asked only when
	// there is none.
	if (Music_player* player = audio != nullptr ? audio->music_player() : nullptr) {
		midi_driver_choice = driver_index(player->get_driver_name());
	} else {
		config->get_string("config/audio/midi/driver", text, "default");
		// A driver setting of "digital" is turned into the default driver with use_oggs on, and
		// both keys are set here rather than in apply().
		if (text == "digital") {
			digital_music = 1;
			config->set_string("config/audio/midi/driver", "default", true);
			config->set_string("config/audio/midi/use_oggs", "yes", true);
			midi_driver_choice = MidiDriver::driver_count();
		} else {
			midi_driver_choice = driver_index(text);
		}
	}
	config->get_string(waves_key(), text, "---");
	// The choice is a position among the packs found, in the order of pack_texts(). With both
	// known packs and a custom one the positions are 0, 1 and 2; with the first missing, the
	// second moves to 0. A stored name that matches neither selects the custom pack if there is
	// one, else position 0.
	if (sqsfx_found && text == sqsfx_name) {
		sfx_pack_choice = 0;
	} else if (jmsfx_found && text == jmsfx_name) {
		sfx_pack_choice = sqsfx_found ? 1 : 0;
	} else {
		sfx_pack_choice = has_custom_pack ? pack_count - 1 : 0;
	}
	// Without a pack there is nothing to play effects from, so the choice is off whatever the
	// audio system reports.
	sfx_choice = effects && pack_count > 0 ? 1 : 0;
}

// The order fixes what sfx_pack_choice means; load_settings() and apply() count the packs the same
// way.
std::vector<std::string> AudioOptions_gump::pack_texts() const {
	std::vector<std::string> out;
	if (sqsfx_found) {
		out.push_back(settings_dialog_text(text_sqsfx));
	}
	if (jmsfx_found) {
		out.push_back(settings_dialog_text(text_jmsfx));
	}
	if (has_custom_pack) {
		out.push_back(settings_dialog_text(text_custom));
	}
	return out;
}

void AudioOptions_gump::build_rows() {
	// Clears a run of slots, so the rows from the sample rate to speech must keep neighbouring
	// slot numbers. With audio off they stay empty.
	for (size_t s = sample_rate_button; s <= speech_button; ++s) {
		clear_slot(s);
	}
	if (audio_enabled == 0) {
		return;
	}
	std::vector<std::string> rates{"11025", "22050", "44100", "48000"};
	// Added last, to match entry 4 of the rate table.
	if (!custom_rate_text.empty()) {
		rates.push_back(custom_rate_text);
	}
	// The label's width serves as the starting x; arrange_widgets() aligns the rows on the right
	// afterwards.
	const auto label = [this](int row) { return padded_text_width(settings_dialog_text(text_first_label + row - 1)); };
	put(sample_rate_button, std::make_unique<Toggle>(this, &AudioOptions_gump::select_sample_rate, nullptr, this,
	                                                 std::move(rates), sample_rate_choice, label(2), settings_row_y(2),
	                                                 value_width, 0));
	put(stereo_button, std::make_unique<Toggle>(this, &AudioOptions_gump::select_stereo, nullptr, this,
	                                            settings_dialog_texts({text_mono, text_stereo}), stereo ? 1 : 0, label(3),
	                                            settings_row_y(3), value_width, 0));
	put(music_button, std::make_unique<Switch>(this, &AudioOptions_gump::toggle_music, this, music_enabled, label(4),
	                                           settings_row_y(4), value_width, 0));
	if (music_enabled != 0) {
		build_music_rows();
	}
	std::vector<std::string> sfx{settings_dialog_text(text_disabled)};
	// The "on" entry is offered only when there is a pack, so the effects cannot be switched on
	// without one.
	if (pack_count > 0) {
		sfx.push_back(settings_dialog_text(text_sfx_on));
	}
	put(sfx_button, std::make_unique<Toggle>(this, &AudioOptions_gump::select_sfx, nullptr, this, std::move(sfx),
	                                         sfx_choice, padded_text_width(settings_dialog_text(539)),
	                                         settings_row_y(10), value_width, 0));
	if (sfx_choice != 0) {
		build_sfx_pack_row();
	}
	put(speech_button,
	    std::make_unique<Toggle>(this, &AudioOptions_gump::select_speech, nullptr, this,
	                             settings_dialog_texts({text_speech_off, text_speech_on, text_speech_subs}), speech_choice,
	                             padded_text_width(settings_dialog_text(541)), settings_row_y(12), speech_width, 0));
	arrange_widgets();
}

void AudioOptions_gump::build_music_rows() {
	// Clears the driver and advanced slots as well, because with music off build_driver_row() is
	// not reached.
	for (size_t s : {looping_button, digital_music_button, midi_driver_button, advanced_button}) {
		clear_slot(s);
	}
	if (music_enabled == 0) {
		return;
	}
	put(digital_music_button, std::make_unique<Switch>(this, &AudioOptions_gump::toggle_digital_music, this,
	                                                   digital_music, padded_text_width(settings_dialog_text(537)),
	                                                   settings_row_y(6), value_width, 0));
	put(looping_button, std::make_unique<Toggle>(this, &AudioOptions_gump::select_looping, nullptr, this,
	                                             settings_dialog_texts({text_loop_never, text_loop_never + 1,
	                                                                    text_loop_never + 2, text_loop_never + 3}),
	                                             midi_looping, padded_text_width(settings_dialog_text(536)),
	                                             settings_row_y(5), value_width, 0));
	build_driver_row();
}

void AudioOptions_gump::build_driver_row() {
	clear_slot(midi_driver_button);
	clear_slot(advanced_button);
	// Digital music needs no MIDI driver, so the driver row and its advanced button stay away.
	if (digital_music != 0) {
		arrange_widgets();
		return;
	}
	std::vector<std::string> names;
	const int n = MidiDriver::driver_count();
	for (int i = 0; i < n; ++i) {
		names.push_back(MidiDriver::driver_name_at(i));
	}
	// Takes the position after the last driver, the number driver_index() gives for a name it does
	// not find.
	names.push_back(settings_dialog_text(text_default));
	put(midi_driver_button, std::make_unique<Toggle>(this, &AudioOptions_gump::select_midi_driver, nullptr, this,
	                                                 std::move(names), midi_driver_choice,
	                                                 padded_text_width(settings_dialog_text(538)), settings_row_y(7),
	                                                 driver_width, 0));
	update_advanced_button();
}

void AudioOptions_gump::update_advanced_button() {
	// Kept in a member because advanced() hands the same list to its dialog; it must be fetched
	// again whenever the driver choice changes.
	driver_settings = MidiDriver::commonConfigSettings(MidiDriver::driver_name_at(midi_driver_choice));
	if (driver_settings.empty()) {
		clear_slot(advanced_button);
	} else {
		put(advanced_button, std::make_unique<Button>(this, &AudioOptions_gump::advanced, nullptr, this,
		                                              settings_dialog_text(text_advanced), 100, settings_row_y(8), 50,
		                                              0));
	}
	arrange_widgets();
	// The button may have gone and other rows may have moved, so the whole screen is marked for
	// repainting.
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

void AudioOptions_gump::build_sfx_pack_row() {
	clear_slot(sfx_pack_button);
	if (sfx_choice == 0) {
		return;
	}
	// The pack row needs effects on and a pack to choose, and it is left out in the start menu.
	// paint_labels() repeats this test, and the two must agree or a label would stand without its
	// button.
	if (sfx_choice == 1 && pack_count > 0 && !in_start_menu()) {
		put(sfx_pack_button, std::make_unique<Toggle>(this, &AudioOptions_gump::select_sfx_pack, nullptr, this,
		                                              pack_texts(), sfx_pack_choice,
		                                              padded_text_width(settings_dialog_text(540)),
		                                              settings_row_y(11), pack_width, 0));
	}
	arrange_widgets();
}

void AudioOptions_gump::arrange_widgets() {
	const Rect back = get_background_rect();
	// An empty background gives the widgets nothing to be laid out in.
	if (back.w == 0 && back.h == 0) {
		return;
	}
	// Widened first, as the later steps place the widgets within the new width. The slot numbers
	// form the groups: from apply up to the mixer the buttons are spread along the bottom, the
	// mixer is placed by itself, and the slots from audio onward are aligned on the right.
	widen_for_widgets(*this, slot_range(0, slot_count));
	distribute_widgets(slot_range(apply_button, mixer_button), 8);
	if (slot(mixer_button) != nullptr) {
		distribute_widgets(slot_range(mixer_button, audio_button), 8);
	}
	right_align_widgets(*this, slot_range(audio_button, slot_count));
}

void AudioOptions_gump::toggle_audio(int index) {
	audio_enabled = index;
	build_rows();
}

// Only the music rows are rebuilt; the effect and speech rows do not depend on this choice.
void AudioOptions_gump::toggle_music(int index) {
	music_enabled = index;
	build_music_rows();
}

void AudioOptions_gump::toggle_digital_music(int index) {
	digital_music = index;
	build_driver_row();
}

void AudioOptions_gump::select_midi_driver(int index) {
	midi_driver_choice = index;
	update_advanced_button();
}

void AudioOptions_gump::select_sfx(int index) {
	sfx_choice = index;
	build_sfx_pack_row();
}

void AudioOptions_gump::select_sfx_pack(int index) {
	// Ignores a choice that comes while no pack row can be in use.
	if (pack_count > 0 && sfx_choice == 1) {
		sfx_pack_choice = index;
	}
}

// Follows the conditions under which the rows are built, so a label appears only beside its
// widget; a change to the rows needs the same change here.
void AudioOptions_gump::paint_labels() {
	const auto label = [this](int row) { paint_settings_label(*this, row, settings_dialog_text(text_first_label + row - 1)); };
	const auto label_at = [this](int row, int text) { paint_settings_label(*this, row, settings_dialog_text(text)); };
	label(1);
	if (audio_enabled == 0) {
		return;
	}
	label(2);
	label(3);
	label(4);
	if (music_enabled != 0) {
		label(5);
		label(6);
		if (digital_music == 0) {
			label(7);
		}
	}
	label_at(10, 539);
	if (sfx_choice == 1 && pack_count > 0 && !in_start_menu()) {
		label_at(11, 540);
	}
	label_at(12, 541);
}

std::string AudioOptions_gump::chosen_driver_name() const {
	return midi_driver_choice >= MidiDriver::driver_count() ? std::string("default")
	                                                       : MidiDriver::driver_name_at(midi_driver_choice);
}

// Asks the player only if MIDI is chosen, a mod is running and that mod's file sets
// force_digital_music to exactly "yes" or "true". Whatever is missing on the way, be it the file,
// the key or a readable text, means no objection. The result is false only when the player answers
// no.
bool AudioOptions_gump::mod_allows_midi() const {
	if (digital_music != 0 || game_mod_name.empty()) {
		return true;
	}
	const std::string path = Path_aliases::expand_path("<MODS>") + "/" + game_mod_name + ".cfg";
	if (!file_exists(path)) {
		return true;
	}
	// A store of its own, so the mod's keys do not mix with the game's configuration.
	Config_store modinfo("modinfo");
	if (!modinfo.read_config_file(path, "modinfo")) {
		return true;
	}
	const std::string key = "modinfo/mod_info/force_digital_music";
	if (!modinfo.has_key(key)) {
		return true;
	}
	std::string value;
	modinfo.get_string(key, value, "");
	if (value != "yes" && value != "true") {
		return true;
	}
	const std::string prompt = settings_dialog_text(text_mod_before) + " \"" + game_mod_name + "\" " +
	                           settings_dialog_text(text_mod_after) + "\n" + settings_dialog_text(text_mod_question);
	return Yesno_gump::ask(prompt.c_str(), nullptr, "TINY_BLACK_FONT");
}

void AudioOptions_gump::apply() {
	Audio* audio = Audio::get_ptr();
	Music_player* player = audio != nullptr ? audio->music_player() : nullptr;
	// Noted before anything below can stop the music; afterwards the player could no longer tell
	// what was interrupted.
	const int interrupted = player != nullptr ? player->playing_track() : -1;
	const bool interrupted_repeat = player != nullptr && player->get_repeat();
	// The question comes before the first change, so a "no" leaves both the configuration and the
	// sound untouched.
	if (!mod_allows_midi() || config == nullptr) {
		return;
	}
	const int rate = sample_rate_table[static_cast<size_t>(std::clamp(sample_rate_choice, 0, 4))];
	config->set_int("config/audio/sample_rate", rate, false);
	config->set_string("config/audio/stereo", yes_no(stereo), false);
	// A new rate or stereo setting takes a full restart, done only when one differs from the value
	// read. The two keys are set beforehand, so that start_up() can find them, and the audio
	// pointer is fetched again, as the old one belongs to the system just shut down.
	if (rate != sample_rate_read || stereo != stereo_read) {
		Audio::shut_down();
		Audio::start_up();
		audio = Audio::get_ptr();
	}
	if (audio != nullptr) {
		audio->set_enabled(audio_enabled == 1);
		audio->set_music_enabled(music_enabled == 1);
		// Switching music or effects off does not rely on the flag alone: what is already playing
		// is stopped as well.
		if (music_enabled != 1) {
			audio->stop_music();
		}
		audio->set_effects_enabled(sfx_choice != 0);
		if (sfx_choice == 0) {
			audio->flush_sound_effects();
		}
		audio->set_speech_enabled(speech_choice != 0);
		audio->set_speech_with_subs(speech_choice == 2);
		audio->set_music_looping(midi_looping);
		player = audio->music_player();
	}
	// Set without saving; the single write_back() further down stores them together.
	config->set_string("config/audio/enabled", yes_no(audio_enabled == 1), false);
	config->set_string("config/audio/midi/enabled", yes_no(music_enabled == 1), false);
	config->set_string("config/audio/effects/enabled", yes_no(sfx_choice != 0), false);
	config->set_string("config/audio/speech/enabled", yes_no(speech_choice != 0), false);
	config->set_string("config/audio/speech/with_subs", yes_no(speech_choice == 2), false);
	config->set_string("config/audio/midi/looping", looping_names[std::clamp(midi_looping, 0, 3)], false);
	if (!in_start_menu() && pack_count > 0) {
		// With the custom pack chosen the key is left alone: only its bare file name is kept here,
		// and writing that would lose the directory. Without a custom pack the index is -1, which
		// no choice equals. If only the second known pack was found, choice 0 stores that one.
		const int custom_index = has_custom_pack ? pack_count - 1 : -1;
		if (sfx_pack_choice != custom_index) {
			const bool sq = sqsfx_found && sfx_pack_choice == 0;
			config->set_string_value(waves_key().c_str(), sq ? sqsfx_name : jmsfx_name, false);
		}
	}
	const std::string driver = chosen_driver_name();
	if (player != nullptr) {
		player->select_driver(driver, digital_music != 0);
	} else {
		config->set_string("config/audio/midi/driver", driver.c_str(), false);
		// Stored too, so that the choice is not lost until a player exists.
		config->set_string("config/audio/midi/use_oggs", yes_no(digital_music != 0), false);
	}
	config->write_back();
	// Opened after the waves key has been set, so that the new choice of pack counts.
	if (audio != nullptr) {
		audio->open_sound_effect_pack();
	}
	// Gives null when music is now off, and then nothing is restarted. A track that is still
	// playing is left alone, and a background track is started again only with digital music or
	// MT-32 output.
	if (Music_player* now = playing_player()) {
		const int track = now->playing_track();
		if (track != interrupted &&
		    (!is_background_track(interrupted) || now->is_digital() || now->is_mt32_output())) {
			replay_track(interrupted, interrupted_repeat);
		}
	}
}

void AudioOptions_gump::help() {
	open_help_page("audio_gump");
}

void AudioOptions_gump::open_mixer() {
	Mixer_gump::show();
}

void AudioOptions_gump::advanced() {
	const std::string name = chosen_driver_name();
	const std::string title =
	    settings_dialog_text(text_advanced_title) + "\n" + name + " " + settings_dialog_text(text_advanced_settings);
	// The dialog lives on the stack for the length of the modal call. The function it runs after
	// Apply captures the driver name by value, so it does not depend on this dialog's later
	// choice.
	AdvancedOptions_gump dialog(driver_settings, title, help_page_url("advvanced_midi_gump"),
	                            [name] { reopen_midi_driver(name); });
	Game_window* gwin = Game_window::get_instance();
	if (Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
		gumps->do_modal_gump(&dialog, 0);
	}
}

void reopen_midi_driver(const std::string& name) {
	Music_player* player = playing_player();
	// Changed settings matter at once only to the driver in use; for another one they stay in the
	// configuration until it is opened.
	if (player == nullptr || name != player->get_driver_name()) {
		return;
	}
	// Track and repeat are read before the driver closes, since closing it ends the playback they
	// describe.
	const int track = player->playing_track();
	const bool repeat = player->get_repeat();
	player->close_driver();
	if (!player->get_driver()) {
		player->open_driver(true);
	}
	// Taken together, the two branches leave out one case: a background track outside the start
	// menu with neither digital music nor MT-32 output. In the start menu the track is always
	// started again.
	if (!is_background_track(track) || player->is_digital() || player->is_mt32_output()) {
		replay_track(track, repeat);
	} else if (in_start_menu()) {
		replay_track(track, repeat);
	}
}
