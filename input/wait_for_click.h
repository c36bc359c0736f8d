#ifndef LNTF_INPUT_WAIT_FOR_CLICK_H
#define LNTF_INPUT_WAIT_FOR_CLICK_H

class Paintable;

// Waits for the player to click somewhere on the game area: true with the
// point in game pixels, false when the wait is cancelled (Escape, or the
// program is asked to quit) or no events can arrive. mode 2 is the plain
// wait that the world model asks for. The paintable, when given, is painted
// over the game and shown each turn of the wait.
bool wait_for_click(int& x, int& y, int mode, Paintable* paint = nullptr);

#endif

// The full wait of usecode and the conversation: the game stays painted
// with the Paintable over it, the timer queue is held until it returns, and
// the game-controller hook runs once a pass. True with the clicked point in
// game pixels (key 0) or, when key is given, with a key: arrows as 28 left,
// 29 right, 30 up, 31 down; letters upper-cased with Shift. False on Escape,
// a quit request, or when no events can arrive. The pointer takes the shape
// for the wait (1000 keeps it) and gets its own back afterwards; with
// cycle_palette the palette's cycling colours turn meanwhile. A pointer-2
// wait during a Friend Mode session leaves the game's time running.
// Tracking (the object under the pointer followed) comes with the pointer's
// object hints and is not done yet.
bool wait_for_click(int& x, int& y, int pointer, char* key, bool tracking, Paintable* paint, bool cycle_palette);

// Tests that feed the wait recorded events end it (as cancelled) after
// this many milliseconds without an event; 0, the default, waits for ever.
extern int wait_for_click_idle_limit_ms;
// The last full wait ended without the player: no events can arrive, the
// program is asked to quit, or the idle limit passed.
extern bool wait_for_click_gave_up;
// Called once by every full wait when its first frame is shown, before any
// event is taken: what a test that plays recorded events looks at.
extern void (*wait_for_click_observer)();

// Whether a wait for a click runs (the shortcut bar leaves its clicks to
// it).
bool wait_for_click_running();

// A face appears in a conversation: the skill bar and the target hint close
// and a steered companion is handed back; on a Friend Mode host the guests
// are told. Nothing of those is open or steered before their code comes.
void on_conversation_start(int face, int frame, int slot);
