#include "objs/chunk_flats.h"

Chunk_flats::Chunk_flats(const uint8_t* record, bool wide) {
	for (int i = 0; i < 256; i++) {
		int shape;
		int frame;
		if (wide) {
			const uint8_t* e = record + 3 * i;
			shape = e[0] + 256 * e[1];
			frame = e[2];
		} else {
			const uint8_t* e = record + 2 * i;
			shape = e[0] + 256 * (e[1] & 3);
			frame = (e[1] >> 2) & 31;
		}
		flats[static_cast<size_t>(i)] = ShapeID(shape, frame);
	}
}

void Chunk_flats::set_flat(int tx, int ty, const ShapeID& id) {
	if (!undo_flats) {
		undo_flats = std::make_unique<Flats>(flats);
	}
	flats[static_cast<size_t>(tx + 16 * ty)] = id;
	modified = true;
}
