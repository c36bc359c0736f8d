#include "objs/chunks.h"

#include "objs/animators.h"

#include "actors/actor.h"
#include "files/assertions.h"
#include "files/data_source.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/barge_object.h"
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/egg_object.h"
#include "objs/object_pool.h"
#include "objs/paint_box.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <iostream>

namespace {
int bulk_placings = 0;
std::vector<World_chunk*> indexed_chunks;

// What a pattern's tile becomes when a chunk is given the pattern.
enum class Flat_kind : uint8_t { flat, standing, animated };
using Pattern_kinds = std::array<Flat_kind, c_tiles_per_chunk * c_tiles_per_chunk>;
// While objects are placed in bulk, a pattern's tiles are looked up for the
// first chunk that has it, and every later chunk reuses the answer; shapes do
// not change in the middle of a placing.
std::vector<std::pair<const Chunk_flats*, std::unique_ptr<Pattern_kinds>>> known_patterns;

bool empty_rect(const Game_window::Rect& r) {
	return r.w <= 0 || r.h <= 0;
}

// n objects into a set but leave_out, one after another.
void insert_all(Paint_links& links, Game_object* const* objs, size_t n, const Game_object* leave_out = nullptr) {
	for (size_t i = 0; i < n; ++i) {
		if (objs[i] != leave_out) {
			links.insert(objs[i]);
		}
	}
}

// Objects gathered for one set, kept between uses so that the buffer grows
// only to the largest count needed.
struct Gathered {
	std::vector<Game_object*> objects;
	size_t count = 0;
	void add(Game_object* const* from, size_t n, const Game_object* leave_out) {
		if (count + n > objects.size()) {
			objects.resize(std::max(count + n, 2 * objects.size()));
		}
		Game_object** out = objects.data() + count;
		for (size_t i = 0; i < n; ++i) {
			if (from[i] != leave_out) {
				*out++ = from[i];
			}
		}
		count = static_cast<size_t>(out - objects.data());
	}
};

} // namespace

// The chunk's objects standing up by the tile they stand on, and per tile
// the bounds of their screen rectangles. Objects alike in shape, frame, lift
// and rectangle on one tile are kept as one group: they have one order
// against any other object and none among themselves, so a new object is
// compared once per group, and a chunk of repeated records costs as many
// comparisons as it has different objects. Actors are kept apart and always
// looked at: a gliding actor's rectangle moves with its glide.
struct World_chunk::Overlap_index {
	// The links that objects alone in their group get while objects are placed
	// in bulk. A crowded chunk gives millions, each for another of thousands of
	// sets spread over memory; they are written one after another into this
	// log instead, and handed over set by set when it is settled: put in order
	// of their set, each set gets its links in one go.
	class Link_log {
	public:
		// The number by which an object's links are logged.
		uint32_t number_of(Game_object* obj) {
			objects.push_back(obj);
			return static_cast<uint32_t>(objects.size() - 1);
		}
		// Object `number` is painted before `other` (dependors) or after it.
		void add(uint32_t number, bool dependors, Game_object* other) {
			if (count == capacity) {
				make_room();
			}
			keys[count] = number * 2 + (dependors ? 1 : 0);
			others[count] = other;
			count++;
		}
		// Every logged link into its set.
		void settle();
		// When the placing ends; nothing is logged for the numbers given out.
		void forget_numbers() {
			settle();
			objects.clear();
		}

	private:
		// Room for this many links at most: then they are handed over.
		static constexpr size_t most_kept = size_t{1} << 20;
		void make_room() {
			if (capacity >= most_kept) {
				settle();
				return;
			}
			capacity = std::max<size_t>(1024, 2 * capacity);
			key_store.resize(capacity);
			other_store.resize(capacity);
			keys = key_store.data();
			others = other_store.data();
		}

		std::vector<Game_object*> objects;
		std::vector<uint32_t> key_store;
		std::vector<Game_object*> other_store;
		uint32_t* keys = nullptr;
		Game_object** others = nullptr;
		size_t count = 0;
		size_t capacity = 0;
		// The sort's second copy.
		std::vector<uint32_t> sorted_keys;
		std::vector<Game_object*> sorted_others;
	};
	static Link_log& links() {
		static Link_log log;
		return log;
	}

	// Most groups hold one object, which is kept in place: a group then
	// costs no allocation of its own, made or dropped.
	class Members {
	public:
		explicit Members(Game_object* first) : one(first) {}
		Game_object* const* data() const { return count <= 1 ? &one : many.data(); }
		size_t size() const { return count; }
		bool empty() const { return count == 0; }
		Game_object* front() const { return data()[0]; }
		Game_object* const* begin() const { return data(); }
		Game_object* const* end() const { return data() + count; }
		void push_back(Game_object* obj) {
			if (count == 0) {
				one = obj;
			} else {
				if (count == 1) {
					many.assign(1, one);
				}
				many.push_back(obj);
			}
			count++;
		}
		void erase(const Game_object* obj) {
			if (count <= 1) {
				if (count == 1 && one == obj) {
					count = 0;
				}
				return;
			}
			std::erase(many, obj);
			count = many.size();
			if (count == 1) {
				one = many.front();
				many.clear();
			}
		}

