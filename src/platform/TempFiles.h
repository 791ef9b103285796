// Files the player writes under fixed names ("temp.swf", "splash.swf") in its temporary directory.
//
// A fixed name in a directory other users can write to (a shared /tmp) lets one of them plant a
// symbolic link there and have the player overwrite a file of the victim's. So the temporary
// directory is a private one: "quire-<uid>" below $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp,
// created with mode 0700 and accepted only when it is a real directory owned by the user with no
// access for others. Files are written without following links and atomically: the data goes to
// a new file of a unique name, which is then renamed over the fixed name.
#pragma once
#include <cstdint>
#include <string>

#include "platform/Streams.h"

namespace quire {

// The private temporary directory, with its trailing separator. Creates it when missing.
// Raises EFCreateError when it cannot be made or is not safe to use.
std::string GetPrivateTempDirectory();

// Writes Count bytes of Source, from its current position (Count 0: the whole stream from its
// start), to FileName: into a new file beside it, then renamed over FileName. Mode is the new
// file's permission bits. Raises EFCreateError or EStreamError; nothing is left half-written.
void SaveStreamToFileAtomic(TStream& Source, int64_t Count, const std::string& FileName, unsigned Mode = 0600);

} // namespace quire
