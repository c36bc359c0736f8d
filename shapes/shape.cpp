/*
 * Keeps the frames of one shape in numbered slots, reads them from archive sources on request, and
 * writes them out again as one entry. load_frame finds the entry, has a Shape_frame read it and
 * puts the result in a slot through store_frame, or turns to reflect_frame for numbers past the
 * count. num_frames is the count of the shape's own frames, while the vector of frames may be
 * longer, since reflections sit in slots past the count. Numbers in refused are turned away before
 * a read, so edits that renumber frames clear that list.
 */
#include "shapes/shape.h"

#include "files/data_source.h"

#include <algorithm>
#include <cassert>
#include <iostream>

namespace {
// Where the archive keeps the entry of one shape: byte 128 + 8 s of a Flex.
bool find_entry(IDataSource& source, int shapenum, uint32_t& offset, uint32_t& length) {
	// Each record is two 32-bit words, offset then length, so shape 2 has its record at byte 144
	// and needs a source of at least 152 bytes. A zero in either word means that the source does
	// not hold the shape.
	const uint64_t record = 128 + 8 * static_cast<uint64_t>(shapenum);
	if (record + 8 > source.get_size()) {
		return false;
	}
	source.seek(record);
	offset = source.read_u32();
	length = source.read_u32();
	return offset != 0 && length != 0;
}
} // namespace

Shape::Shape(std::unique_ptr<Shape_frame> frame) : num_frames(1) {
	frames.push_back(std::move(frame));
}

void Shape::reset() {
	frames.clear();
	refused.clear();
	num_frames = 0;
	modified = true;
}

Shape_frame* Shape::store_frame(std::unique_ptr<Shape_frame>& frame, int framenum) {
	if (framenum < 0 || static_cast<size_t>(framenum) >= frames.size()) {
		std::cerr << (framenum < 0 ? "Shape::store_frame:  framenum < 0 ("
		                           : "Shape::store_frame:  framenum >= frames.size() (")
		          << framenum << " >= " << frames.size() << ")" << std::endl;
		return nullptr;
	}
	frames[framenum] = std::move(frame);
	return frames[framenum].get();
}

Shape_frame* Shape::load_frame(Shape_sources& sources, int shapenum, int framenum, const std::vector<int>& counts,
                               int src_index) {
	if (shapenum < 0 || std::find(refused.begin(), refused.end(), framenum) != refused.end()) {
		return nullptr;
	}
	IDataSource* source = nullptr;
	bool is_patch = false;
	uint32_t offset = 0;
	uint32_t length = 0;
	// find_entry fills offset and length as it tests, so the search must stop at the first success
	// for the read below to get the right values.
	const auto holds = [&](size_t i) {
		return i < counts.size() && i < sources.size() && sources[i].first && shapenum < counts[i] &&
		       find_entry(*sources[i].first, shapenum, offset, length);
	};
	if (src_index >= 0) {
		if (holds(static_cast<size_t>(src_index))) {
			source = sources[src_index].first.get();
			is_patch = sources[src_index].second;
		}
	} else {
		for (size_t i = sources.size(); i-- > 0;) {
			if (holds(i)) {
				source = sources[i].first.get();
				is_patch = sources[i].second;
				break;
			}
		}
	}
	if (source == nullptr) {
		return nullptr;
	}
	from_patch = is_patch;
	auto frame = std::make_unique<Shape_frame>();
	const int count = frame->read_frame(source, offset, length, framenum);
	// Only the first read sets the count and sizes the slots. Later reads leave both alone, since
	// edits may have changed them.
	if (num_frames == 0) {
		num_frames = static_cast<uint32_t>(count);
		frames.resize(num_frames);
	}
	if (!frame->is_rle()) {
		if (!frame->get_data()) {
			refused.push_back(framenum);
			return nullptr;
		}
		// Frame numbers f and f + 32 name one tile. The tile already stored
		// stays: callers (the shape library's cache) hold pointers to it.
		if (Shape_frame* stored = get_frame(framenum & 31)) {
			return stored;
		}
		return store_frame(frame, framenum & 31);
	}
	// With 10 frames, number 35 has bit 5 set and gives the reflection of frame 3, while 12 has it
	// clear and gives null. reflect_frame calls back with a number below 32, so the two cannot go
	// on calling each other.
	if (framenum >= count) {
		if (framenum & 32) {
			return reflect_frame(sources, shapenum, framenum & 31, counts);
		}
		// An entry without frames is empty, not asked past its end.
		if (count > 0 && static_cast<size_t>(framenum) >= frames.size()) {
			// Called just for its message: the slot does not exist, so nothing is stored.
			std::unique_ptr<Shape_frame> none;
			store_frame(none, framenum);
		}
		return nullptr;
	}
	if (!frame->get_data()) {
		// Damaged: the reader has said why, and the frame counts as missing.
		refused.push_back(framenum);
		return nullptr;
	}
	return store_frame(frame, framenum);
}

