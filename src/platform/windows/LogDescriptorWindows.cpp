#include <io.h>

#include <climits>
#include <cstdio>

#include "base/RetryInterrupted.h"
#include "platform/LogDescriptor.h"

// _write reports no would-block to wait on: the descriptor is written as the C runtime writes it.

int LogDescriptor::StandardError() {
    return _fileno(stderr);
}

long LogDescriptor::WriteSome(int descriptor, const char* data, std::size_t size) {
    const auto piece = static_cast<unsigned int>(size < INT_MAX ? size : INT_MAX);
    return RetryInterrupted([&] { return _write(descriptor, data, piece); }, InterruptedCall);
}
