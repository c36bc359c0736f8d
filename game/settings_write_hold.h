#pragma once

// While one is held, Game_window::read_settings takes the settings without
// writing the configuration file: a settings dialog that applies its keys
// through it writes the file once itself, and learns whether that worked.
class Settings_write_hold {
public:
	Settings_write_hold();
	~Settings_write_hold();
	Settings_write_hold(const Settings_write_hold&) = delete;
	Settings_write_hold& operator=(const Settings_write_hold&) = delete;

	static bool held();
};
