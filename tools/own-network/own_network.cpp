// Runs the program on the rest of its command line in a network namespace of its own, with only
// the loopback interface, up. Each test that binds the companion's fixed port then has a port
// 32132 of its own, so such tests run side by side; the demo and the test suites run in one so
// that the Corvane application beside them keeps its port. Exits 125, with the reason, when no
// namespace can be made (as root, or as another user where unprivileged user namespaces are
// allowed).
//
// With CORVANE_TEST_SHARED_NETWORK=1 it runs the program in the caller's namespace: Wine makes a
// Windows program's sockets in its server, whose namespace is the caller's, so the tests of the
// Windows executables share it, and their caller runs them one at a time.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kCannotRun = 125;

bool WriteFile(const char* path, const std::string& text) {
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(file);
    return written;
}

/// A new network namespace; without the right to make one, inside a new user namespace that
/// maps this user onto itself (so files keep their owner and the program keeps its rights).
bool EnterOwnNetwork() {
    if (unshare(CLONE_NEWNET) == 0) {
        return true;
    }
    const std::string uid = std::to_string(getuid());
    const std::string gid = std::to_string(getgid());
    return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 &&
           WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", uid + " " + uid + " 1\n") &&
           WriteFile("/proc/self/gid_map", gid + " " + gid + " 1\n");
}

bool LoopbackUp() {
    const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    close(control);
    return up;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: own_network PROGRAM [ARGUMENT...]\n");
        return kCannotRun;
    }
    const char* shared = std::getenv("CORVANE_TEST_SHARED_NETWORK");
    const bool ownNetwork = shared == nullptr || std::strcmp(shared, "1") != 0;
    if (ownNetwork && (!EnterOwnNetwork() || !LoopbackUp())) {
        std::fprintf(stderr, "own_network: cannot make a network namespace of its own: %s\n",
                     std::strerror(errno));
        return kCannotRun;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "own_network: cannot start %s: %s\n", argv[1], std::strerror(errno));
    return kCannotRun;
}
