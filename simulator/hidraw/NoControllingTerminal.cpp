// SPDX-License-Identifier: GPL-3.0-or-later
// korvane-hidraw-noctty: preloaded before umockdev's library into the programs that
// korvane-image serve-hidraw runs. The emulated /dev/hidrawN is a pseudo-terminal; a real hidraw
// node is not. A program that opens a terminal without O_NOCTTY while it leads a session that
// has none (started with setsid, or by a service manager) makes that terminal its controlling
// terminal, and the meter's hang-up (an unplug, the end of serve-hidraw) then sends it SIGHUP,
// which a real node never does. hidapi opens the node with O_RDWR | O_CLOEXEC only: every open
// of a /dev/hidraw path is made here with O_NOCTTY added, so that the emulated node can never
// become a controlling terminal. Other paths pass through unchanged.

#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

namespace {

bool isHidrawNode(const char* path)
{
    static const char Prefix[] = "/dev/hidraw";
    return path && std::strncmp(path, Prefix, sizeof Prefix - 1) == 0;
}

int withoutTerminal(const char* path, int flags)
{
    return isHidrawNode(path) ? flags | O_NOCTTY : flags;
}

// The mode argument is there only when the flags create a file.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int))
                                                                 : mode_t(0);
}

template<typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);
using OpenChecked = int (*)(const char*, int);

} // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const Open real = next<Open>("open");
    return real(path, withoutTerminal(path, flags), mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const Open real = next<Open>("open64");
    return real(path, withoutTerminal(path, flags), mode);
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const OpenAt real = next<OpenAt>("openat");
    return real(folder, path, withoutTerminal(path, flags), mode);
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const OpenAt real = next<OpenAt>("openat64");
    return real(folder, path, withoutTerminal(path, flags), mode);
}

// The checked forms that _FORTIFY_SOURCE compiles open() into when the flags are not constant.
__attribute__((visibility("default"))) int __open_2(const char* path, int flags)
{
    static const OpenChecked real = next<OpenChecked>("__open_2");
    return real(path, withoutTerminal(path, flags));
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags)
{
    static const OpenChecked real = next<OpenChecked>("__open64_2");
    return real(path, withoutTerminal(path, flags));
}

} // extern "C"
