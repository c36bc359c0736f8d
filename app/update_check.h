#ifndef LNTF_APP_UPDATE_CHECK_H
#define LNTF_APP_UPDATE_CHECK_H

#include <string>

// Looks for newer builds: set up once at Init with automatic checks; the game
// menu offers a check now while it is active.

// Where the feed is and the key that its downloads must be signed with
// (Ed25519, 32 bytes as 44 characters of Base64).
struct Update_settings {
	std::string feed_url;
	std::string public_key;
};
// The build's (LNTF_UPDATE_FEED_URL, LNTF_UPDATE_PUBLIC_KEY): empty unless
// the publisher configures them.
Update_settings built_in_update_settings();

// Holds the running marker; then, unless the home folder is "." or the build
// number is below 1, starts the checks. LNTF_UPDATE_FEED, when set and not
// empty, names the feed instead; the key is always the settings'. Nothing
// starts without a feed or a valid key. Does nothing once active.
void setup_update_check();
void setup_update_check(const Update_settings& settings);
bool update_check_active();
// Checks now, with questions to the player; nothing before a set-up.
void check_for_updates_with_ui();

// For the framework: the program can always end.
bool update_can_shutdown();
// For the framework: asks the program to end as the window's close does.
void update_shutdown_request();

#endif
