#pragma once

#include <cstddef>

/// The descriptor the logger writes its lines to (standard error), as the platform writes it.
class LogDescriptor {
public:
    /// The platform's number of standard error.
    static int StandardError();

    /// Writes a first part of `data` (`size` > 0), waiting while the descriptor takes nothing:
    /// a host may hand us a non-blocking one it shares. The bytes written, or -1 once the
    /// descriptor takes nothing any more (closed, its reader gone).
    static long WriteSome(int descriptor, const char* data, std::size_t size);
};
