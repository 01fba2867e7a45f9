// Declarations of the unified log calls the plugin makes, for the macOS compile-and-link check
// only: the cross compiler's headers have no os/log.h. A Mac build uses the system's header.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct os_log_s* os_log_t;
typedef uint8_t os_log_type_t;

#define OS_LOG_TYPE_DEFAULT ((os_log_type_t)0x00)

extern struct os_log_s _os_log_default;
#define OS_LOG_DEFAULT (&_os_log_default)

extern void* __dso_handle;

os_log_t os_log_create(const char* subsystem, const char* category);

void _os_log_impl(void* dso, os_log_t log, os_log_type_t type, const char* format, uint8_t* buffer,
                  uint32_t size);

#ifdef __cplusplus
}
#endif

// The compiler encodes the arguments as the log expects; the format string lives in its own
// section, where the log's reader finds it.
#define os_log(log, format, ...)                                                              \
    do {                                                                                      \
        __attribute__((section(                                                               \
            "__TEXT,__oslogstring,cstring_literals"))) static const char _corvane_format[] =  \
            format;                                                                           \
        uint8_t _corvane_buffer[__builtin_os_log_format_buffer_size(format, __VA_ARGS__)];    \
        _os_log_impl(&__dso_handle, (log), OS_LOG_TYPE_DEFAULT, _corvane_format,              \
                     (uint8_t*)__builtin_os_log_format(_corvane_buffer, format, __VA_ARGS__), \
                     (uint32_t)sizeof(_corvane_buffer));                                      \
    } while (0)
