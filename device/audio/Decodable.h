// Whether GStreamer, as installed, can decode an audio file: checked when a folder is
// scanned, so that a file the player would fail on never reaches the library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace audio {

// Why the file at `path` cannot be decoded, or none when it can. GStreamer's type finders
// name what the file's first bytes hold (after an ID3v2 tag), and the registry answers
// whether an installed plug-in decodes it: an audio decoder for it, or a demuxer for it and an
// audio decoder for `codec`, the caps of the stream inside ("audio/x-vorbis"), when the caller
// knows them. Nothing is decoded, so that the check stays cheap; a file whose head is sound
// and whose audio is damaged further on passes. Safe to call from several threads.
std::optional<std::string> whyUndecodable(const std::string& path, const std::string& codec = "");
// The same of a file open for reading (read with pread: its offset is left as it was).
std::optional<std::string> whyUndecodable(int fd, const std::string& codec = "");

// What GStreamer's type finders take the bytes at the start of a file for, as caps, the way
// its helper for data answers; "" when none knows them. Safe to call from several threads.
std::string contentTypeOf(const std::vector<uint8_t>& head);

}  // namespace audio