Shape_frame* Shape::reflect_frame(Shape_sources& sources, int shapenum, int framenum, const std::vector<int>& counts) {
	const size_t slot = static_cast<size_t>(framenum | 32);
	// Frame numbers past the count that share bit 5 and the low five bits
	// (33, 97, ...) name one reflection: the one made first stays, since
	// callers (the shape library's cache) hold pointers to it. A slot within
	// the count belongs to a frame of the shape's own, which a reflection
	// must neither replace nor stand in for.
	if (slot < num_frames) {
		return nullptr;
	}
	if (Shape_frame* stored = get_frame(static_cast<int>(slot))) {
		return stored;
	}
	Shape_frame* original = get_frame(framenum);
	if (original == nullptr) {
		original = load_frame(sources, shapenum, framenum, counts, -1);
	}
	if (original == nullptr) {
		return nullptr;
	}
	std::unique_ptr<Shape_frame> reflected = original->make_reflected();
	if (!reflected) {
		return nullptr;
	}
	// Growing the vector moves the owning pointers, not the frames, so frame pointers handed out
	// earlier stay good. num_frames is left as it is, which keeps reflections out of what the
	// writers put out.
	if (frames.size() <= slot) {
		frames.resize(slot + 1);
	}
	frames[slot] = std::move(reflected);
	return frames[slot].get();
}

void Shape::replace_frame(std::unique_ptr<Shape_frame> frame, int framenum) {
	assert(framenum >= 0 && static_cast<unsigned>(framenum) < num_frames);
	if (framenum < 0 || static_cast<unsigned>(framenum) >= num_frames) {
		return;
	}
	if (frames.size() < num_frames) {
		frames.resize(num_frames);
	}
	frames[framenum] = std::move(frame);
	modified = true;
}

// framenum may equal the count, which appends. Later frames move up by one, so the numbers in
// refused would name the wrong frames and are cleared.
void Shape::insert_frame(std::unique_ptr<Shape_frame> frame, int framenum) {
	assert(framenum >= 0 && static_cast<unsigned>(framenum) <= num_frames);
	if (framenum < 0 || static_cast<unsigned>(framenum) > num_frames) {
		return;
	}
	if (frames.size() < num_frames) {
		frames.resize(num_frames);
	}
	frames.insert(frames.begin() + framenum, std::move(frame));
	num_frames++;
	refused.clear();
	modified = true;
}

void Shape::remove_frame(int framenum) {
	assert(framenum >= 0 && static_cast<unsigned>(framenum) < num_frames);
	if (framenum < 0 || static_cast<unsigned>(framenum) >= num_frames) {
		return;
	}
	if (static_cast<size_t>(framenum) < frames.size()) {
		frames.erase(frames.begin() + framenum);
	}
	num_frames--;
	refused.clear();
	modified = true;
}

// Shrinking frees the frames cut off; growing adds null slots, which must be filled before the
// shape can be written.
void Shape::set_frame_count(int count) {
	if (count < 0 || frames.size() == static_cast<size_t>(count)) {
		return;
	}
	frames.resize(static_cast<size_t>(count));
	num_frames = static_cast<uint32_t>(count);
	refused.clear();
	modified = true;
}

