#ifndef LNTF_GUMPS_TARGETINGOPTIONS_GUMP_H
#define LNTF_GUMPS_TARGETINGOPTIONS_GUMP_H

#include "gumps/settings_frame.h"

#include <array>
#include <string>

// The switches of keyboard and controller targeting, with smart placement
// and the sort key. The seven rows that choose what can be targeted show
// only while targeting itself is on, and keep their values while hidden.
class TargetingOptions_gump : public Settings_dialog<12> {
public:
	enum Slot : std::size_t { ok_slot = 0, cancel_slot, first_row_slot };
	static constexpr int row_count = 10;
	static constexpr int first_label = 6421;
	static constexpr int background_height = 149;
	static constexpr int button_row = 11;
	// Rows from here on follow row 0.
	static constexpr int first_kind_row = 3;

	TargetingOptions_gump();

	bool row_enabled(std::size_t slot_index) const;
	void set_row(int row, int value);
	static std::string label_text(int row);
	void close() override;
	void cancel() { done = true; }

	int get_value(int row) const { return values[static_cast<size_t>(row)]; }

private:
	bool slot_shown(std::size_t i) const override { return row_enabled(i); }
	void paint_labels() override;
	template <int R> void set_row_value(int value) { set_row(R, value); }

	std::array<int, row_count> values{};
};

#endif
