#ifndef LNTF_OBJS_BARGE_OBJECT_H
#define LNTF_OBJS_BARGE_OBJECT_H

#include "objs/container_game_object.h"

#include <cstdint>
#include <vector>

// A vehicle of several objects: its footprint covers the vehicle, and what
// stands on it rides along. This form knows its footprint and its riders.
class Barge_object : public Container_game_object {
public:
	Barge_object(int shapenum, int framenum, int tilex, int tiley, int lft, int xt = 8, int yt = 16, int d = 0)
	    : Container_game_object(shapenum, framenum, tilex, tiley, lft), xtiles(static_cast<uint8_t>(xt)),
	      ytiles(static_cast<uint8_t>(yt)), dir(static_cast<uint8_t>(d)) {}
	~Barge_object() override = default;

	int get_xtiles() const { return xtiles; }
	int get_ytiles() const { return ytiles; }
	int get_dir() const { return dir; }
	const std::vector<Game_object_shared>& get_riders() const { return riders; }
	bool has_object(const Game_object* obj) const;

	Barge_object* to_barge() override { return this; }
	const Barge_object* to_barge_const() const override { return this; }
	// A rider does not become a content.
	bool add(Game_object* obj, bool dont_check = false, bool combine = false, bool noset = false) override;
	// The riders read with its record are parts of the world, not its own.
	void contents_read() override { permanent_count = 0; }
	// The barge record, its permanent riders, the end byte and its scripts.
	void write_ireg(ODataSource& out) override;
	int ireg_size() override;

private:
	std::vector<Game_object_shared> riders;
	int32_t permanent_count = 0;
	uint8_t xtiles;
	uint8_t ytiles;
	uint8_t dir;
};

#endif