void Shape::read_all_frames(IDataSource* source) {
	frames.clear();
	refused.clear();
	num_frames = 0;
	const uint64_t pos = source->get_pos();
	const uint64_t size = source->get_size();
	const uint64_t left = pos < size ? size - pos : 0;
	auto first = std::make_unique<Shape_frame>();
	int count = 0;
	// read_frame takes 32-bit values and treats offset 0 with length 0 as no entry. A position or
	// length that does not fit leaves the shape without frames.
	if ((pos != 0 || left != 0) && pos <= UINT32_MAX && left <= UINT32_MAX) {
		count = first->read_frame(source, static_cast<uint32_t>(pos), static_cast<uint32_t>(left), 0);
	}
	num_frames = static_cast<uint32_t>(count);
	frames.resize(num_frames);
	if (first->get_data()) {
		store_frame(first, 0);
	}
	for (int f = 1; f < count; f++) {
		auto frame = std::make_unique<Shape_frame>();
		frame->read_frame(source, static_cast<uint32_t>(pos), static_cast<uint32_t>(left), f);
		if (frame->get_data()) {
			store_frame(frame, f);
		}
	}
}

namespace {
// Every frame must be there and of one kind before a shape can be written.
bool frames_writable(const std::vector<std::unique_ptr<Shape_frame>>& frames, uint32_t count) {
	// The assertions stop a debug build; where they are compiled out, the tests after them make
	// the writers put out nothing.
	assert(!frames.empty() && frames[0]);
	if (frames.empty() || !frames[0] || frames.size() < count) {
		return false;
	}
	const bool flat = !frames[0]->is_rle();
	for (uint32_t i = 0; i < count; i++) {
		const Shape_frame* frame = frames[i].get();
		assert(frame != nullptr && flat == !frame->is_rle());
		if (frame == nullptr || flat != !frame->is_rle()) {
			return false;
		}
	}
	return true;
}
} // namespace

void Shape::write_frames(ODataSource& out) const {
	if (frames.empty() || num_frames == 0 || !frames_writable(frames, num_frames)) {
		return;
	}
	if (!frames[0]->is_rle()) {
		for (uint32_t i = 0; i < num_frames; i++) {
			frames[i]->write(out);
		}
		return;
	}
	const uint64_t start = out.get_pos();
	// The length word and the table are held open with zeros and filled in once each place is
	// known. With two frames the table ends at byte 12, which becomes the first offset, and
	// read_frame works out the count from it.
	out.write_u32(0);
	for (uint32_t i = 0; i < num_frames; i++) {
		out.write_u32(0);
	}
	for (uint32_t i = 0; i < num_frames; i++) {
		const uint64_t here = out.get_pos();
		out.seek(start + 4 + 4 * static_cast<uint64_t>(i));
		out.write_u32(static_cast<uint32_t>(here - start));
		out.seek(here);
		frames[i]->write(out);
	}
	const uint64_t end = out.get_pos();
	out.seek(start);
	out.write_u32(static_cast<uint32_t>(end - start));
	out.seek(end);
}

void Shape::write_rle_shape(ODataSource& out) const {
	if (num_frames == 0 || frames.empty()) {
		// The length word alone, which read_frame takes as an RLE entry of no frames.
		out.write_u32(4);
		return;
	}
	if (!frames_writable(frames, num_frames)) {
		return;
	}
	// Working out the offsets first means that this writer never seeks. A frame takes 8 bytes of
	// extents plus its data, so sizes of 10 and 20 give offsets 12 and 30 and a total of 58.
	std::vector<uint32_t> offsets(num_frames);
	uint32_t offset = 4 + 4 * num_frames;
	for (uint32_t i = 0; i < num_frames; i++) {
		offsets[i] = offset;
		offset += 8 + static_cast<uint32_t>(frames[i]->get_size());
	}
	out.write_u32(offset);
	for (uint32_t o : offsets) {
		out.write_u32(o);
	}
	for (uint32_t i = 0; i < num_frames; i++) {
		frames[i]->write_rle_entry(out);
	}
}

uint32_t Shape::encoded_size() const {
	uint32_t size = 4;
	for (uint32_t i = 0; i < num_frames && i < frames.size(); i++) {
		if (frames[i]) {
			// Four bytes of offset table and eight of extents: sizes of 10 and 20 give 4 + 22 + 32
			// = 58, the length write_rle_shape writes.
			size += 12 + static_cast<uint32_t>(frames[i]->get_size());
		}
	}
	return size;
}
