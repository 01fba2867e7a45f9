#pragma once

// The plumbing's own constants.
namespace corvane {

/// The extension (after the last dot) of the folder a plugin is installed in.
inline constexpr const char* kPluginFolderExtension = "sdPlugin";

}  // namespace corvane
