/*
 * Fills an animation record either from a text line, whose field count depends on the type read
 * first, or from a fixed row chosen by kind. Types that carry no freeze or recycle fields get 100
 * and 0.
 */
#include "shapes/shapeinf/animation_info.h"

#include "shapes/shapeinf/text_fields.h"

bool Animation_info::read(std::istream& in, int version, int) {
	if (version < 5) {
		return false;
	}
	type = read_text_int(in, 0);
	// A first field of -255 marks removal; the remaining members keep their values.
	if (type == -255) {
		set_removed(true);
		return true;
	}
	frame_count = read_text_int(in, 0);
	if (type == 1) {
		// Driven by the clock: one step per tick, and no sound delay.
		frame_delay = 1;
		sfx_delay = 0;
	} else {
		frame_delay = read_text_int(in, 0);
		sfx_delay = read_text_int(in, 0);
	}
	if (type == 3) {
		freeze_chance = read_text_int(in, 0);
		recycle = read_text_int(in, 0);
	} else {
		freeze_chance = 100;
		recycle = 0;
	}
	return true;
}

std::unique_ptr<Animation_info> Animation_info::create(int kind, int n) {
	struct Row {
		int type, frame_count, frame_delay, sfx_delay, freeze_chance, recycle;
	};
	Row row{};
	switch (kind) {
	case 0:
	case 1:
		row = {0, n, 1, 0, 100, 0};
		break;
	case 5:
		row = {3, n, 1, -1, 20, 0};
		break;
	case 6:
		row = {4, n, 1, 0, 100, 0};
		break;
	case 8:
		row = {1, n, 1, 0, 100, 0};
		break;
	case 9:
		row = {3, n, 1, 0, 100, 8};
		break;
	case 10:
		row = {3, n, 1, 0, 100, 6};
		break;
	case 11:
		// Recycle follows the frame count here: n = 8 gives 7.
		row = {3, n, 1, 0, 0, n - 1};
		break;
	case 12:
	case 14:
		row = {0, n, 4, -1, 100, 0};
		break;
	case 13:
		row = {2, n, 1, 0, 100, 0};
		break;
	case 15:
		// The frame count is always 6 for this kind, whatever n is.
		row = {0, 6, 4, 0, 100, 0};
		break;
	default:
		// Callers must be ready for null, since kinds without a row, such as 2, 3, 4 and 7, have
		// no record.
		return nullptr;
	}
	auto info = std::make_unique<Animation_info>();
	info->type = row.type;
	info->frame_count = row.frame_count;
	info->frame_delay = row.frame_delay;
	info->sfx_delay = row.sfx_delay;
	info->freeze_chance = row.freeze_chance;
	info->recycle = row.recycle;
	return info;
}
