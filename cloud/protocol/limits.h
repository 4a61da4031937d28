#pragma once
// Limits that both ends enforce; docs/cloud-protocol.md lists them for people.

#include <cstddef>

namespace tallowick::cloud::limits {

inline constexpr int protocolVersion = 1;
// A text frame, and a document's encoded fields.
inline constexpr std::size_t maxFrameBytes = 1024 * 1024;
inline constexpr std::size_t maxDocumentBytes = 1024 * 1024;
// A frame beyond this is not even read: the socket is closed (1009).
inline constexpr std::size_t hardFrameBytes = 4 * 1024 * 1024;
inline constexpr std::size_t maxSegmentBytes = 1500;
inline constexpr std::size_t maxPathSegments = 10;
inline constexpr std::size_t maxFieldNameBytes = 1500;
// Maps and arrays inside a document, and JSON nesting of a whole frame.
inline constexpr int maxValueDepth = 20;
inline constexpr int maxJsonDepth = 64;
inline constexpr int maxListenersPerSocket = 100;
inline constexpr int maxQueryLimit = 10000;
inline constexpr std::size_t generatedIdLength = 20;

} // namespace tallowick::cloud::limits
