#ifndef LNTF_GAMEMGR_USER_BREAK_H
#define LNTF_GAMEMGR_USER_BREAK_H

// Raised inside a full-screen sequence when the player ends it: a break
// abandons the whole sequence (Escape, a double click); a skip ends the
// current part and goes on with the next (Return, Space). A handler of the
// break also takes a skip; a sequence that goes on after a skip catches the
// skip itself. Neither leaves the sequence that raised it.
class UserBreakException {
public:
	virtual ~UserBreakException() = default;
};

class UserSkipException : public UserBreakException {};

#endif
