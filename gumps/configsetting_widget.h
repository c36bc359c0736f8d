#ifndef LNTF_GUMPS_CONFIGSETTING_WIDGET_H
#define LNTF_GUMPS_CONFIGSETTING_WIDGET_H

#include "gumps/iterable_gump_widget.h"
#include "gumps/setting_choice.h"

#include <memory>
#include <string>

class Font;

// One row of a settings dialog that edits one configuration setting: its
// label, and right of it one value widget per entry (the setting's own key,
// then its numbered further keys), each preset to the choice the
// configuration holds. A configured value that matches no choice is offered
// as an extra label of its own and left untouched unless another is chosen.
// The row checks its entries and writes them back.
class ConfigSetting_widget : public IterableGump_widget<Owned_widget_list> {
public:
	// font must not be empty; w is the width of each value widget, spacing
	// the gap between the value widgets of the row.
	ConfigSetting_widget(Gump_Base* parent, int px, int py, int w, const Driver_config_setting& setting,
	                     std::shared_ptr<Font> font, int spacing);
	~ConfigSetting_widget() override;

	iterator begin() override { return children.begin(); }
	iterator end() override { return children.end(); }
	void paint() override;
	Rect get_rect() const override;

	// Moves every value widget right by dx.
	void shift_children(int dx);
	// A warning for the player, empty when there is nothing to warn about.
	std::string check_conflicts() const;
	// Writes every entry (but those left on an unmatched value, or on an
	// index that names no choice) to the configuration; with write_file
	// the file is written afterwards.
	void write_setting(bool write_file) const;
	// The callback of every value widget: the screen is repainted.
	void on_child_changed(Gump_widget* sender);
	void on_child_clicked(Gump_widget* sender, int button);

	const Driver_config_setting& get_setting() const { return setting; }
	int get_none_index() const { return none_index; }
	int get_unmatched_index() const { return unmatched_index; }
	Gump_widget* value_widget(int e) const { return children[static_cast<size_t>(e)].get(); }
	int entry_count() const { return static_cast<int>(children.size()); }
	// The label line of entry e.
	std::string entry_label(int e) const;

private:
	// The choice an entry holds, or -1 for one left unmatched or naming no
	// choice; -2 for an entry without widget.
	int chosen_choice(int e) const;

	Driver_config_setting setting;
	int32_t none_index = -1;
	int32_t unmatched_index = -1;
	Owned_widget_list children;
	std::shared_ptr<Font> font;
};

#endif