	private:
		Game_object* one;
		std::vector<Game_object*> many;
		size_t count = 1;
	};
	struct Group {
		Game_window::Rect rect;
		int shape, frame, lift;
		// While the group has one member, its links are logged by this number.
		uint32_t number;
		// Worked out once: every object placed near compares with it.
		Paint_box box;
		Members members;
		// The objects placed since the group was last settled that are
		// painted after its members (dependors) and before them, while it
		// has more than one member: kept once for all members and handed to
		// each in one go, rather than written into every member's set as
		// they come, spread over memory.
		std::vector<Game_object*> pending_dependors;
		std::vector<Game_object*> pending_dependencies;

		void settle() {
			if (pending_dependors.empty() && pending_dependencies.empty()) {
				return;
			}
			for (Game_object* m : members) {
				insert_all(m->dependors, pending_dependors.data(), pending_dependors.size(), m);
				insert_all(m->dependencies, pending_dependencies.data(), pending_dependencies.size(), m);
			}
			pending_dependors.clear();
			pending_dependencies.clear();
		}
	};
	struct Bounds {
		int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // x1, y1 past the end
		bool any = false;
		// A group of the tile holds links not yet handed to its members.
		bool pending = false;
	};
	std::array<std::vector<Group>, c_tiles_per_chunk * c_tiles_per_chunk> tiles;
	std::array<Bounds, c_tiles_per_chunk * c_tiles_per_chunk> bounds;
	// The tiles whose bounds are set, in the order they were first met.
	std::vector<uint16_t> used;
	// The tiles whose bounds say pending: settling visits only them, so an
	// object leaving a crowded chunk does not walk all its groups.
	std::vector<uint16_t> unsettled;
	std::vector<Game_object*> actors;

	// A superchunk indexes hundreds of chunks at once, and the next one as
	// many again: indexes are handed back emptied and reused, rather than
	// allocated and cleared whole for every chunk.
	static std::vector<std::unique_ptr<Overlap_index>>& spares() {
		static std::vector<std::unique_ptr<Overlap_index>> kept;
		return kept;
	}
	static std::unique_ptr<Overlap_index> take() {
		std::vector<std::unique_ptr<Overlap_index>>& kept = spares();
		if (kept.empty()) {
			return std::make_unique<Overlap_index>();
		}
		std::unique_ptr<Overlap_index> index = std::move(kept.back());
		kept.pop_back();
		return index;
	}
	static void give_back(std::unique_ptr<Overlap_index> index) {
		// More than two superchunks' worth is not worth keeping.
		constexpr size_t most_kept = 2 * c_chunks_per_schunk * c_chunks_per_schunk;
		std::vector<std::unique_ptr<Overlap_index>>& kept = spares();
		if (kept.size() >= most_kept) {
			return;
		}
		for (const uint16_t t : index->used) {
			index->tiles[t].clear();
			index->bounds[t] = Bounds();
		}
		index->used.clear();
		index->unsettled.clear();
		index->actors.clear();
		kept.push_back(std::move(index));
	}

