#ifndef LNTF_GUMPS_ADVANCEDOPTIONS_GUMP_H
#define LNTF_GUMPS_ADVANCEDOPTIONS_GUMP_H

#include "gumps/callback_buttons.h"
#include "gumps/modal_gump.h"
#include "gumps/setting_choice.h"
#include "gumps/text_button.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ConfigSetting_widget;
class Scrollable_widget;

// Edits a list of configuration settings directly, one row per setting in a
// scrolling pane. Apply asks about every row's conflict first (one "no"
// writes nothing), then writes the rows, the file once, and runs the
// caller's function; the dialog stays open.
class AdvancedOptions_gump : public Modal_gump {
public:
	using Button = CallbackButtonBase<AdvancedOptions_gump, Text_button>;
	static constexpr int question_text = 496;

	AdvancedOptions_gump(const std::vector<Driver_config_setting>& settings, std::string title,
	                     std::string help_url, std::function<void()> after_apply);
	~AdvancedOptions_gump() override;

	void apply();
	void help();

	Gump_button* on_button(int sx, int sy) override;
	bool run() override;
	bool key_down(int key, int chr) override;
	bool mouse_down(int sx, int sy, int button) override;
	bool mouse_up(int sx, int sy, int button) override;
	bool mouse_wheel_down(int sx, int sy) override;
	bool mouse_wheel_up(int sx, int sy) override;
	bool mouse_drag(int sx, int sy) override;
	void paint() override;
	void paint_elems() override {}

	Scrollable_widget* get_pane() const { return pane.get(); }
	const std::vector<std::shared_ptr<ConfigSetting_widget>>& get_rows() const { return rows; }
	Button* get_apply_button() const { return apply_button.get(); }
	const std::string& get_title() const { return title; }

private:
	std::string title;
	std::string help_url;
	std::function<void()> after_apply;
	std::unique_ptr<Scrollable_widget> pane;
	std::vector<std::shared_ptr<ConfigSetting_widget>> rows;
	std::unique_ptr<Button> apply_button;
	std::unique_ptr<Button> help_button;
	std::unique_ptr<Button> cancel_button;
};

#endif
