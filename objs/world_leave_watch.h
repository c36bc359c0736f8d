#ifndef LNTF_OBJS_WORLD_LEAVE_WATCH_H
#define LNTF_OBJS_WORLD_LEAVE_WATCH_H

class Game_object;

// The one notice of an object leaving the world: removed for good (a
// removal that keeps it for a move does not count), deleted, or its whole
// world replaced by a reload or a restore. A weak reference only expires
// when the last owner lets go; whoever keeps an object across frames and
// must let go the moment it leaves, even while someone else still owns it
// (a window showing it, a drag, the map editor's open object, a pending
// conversation), watches as well. A watch is told on the main thread, at
// any depth of the engine's own code: it only lets go of what it holds or
// marks it gone, and never deletes what may be running.
class World_leave_watch {
public:
	World_leave_watch();
	virtual ~World_leave_watch();
	World_leave_watch(const World_leave_watch&) = delete;
	World_leave_watch& operator=(const World_leave_watch&) = delete;

	// obj is leaving; null when every object of the world is. Compare its
	// address only: it may be in the middle of its destruction.
	virtual void object_leaving(const Game_object* obj) = 0;

private:
	friend void tell_object_leaving(const Game_object* obj);
	World_leave_watch* prev = nullptr;
	World_leave_watch* next = nullptr;
};

// Tells every watch; null: the world is replaced (told before its objects
// go, so that nothing kept from the old world reaches the new one).
void tell_object_leaving(const Game_object* obj);
inline void tell_world_replaced() {
	tell_object_leaving(nullptr);
}

#endif
