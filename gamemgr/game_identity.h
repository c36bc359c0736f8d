#ifndef LNTF_GAMEMGR_GAME_IDENTITY_H
#define LNTF_GAMEMGR_GAME_IDENTITY_H

#include <string>

class IDataSource;

// The identity a game's initgame.dat or a saved game carries: the short text
// that says which game it belongs to.

// The identity in a Flex (its entry named "identity") or zip archive (its
// entry "identity", any letter case; "*" when it has none). The fallback when
// there is no source, a Flex lacks the entry or the zip cannot be read. The
// name serves the message of file_read_exception, raised when the zip's
// identity entry cannot be opened.
std::string read_identity_from_source(const std::string& name, IDataSource* source, const std::string& fallback);
// The same for a file (the name may begin with a path alias); the fallback
// when it does not exist.
std::string read_game_identity(const std::string& name, const std::string& fallback);

#endif
