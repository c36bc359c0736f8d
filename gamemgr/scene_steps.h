#ifndef LNTF_GAMEMGR_SCENE_STEPS_H
#define LNTF_GAMEMGR_SCENE_STEPS_H

#include <cstddef>
#include <cstdint>
#include <vector>

class File_spec;
class Image_window8;
class Screen_palette;

// The small steps the Serpent Isle intro and both endings are built of,
// on the game window of the moment.
namespace Scene_steps {
// Null without a game window.
Image_window8* window();
// The guard band filled and the whole buffer shown.
void present();
// The screen and the scene's surface cleared to black; shown when asked.
void clear_screen(bool show);
// The game's own palette; null without a game window.
Screen_palette* game_palette();
// A palette that is not the game's fades as the player set the game's to.
void follow_fade_setting(Screen_palette& palette);
// Whether speech plays: the audio open, enabled and its speech on.
bool speech_on();
// The subtitles beside speech: always without it, else as the setting says.
bool subtitles_with(bool speech);
// One archive entry, the patch file consulted first; empty when missing.
std::vector<uint8_t> entry_bytes(const File_spec& spec, const File_spec& patch, uint32_t entry);
// A sample after its prefix of `skip` bytes as speech or an effect, once at
// volume 255; nothing when no byte is left.
void play_speech_after(const std::vector<uint8_t>& bytes, size_t skip);
void play_effect_after(const std::vector<uint8_t>& bytes, size_t skip);
} // namespace Scene_steps

#endif
