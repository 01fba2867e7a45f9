#pragma once

#include <string>

/// The long form of a Windows path, whose every component is spelled as the file system keeps
/// it: an 8.3 short name such as CORVAN~1.SDP becomes the folder's real name.
class LongPathName {
public:
    /// `path` (UTF-8) with its components made long; `path` itself when the file system cannot
    /// tell, for one when a component does not exist or cannot be read.
    static std::string Of(const std::string& path);
};
