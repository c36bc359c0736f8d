/*
 * Configures and starts the platform's updater at most once per process and passes its requests on
 * to the game. A successful start registers the clean-up for program exit and sets the shared
 * active flag, which later set-ups and the manual check test. When the updater asks the program to
 * end, the request becomes an SDL quit event and takes the way of any other event through the
 * queue.
 */
#include "app/update_check.h"

#include "app/version_info.h"
#include "files/path_aliases.h"
#include "platform/running_marker.h"
#include "platform/update_check.h"

#include <SDL3/SDL.h>
#include <cstdlib>

#ifndef LNTF_UPDATE_FEED_URL
#define LNTF_UPDATE_FEED_URL ""
#endif
#ifndef LNTF_UPDATE_PUBLIC_KEY
#define LNTF_UPDATE_PUBLIC_KEY ""
#endif

namespace {
bool active = false;

void clean_up_at_exit() {
	platform::updater_cleanup();
}
} // namespace

Update_settings built_in_update_settings() {
	return {LNTF_UPDATE_FEED_URL, LNTF_UPDATE_PUBLIC_KEY};
}

void setup_update_check() {
	setup_update_check(built_in_update_settings());
}

void setup_update_check(const Update_settings& settings) {
	if (active) {
		return;
	}
	// Comes before the tests below, so the marker is held even when no update check starts.
	platform::hold_running_marker();
	const std::string home = Path_aliases::expand_path("<HOME>");
	if (home == ".") {
		return;
	}
	if (product_build_number() < 1) {
		return;
	}
	const char* chosen = std::getenv("LNTF_UPDATE_FEED");
	platform::updater_set_appcast_url(chosen != nullptr && chosen[0] != 0 ? std::string(chosen) : settings.feed_url);
	platform::updater_set_eddsa_public_key(settings.public_key);
	platform::updater_set_app_details("Brimwell", "Lanterfel", "0.9.2");
	platform::updater_set_app_build_version(std::to_string(product_build_number()));
	platform::updater_set_automatic_check_for_updates(1);
	platform::updater_set_can_shutdown_callback(update_can_shutdown);
	platform::updater_set_shutdown_request_callback(update_shutdown_request);
	platform::updater_set_download_folder(home + "/updates");
	// Settings and callbacks are all handed over before this call. If it fails, active stays false
	// and a later set-up goes through the steps again.
	if (!platform::updater_init()) {
		return;
	}
	// A static initialiser runs only once, so the exit handler is registered at most once, and
	// only after the updater has started.
	static const bool registered = std::atexit(clean_up_at_exit) == 0;
	(void)registered;
	active = true;
}

bool update_check_active() {
	return active;
}

void check_for_updates_with_ui() {
	if (active) {
		platform::updater_check_update_with_ui();
	}
}

bool update_can_shutdown() {
	return true;
}

void update_shutdown_request() {
	SDL_Event event{};
	event.type = SDL_EVENT_QUIT;
	// SDL copies the event and accepts it from any thread, so a local variable is enough whichever
	// thread the callback runs on.
	SDL_PushEvent(&event);
}
