#pragma once

// The platform layer's constants: how it reaches each platform's system log.
namespace corvane {

/// Subsystem and category of our lines in macOS's unified log, by which its reader filters.
inline constexpr const char* kUnifiedLogSubsystem = "com.corvane.remote";
inline constexpr const char* kUnifiedLogCategory = "plugin";

/// Where the system log's reader listens, on the platforms that reach it through a socket.
inline constexpr const char* kSystemLogSocketPath = "/dev/log";

/// A system log that is not there is looked for again at most this often.
inline constexpr int kSystemLogRetryMilliseconds = 1000;

}  // namespace corvane
