#pragma once

#include <string>

// Decodes every video picture of a clip with `threads` decoding threads and
// answers how many there were (0 when the clip cannot be opened). The two
// run the same libavcodec decoder with the same thread count: the engine's
// decoder context with the player's switches, and the library's plain
// read/send/receive loop, which is what the ffmpeg tool runs.
namespace clipdecode {

int withEngine(const std::string& clip, int threads);
int withLibavcodec(const std::string& clip, int threads);

}  // namespace clipdecode