	static size_t tile_of(const Game_object* obj) {
		return static_cast<size_t>(obj->get_ty() * c_tiles_per_chunk + obj->get_tx());
	}
	static bool same_rect(const Game_window::Rect& a, const Game_window::Rect& b) {
		return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
	}
	// The object's box, when the caller has it, is the one made of its
	// screen rectangle now.
	void insert(Game_object* obj, const Game_window& gwin, const Paint_box* known = nullptr) {
		if (obj->to_actor()) {
			actors.push_back(obj);
			return;
		}
		const Game_window::Rect rect = known ? known->area : gwin.object_screen_rect(obj);
		// Without a picture it meets nothing.
		if (empty_rect(rect)) {
			return;
		}
		const size_t t = tile_of(obj);
		const int shape = obj->get_shapenum();
		const int frame = obj->get_framenum();
		const int lift = obj->get_lift();
		std::vector<Group>& groups = tiles[t];
		// From the back: repeated records usually follow one another.
		for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
			if (g->shape == shape && g->frame == frame && g->lift == lift && same_rect(g->rect, rect)) {
				// What was placed before it is ordered against it apart.
				g->settle();
				g->members.push_back(obj);
				return;
			}
		}
		groups.push_back({rect, shape, frame, lift, links().number_of(obj), known ? *known : Paint_box(*obj, rect), Members(obj), {}, {}});
		Bounds& b = bounds[t];
		if (!b.any) {
			b = {rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true};
			used.push_back(static_cast<uint16_t>(t));
		} else {
			b.x0 = std::min(b.x0, rect.x);
			b.y0 = std::min(b.y0, rect.y);
			b.x1 = std::max(b.x1, rect.x + rect.w);
			b.y1 = std::max(b.y1, rect.y + rect.h);
		}
	}
	// Links for the members of the group at tile t, to be handed over at
	// the next settling.
	std::vector<Game_object*>& pending_of(Group& g, size_t t, bool dependors) {
		if (!bounds[t].pending) {
			bounds[t].pending = true;
			unsettled.push_back(static_cast<uint16_t>(t));
		}
		return dependors ? g.pending_dependors : g.pending_dependencies;
	}
	void settle() {
		for (const uint16_t t : unsettled) {
			for (Group& g : tiles[t]) {
				g.settle();
			}
			bounds[t].pending = false;
		}
		unsettled.clear();
	}
	// Every index's groups hand their links to their members: before a
	// chunk goes, and when the placing ends.
	static void settle_all() {
		for (World_chunk* chunk : indexed_chunks) {
			chunk->overlap_index->settle();
		}
	}
	void erase(Game_object* obj) {
		std::erase(actors, obj);
		std::vector<Group>& groups = tiles[tile_of(obj)];
		for (Group& g : groups) {
			const size_t had = g.members.size();
			g.members.erase(obj);
			if (had > 1 && g.members.size() == 1) {
				g.number = links().number_of(g.members.front());
			}
		}
		std::erase_if(groups, [](const Group& g) { return g.members.empty(); });
	}
};

void World_chunk::Overlap_index::Link_log::settle() {
	const size_t n = count;
	if (n == 0) {
		return;
	}
	count = 0;
	// A stable sort by key, eight bits at a time: each pass reads one array
	// in order and writes 256 runs in order.
	sorted_keys.resize(std::max(sorted_keys.size(), n));
	sorted_others.resize(std::max(sorted_others.size(), n));
	uint32_t* from_keys = keys;
	Game_object** from_others = others;
	uint32_t* to_keys = sorted_keys.data();
	Game_object** to_others = sorted_others.data();
	const uint64_t largest = 2 * static_cast<uint64_t>(objects.size());
	for (unsigned shift = 0; shift < 32 && (largest >> shift) != 0; shift += 8) {
		std::array<size_t, 257> starts{};
		for (size_t i = 0; i < n; ++i) {
			starts[((from_keys[i] >> shift) & 255) + 1]++;
		}
		for (size_t b = 1; b < starts.size(); ++b) {
			starts[b] += starts[b - 1];
		}
		for (size_t i = 0; i < n; ++i) {
			const size_t at = starts[(from_keys[i] >> shift) & 255]++;
			to_keys[at] = from_keys[i];
			to_others[at] = from_others[i];
		}
		std::swap(from_keys, to_keys);
		std::swap(from_others, to_others);
	}
	for (size_t i = 0; i < n;) {
		const uint32_t key = from_keys[i];
		size_t end = i + 1;
		while (end < n && from_keys[end] == key) {
			end++;
		}
		Game_object* obj = objects[key / 2];
		Paint_links& links = (key & 1) != 0 ? obj->dependors : obj->dependencies;
		insert_all(links, from_others + i, end - i);
		i = end;
	}
}

