#pragma once

// What the Disk Checker answers when a recording lacks its disk name or its comment, in every
// program that records a disk (the window's Search, velmora-cli record).
namespace RecordingRefusals {
inline constexpr const char* NoDiskName = "You Must Enter A Disk Name Or Number";
inline constexpr const char* NoComment = "You Must Enter A Filename Comment";
} // namespace RecordingRefusals