namespace {
constexpr int si_tiebreak_shape = 209;
constexpr int si_tiebreak_frame = 17;
constexpr int roof_mountain_top = 2;
constexpr int building_class = 14;

bool is_lying_frame(int frame) {
	return (frame & 15) == 13;
}

bool is_bed(const Game_object& obj) {
	switch (obj.get_shapenum()) {
	case 312:
	case 363:
	case 696:
	case 1011:
		break;
	default:
		return false;
	}
	const int frame = obj.get_framenum();
	if (frame % 2 != 0) {
		return false;
	}
	return game_type == SERPENT_ISLE ? frame >= 7 && frame <= 20 : frame >= 3 && frame <= 16;
}

Game_window::Rect chunks_grown(const Game_window::Rect& r, int by) {
	return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

bool is_flat(const Game_object& obj, const Shape_info& info) {
	return obj.get_lift() == 0 && info.get_3d_height() == 0;
}

// 1 when the placed object is painted after the other, -1 before, 0 when
// they have no order.
int order_of(const Game_object* newobj, const Paint_box& box, const Game_object* other,
             const Game_window::Rect& other_rect, const Actor* new_actor, bool new_lying, const Barge_object* barge,
             bool barge_rules, bool new_on_barge) {
	const bool meet = rects_meet(box.area, other_rect);
	int r = meet ? Paint_box::compare(box, Paint_box(*other, other_rect)) : 0;
	if (game_type == SERPENT_ISLE && r == 0 && newobj->get_shapenum() == si_tiebreak_shape &&
	    other->get_shapenum() == si_tiebreak_shape) {
		r = other->get_framenum() == si_tiebreak_frame ? 1 : 0;
	}
	// A bed is painted over the one sleeping in it.
	if (new_lying && meet && is_bed(*other) && other->get_lift() == newobj->get_lift()) {
		r = -1;
	}
	const Actor* other_actor = other->to_actor_const();
	if (new_actor && other_actor && meet && new_lying != is_lying_frame(other->get_framenum())) {
		bool ordered_elsewhere = false;
		for (Game_object* x : other->get_dependors()) {
			if (x != newobj && box.compare(*x) > 0) {
				ordered_elsewhere = true;
				break;
			}
		}
		for (Game_object* x : other->get_dependencies()) {
			if (ordered_elsewhere) {
				break;
			}
			if (x != newobj && box.compare(*x) < 0) {
				ordered_elsewhere = true;
			}
		}
		if (!ordered_elsewhere) {
			r = new_lying ? -1 : 1;
		}
	}
	if (barge_rules) {
		const bool other_on_barge = other == barge || barge->has_object(other);
		if (new_on_barge != other_on_barge) {
			const Game_window::Rect& riding = new_on_barge ? box.area : other_rect;
			const Game_window::Rect& standing = new_on_barge ? other_rect : box.area;
			if (rects_meet(chunks_grown(riding, 16), standing)) {
				if (new_on_barge) {
					r = barge->get_lift() >= other->get_lift() + other->get_info().get_3d_height() - 2 ? 1 : -1;
				} else {
					r = barge->get_lift() >= box.z_top ? -1 : 1;
				}
			}
		}
	}
	return r;
}
} // namespace

World_chunk::World_chunk(World_map* owner, int chunkx, int chunky)
    : map(owner), cx(static_cast<uint8_t>(chunkx)), cy(static_cast<uint8_t>(chunky)) {}

World_chunk::~World_chunk() {
	// Groups here and elsewhere may still hold links to or from the objects
	// that go with the chunk.
	if (bulk_placings > 0) {
		Overlap_index::links().settle();
		Overlap_index::settle_all();
	}
	if (overlap_index) {
		std::erase(indexed_chunks, this);
	}
	first_nonflat = nullptr;
	if (!first_object) {
		if (cache) {
			cache->chunk = nullptr;
		}
		return;
	}
	// Other chunks' caches must keep no pointer to an egg of this chunk, nor
	// count what this chunk's objects blocked.
	withdraw_blocking();
	walk_objects([this](Game_object* obj) {
		if (Egg_object* egg = obj->to_egg()) {
			Chunk_cache::update_egg(*this, egg, false);
		}
	});
	// A trigger walk that still holds the cache sees that its chunk went.
	if (cache) {
		cache->chunk = nullptr;
	}
	// A crowded chunk links each object to thousands of its neighbours: a
	// link between two of its own objects goes with both, and only partners
	// elsewhere are searched for the link to drop.
	walk_objects([this](Game_object* obj) {
		for (Game_object* other : obj->dependencies) {
			if (other->chunk != this) {
				other->dependors.erase(obj);
			}
		}
		for (Game_object* other : obj->dependors) {
			if (other->chunk != this) {
				other->dependencies.erase(obj);
			}
		}
		obj->dependencies.clear();
		obj->dependors.clear();
	});
	// A long list must not be freed by a chain of destructors.
	Game_object::ring_release(first_object, [](Game_object* obj) {
		obj->chunk = nullptr;
		obj->clear_dependencies();
	});
}

void World_chunk::warn_if_iterating() const {
	if (iterating != 0) {
		std::cerr << "Danger! Danger! Object list modified while being iterated." << std::endl;
	}
}

World_chunk* World_chunk::neighbour(int dx, int dy) const {
	return map->get_chunk(wrap_chunk(cx + dx), wrap_chunk(cy + dy));
}

Chunk_cache& World_chunk::need_cache() {
	return cache ? *cache : ensure_cache();
}

bool World_chunk::has_complete_cache() const {
	return cache && cache->chunk == this;
}

void World_chunk::withdraw_blocking() {
	// From now on this chunk's objects are no longer counted, also by the
	// recounts below.
	if (cache) {
		cache->chunk = nullptr;
	}
	walk_objects([this](Game_object* obj) {
		const Shape_info& info = obj->get_info();
		const int height = info.get_3d_height();
		if (height == 0 || !info.is_solid() || obj->to_egg()) {
			return;
		}
		for_each_chunk_in(
		    *map, obj->ground_rect(),
		    [&](World_chunk& c, const Tile_rect& part) {
			    if (&c != this && c.has_complete_cache()) {
				    c.cache->remove_blocking(part.x, part.y, part.x + part.w - 1, part.y + part.h - 1,
				                             obj->get_lift(), height, obj);
			    }
		    },
		    false);
	});
}

Chunk_cache& World_chunk::ensure_cache() {
	// The caches of other chunks count this chunk's objects on their own:
	// a new cache here changes nothing there.
	if (cache) {
		cache->chunk = nullptr;
	}
	cache = std::make_shared<Chunk_cache>();
	// Kept while the set-up fills it.
	std::shared_ptr<Chunk_cache> hold = cache;
	hold->setup(*this);
	return *hold;
}

void World_chunk::release_cache() {
	if (cache) {
		cache->chunk = nullptr;
	}
	if (terrain) {
		terrain->remove_client();
	}
	terrain = nullptr;
	cache.reset();
	tile_levels.reset();
}

void World_chunk::add_light(Game_object* obj) {
	if (tile_levels && tile_levels[static_cast<size_t>(obj->get_ty() * 16 + obj->get_tx())] != 0) {
		lights_on_levels.insert(obj);
	} else {
		lights.insert(obj);
	}
}

void World_chunk::remove_light(Game_object* obj) {
	// Levels may have been set since the light came: look in both sets.
	lights_on_levels.erase(obj);
	lights.erase(obj);
}

void World_chunk::add(Game_object* obj) {
	obj->chunk = this;
	const Paint_box box(*obj);
	warn_if_iterating();
	if (first_nonflat == obj) {
		std::cerr << "Danger! Danger! Object being placed before itself." << std::endl;
	} else {
		Game_object::ring_insert(first_object, first_nonflat, obj);
	}
	const Shape_info& info = *box.info;
	if (!is_flat(*obj, info)) {
		add_dependencies(obj, box);
		if (overlap_index) {
			const Game_window* gwin = Game_window::get_instance();
			// Without a window, the box has no screen rectangle to share.
			overlap_index->insert(obj, *gwin, gwin ? &box : nullptr);
		}
		if (from_south) {
			neighbour(0, 1)->add_dependencies(obj, box);
		}
		if (from_east) {
			neighbour(1, 0)->add_dependencies(obj, box);
		}
		if (from_southeast) {
			neighbour(1, 1)->add_dependencies(obj, box);
		}
		// The world's west and north edges are not crossed.
		const bool reaches_west = obj->tx < box.xs && cx != 0;
		const bool reaches_north = obj->ty < box.ys && cy != 0;
		if (reaches_west) {
			World_chunk* west_chunk = map->get_chunk(cx - 1, cy);
			west_chunk->add_dependencies(obj, box);
			west_chunk->from_east++;
			if (reaches_north) {
				World_chunk* northwest_chunk = map->get_chunk(cx - 1, cy - 1);
				northwest_chunk->add_dependencies(obj, box);
				northwest_chunk->from_southeast++;
			}
		}
		if (reaches_north) {
			World_chunk* north_chunk = map->get_chunk(cx, cy - 1);
			north_chunk->add_dependencies(obj, box);
			north_chunk->from_south++;
		}
		first_nonflat = obj;
	}
	Chunk_cache::update_object(*this, obj, true);
	if (info.get_object_light(obj->get_framenum()) > 0) {
		add_light(obj);
	}
	if (obj->lift > 4 && info.get_shape_class() == building_class) {
		high_building = true;
	}
}

World_chunk::Bulk_placing::Bulk_placing() {
	++bulk_placings;
}

World_chunk::Bulk_placing::~Bulk_placing() {
	if (--bulk_placings == 0) {
		Overlap_index::links().forget_numbers();
		Overlap_index::settle_all();
		for (World_chunk* chunk : indexed_chunks) {
			Overlap_index::give_back(std::move(chunk->overlap_index));
		}
		indexed_chunks.clear();
		known_patterns.clear();
	}
}

World_chunk::Overlap_index& World_chunk::need_overlap_index(const Game_window& gwin, const Game_object* placed) {
	if (!overlap_index) {
		overlap_index = Overlap_index::take();
		indexed_chunks.push_back(this);
		// To the end of the ring, which is the first object again when the
		// chunk holds nothing flat.
		for (Game_object* obj = first_nonflat; obj;) {
			if (obj != placed) {
				overlap_index->insert(obj, gwin);
			}
			obj = obj->next.get();
			if (obj == first_object.get()) {
				break;
			}
		}
	}
	return *overlap_index;
}

void World_chunk::add_dependencies(Game_object* newobj, const Paint_box& box) {
	if (!first_nonflat) {
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return;
	}
	Actor* const new_actor = newobj->to_actor();
	const bool new_lying = new_actor && is_lying_frame(newobj->get_framenum());
	const Barge_object* const barge = gwin->get_moving_barge();
	const bool barge_rules = barge && barge->get_lift() != 0;
	const bool new_on_barge = barge_rules && (newobj == barge || barge->has_object(newobj));

	Iteration_guard guard(*this);
	// Every pair of objects whose areas do not meet stays unordered, but for
	// the barge's rules and Serpent Isle's tie-break, which look further.
	const bool meeting_only = !barge_rules && !(game_type == SERPENT_ISLE && newobj->get_shapenum() == si_tiebreak_shape);
	if (bulk_placings > 0 && meeting_only) {
		add_overlap_dependencies(newobj, box, *gwin, new_actor, new_lying);
		return;
	}
	Game_object_shared obj = first_nonflat->shared_from_this();
	while (obj) {
		Game_object_shared following = obj->next == first_object ? nullptr : obj->next;
		Game_object* other = obj.get();
		obj = std::move(following);
		if (other == newobj) {
			continue;
		}
		order_against(newobj, box, other, gwin, new_actor, new_lying, barge, barge_rules, new_on_barge);
	}
}

void World_chunk::add_overlap_dependencies(Game_object* newobj, const Paint_box& box, const Game_window& gwin,
                                           Actor* new_actor, bool new_lying) {
	Overlap_index& index = need_overlap_index(gwin, newobj);
	const auto link = [newobj](Game_object* other, int r) {
		if (r == 1) {
			newobj->dependencies.insert(other);
			other->dependors.insert(newobj);
		} else if (r == -1) {
			newobj->dependors.insert(other);
			other->dependencies.insert(newobj);
		}
	};
	for (Game_object* actor : index.actors) {
		if (actor != newobj) {
			link(actor, order_of(newobj, box, actor, gwin.object_screen_rect(actor), new_actor, new_lying, nullptr,
			                     false, false));
		}
	}
	const Game_window::Rect& a = box.area;
	if (empty_rect(a)) {
		return;
	}
	// The placed object's own links, gathered and then added in one go each.
	static Gathered painted_before;
	static Gathered painted_after;
	painted_before.count = 0;
	painted_after.count = 0;
	// Only tiles that ever held a picture can meet it.
	for (const uint16_t t : index.used) {
		const Overlap_index::Bounds& b = index.bounds[t];
		if (!b.any || b.x1 <= a.x || a.x + a.w <= b.x0 || b.y1 <= a.y || a.y + a.h <= b.y0) {
			continue;
		}
		for (Overlap_index::Group& g : index.tiles[t]) {
			if (!rects_meet(a, g.rect)) {
				continue;
			}
			// Alike objects have alike orders: the first answers for all. No
			// indexed object is an actor, so the rules of sleepers and
			// standing actors come in only when the placed one is.
			const int r = new_actor ? order_of(newobj, box, g.members.front(), g.rect, new_actor, new_lying, nullptr,
			                                   false, false)
			                        : Paint_box::compare(box, g.box);
			if (r == 0) {
				continue;
			}
			const size_t count = g.members.size();
			Game_object* const* members = g.members.data();
			(r == 1 ? painted_before : painted_after).add(members, count, newobj);
			if (count == 1) {
				if (members[0] == newobj) {
					continue;
				}
				Overlap_index::links().add(g.number, r == 1, newobj);
			} else {
				index.pending_of(g, t, r == 1).push_back(newobj);
			}
		}
	}
	insert_all(newobj->dependencies, painted_before.objects.data(), painted_before.count);
	insert_all(newobj->dependors, painted_after.objects.data(), painted_after.count);
}

void World_chunk::order_against(Game_object* newobj, const Paint_box& box, Game_object* other,
                                const Game_window* gwin, Actor* new_actor, bool new_lying, const Barge_object* barge,
                                bool barge_rules, bool new_on_barge) {
	const int r = order_of(newobj, box, other, gwin->object_screen_rect(other), new_actor, new_lying, barge,
	                       barge_rules, new_on_barge);
	if (r == 1) {
		newobj->dependencies.insert(other);
		other->dependors.insert(newobj);
	} else if (r == -1) {
		other->dependencies.insert(newobj);
		newobj->dependors.insert(other);
	}
}

void World_chunk::remove(Game_object* obj) {
	if (obj->get_chunk() != this) {
		assertion_failed("objs/chunks", __LINE__, "remove->get_chunk() == this");
	}
	Chunk_cache::update_object(*this, obj, false);
	if (bulk_placings > 0) {
		// Its partners must know it, to forget it. The log is handed over
		// whole: each link goes once, however many objects leave. Groups
		// hold links only for the objects they were ordered against: those
		// of the object's own chunk and the eight around.
		Overlap_index::links().settle();
		for (int dy = -1; dy <= 1; dy++) {
			for (int dx = -1; dx <= 1; dx++) {
				World_chunk* near = map->find_chunk(wrap_chunk(cx + dx), wrap_chunk(cy + dy));
				if (near && near->overlap_index) {
					near->overlap_index->settle();
				}
			}
		}
	}
	obj->clear_dependencies();
	if (overlap_index) {
		overlap_index->erase(obj);
	}
	const Shape_info& info = obj->get_info();
	if (!is_flat(*obj, info)) {
		const int frame = obj->get_framenum();
		const bool reaches_west = obj->tx < info.get_3d_xtiles(frame) && cx != 0;
		const bool reaches_north = obj->ty < info.get_3d_ytiles(frame) && cy != 0;
		if (reaches_west) {
			map->get_chunk(cx - 1, cy)->from_east--;
			if (reaches_north) {
				map->get_chunk(cx - 1, cy - 1)->from_southeast--;
			}
		}
		if (reaches_north) {
			map->get_chunk(cx, cy - 1)->from_south--;
		}
	}
	if (info.get_object_light(obj->get_framenum()) > 0) {
		remove_light(obj);
	}
	if (first_nonflat == obj) {
		first_nonflat = obj->next == first_object ? nullptr : obj->next.get();
	}
	obj->chunk = nullptr;
	warn_if_iterating();
	Game_object::ring_unlink(first_object, obj);
}

void World_chunk::add_egg(Egg_object* egg) {
	add(egg);
	egg->init_area();
	need_cache();
	Chunk_cache::update_egg(*this, egg, true);
}

void World_chunk::remove_egg(Egg_object* egg) {
	// Also without a cache here: the caches of other chunks must not keep it.
	Chunk_cache::update_egg(*this, egg, false);
	remove(egg);
}

void World_chunk::set_pattern(Chunk_flats* flats) {
	if (terrain) {
		terrain->remove_client();
		std::vector<Game_object_shared> old_terrain;
		walk_objects([&old_terrain](Game_object* obj) {
			if (obj->to_terrain()) {
				old_terrain.push_back(obj->shared_from_this());
			}
		});
		// Taken away as a temporary removal: the outgoing pattern, which
		// other chunks may share, keeps its own ground.
		for (const Game_object_shared& obj : old_terrain) {
			Game_object_shared keep;
			obj->remove_self(&keep);
		}
	}
	terrain = flats;
	if (!terrain) {
		return;
	}
	terrain->add_client();
	const auto kinds_of = [](const Chunk_flats& pattern, Pattern_kinds& kinds) {
		// A pattern repeats a few flats over its tiles: each is looked up
		// once, and the tiles after it reuse the answer.
		struct Seen {
			int shape, frame;
			Flat_kind kind;
		};
		std::array<Seen, 8> seen;
		size_t seen_count = 0;
		size_t seen_next = 0;
		for (size_t t = 0; t < kinds.size(); t++) {
			const ShapeID& id = pattern.get_flat(static_cast<int>(t % c_tiles_per_chunk),
			                                     static_cast<int>(t / c_tiles_per_chunk));
			const int shape = id.get_shapenum();
			const int frame_num = id.get_framenum();
			size_t i = 0;
			while (i < seen_count && (seen[i].shape != shape || seen[i].frame != frame_num)) {
				i++;
			}
			if (i < seen_count) {
				kinds[t] = seen[i].kind;
				continue;
			}
			const Shape_frame* frame = id.lookup_frame().frame;
			Flat_kind kind = Flat_kind::flat;
			if (frame && frame->is_rle()) {
				kind = id.get_info().is_animated() ? Flat_kind::animated : Flat_kind::standing;
			}
			kinds[t] = kind;
			seen[seen_next] = {shape, frame_num, kind};
			seen_next = (seen_next + 1) % seen.size();
			seen_count = std::min(seen_count + 1, seen.size());
		}
	};
	Pattern_kinds own;
	const Pattern_kinds* kinds = nullptr;
	if (bulk_placings > 0) {
		for (const auto& [pattern, known] : known_patterns) {
			if (pattern == terrain) {
				kinds = known.get();
				break;
			}
		}
		if (!kinds) {
			auto made = std::make_unique<Pattern_kinds>();
			kinds_of(*terrain, *made);
			kinds = made.get();
			known_patterns.emplace_back(terrain, std::move(made));
		}
	} else {
		kinds_of(*terrain, own);
		kinds = &own;
	}
	for (int ty = 0; ty < c_tiles_per_chunk; ty++) {
		for (int tx = 0; tx < c_tiles_per_chunk; tx++) {
			const Flat_kind kind = (*kinds)[static_cast<size_t>(ty * c_tiles_per_chunk + tx)];
			if (kind == Flat_kind::flat) {
				continue;
			}
			const ShapeID& id = terrain->get_flat(tx, ty);
			Game_object_shared obj;
			if (kind == Flat_kind::animated) {
				obj = Game_object::create<Animated_object>(id.get_shapenum(), id.get_framenum(), tx, ty, 0);
			} else {
				obj = object_pool::make_shared<Terrain_game_object>(id.get_shapenum(), id.get_framenum(), tx, ty, 0);
			}
			add(obj.get());
		}
	}
}

void World_chunk::set_tile_levels(const Tile_rect& rect, int value) {
	if (!tile_levels) {
		tile_levels = std::make_unique<uint8_t[]>(256);
	}
	const uint8_t level = static_cast<uint8_t>(game_type == SERPENT_ISLE ? 5 : value);
	for (int y = rect.y; y < rect.y + rect.h; y++) {
		for (int x = rect.x; x < rect.x + rect.w; x++) {
			tile_levels[static_cast<size_t>(y * 16 + x)] = level;
		}
	}
}

void World_chunk::setup_tile_levels() {
	walk_objects([this](Game_object* obj) {
		const Shape_info& info = obj->get_info();
		if (info.get_shape_class() != building_class) {
			return;
		}
		const int mountain_top = info.get_mountain_top_type();
		Tile_rect rect;
		if (mountain_top == 1) {
			const bool whole_chunk = (info.get_tfa(2) & 0x80) != 0 && obj->get_framenum() == 0;
			rect = whole_chunk ? Tile_rect{cx * c_tiles_per_chunk, cy * c_tiles_per_chunk, 16, 16}
			                   : obj->ground_rect();
		} else if (mountain_top == roof_mountain_top) {
			roof_quadrants |= static_cast<uint8_t>(1 << ((obj->get_ty() / 8) * 2 + obj->get_tx() / 8));
			rect = obj->ground_rect();
		} else {
			return;
		}
		const int level = obj->get_lift();
		for_each_chunk_in(*map, rect,
		                  [level](World_chunk& chunk, const Tile_rect& part) { chunk.set_tile_levels(part, level); });
	});
	if (tile_levels) {
		std::vector<Game_object*> all(lights.begin(), lights.end());
		all.insert(all.end(), lights_on_levels.begin(), lights_on_levels.end());
		lights.clear();
		lights_on_levels.clear();
		for (Game_object* light : all) {
			add_light(light);
		}
	}
}

void World_chunk::write_ifix_objects(ODataSource& out, bool v2) {
	walk_objects_for_saving([&out, v2](Game_object* obj) { obj->write_ifix(out, v2); });
}

int World_chunk::collect_movable_objects(std::vector<Game_object_shared>& objects,
                                         std::vector<std::shared_ptr<Actor>>& actors) {
	int size = 0;
	bool unwritable = false;
	walk_objects([&](Game_object* obj) {
		Game_object_shared held = obj->shared_from_this();
		Actor* actor = obj->to_actor();
		if (actor && !(actor->is_monster() && actor->get_flag(18))) {
			actors.emplace_back(held, actor);
			return;
		}
		const int s = obj->ireg_size();
		if (s < 0) {
			unwritable = true;
		} else {
			size += s;
		}
		objects.push_back(std::move(held));
	});
	return unwritable ? -1 : size;
}

int World_chunk::roof_above(int tx, int ty, int lift) {
	const Chunk_cache& c = need_cache();
	for (int z = lift + 4; z < 256; z++) {
		if (c.is_lift_blocked(tx, ty, z)) {
			return z;
		}
	}
	return 255;
}

void World_chunk::trigger_eggs(Game_object* obj, int x, int y, int lift, int old_x, int old_y, bool must) {
	Chunk_cache& c = need_cache();
	const uint16_t mask = c.get_egg_bits(x % c_tiles_per_chunk, y % c_tiles_per_chunk);
	if (mask != 0) {
		c.trigger_eggs(obj, *this, x, y, lift, old_x, old_y, mask, must);
	}
}

namespace {
World_chunk* chunk_of_tile(Tile_pos& tile) {
	const Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin ? gwin->get_map() : nullptr;
	if (!map) {
		return nullptr;
	}
	tile.x = static_cast<int16_t>(wrap_tile(tile.x));
	tile.y = static_cast<int16_t>(wrap_tile(tile.y));
	return map->get_chunk(tile.x / c_tiles_per_chunk, tile.y / c_tiles_per_chunk);
}
} // namespace

Game_object* World_chunk::find_object_at(Tile_pos& tile) {
	World_chunk* chunk = chunk_of_tile(tile);
	if (!chunk) {
		return nullptr;
	}
	Game_object* found = nullptr;
	chunk->walk_objects([&](Game_object* obj) {
		if (obj->occupies_tile(tile)) {
			found = obj;
			return true;
		}
		return false;
	});
	return found;
}

Game_object* World_chunk::find_door_at(Tile_pos& tile) {
	World_chunk* chunk = chunk_of_tile(tile);
	if (!chunk) {
		return nullptr;
	}
	// A door's footprint reaches west and north of its own tile, so a door
	// held by the chunk east, south or south-east can cover this tile too.
	for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
		World_chunk* near = dx == 0 && dy == 0 ? chunk : chunk->map->find_chunk(wrap_chunk(chunk->cx + dx),
		                                                                        wrap_chunk(chunk->cy + dy));
		if (!near) {
			continue;
		}
		if (Game_object* door = near->need_cache().door_at(tile)) {
			return door;
		}
	}
	return nullptr;
}
