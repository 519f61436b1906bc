/*
 * Helpers a benchmark uses to act on the virtual LAN. One opens a socket inside another network
 * namespace by switching the calling thread there and back. One finds this process's own UDP
 * socket on a port by walking /proc/self/fd, and another shrinks that socket's receive buffer. The
 * last drops root for a named user.
 */
#include "vlan_env.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace nimbrel::bench {

int socketInNamespace(const std::string& netns, int domain, int type, int protocol)
{
    // Both handles are opened before any switch, because the handle to the current namespace is
    // the only way back once setns has moved the thread.
    const int self = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (self < 0 || target < 0 || ::setns(target, CLONE_NEWNET) != 0) {
        ::close(self);
        ::close(target);
        throw std::runtime_error("cannot enter namespace " + netns);
    }
    // setns moved this thread only; it goes back before anything else can run here.
    const int fd = ::socket(domain, type, protocol);
    // The return is tried even when socket failed, so a failed socket does not leave the thread in
    // the other namespace.
    const bool back = ::setns(self, CLONE_NEWNET) == 0;
    ::close(self);
    ::close(target);
    if (!back)
        throw std::runtime_error("cannot return from namespace " + netns);
    if (fd < 0)
        throw std::runtime_error("cannot open a socket in namespace " + netns);
    return fd;
}

int ownSocketBoundTo(std::uint16_t port)
{
    DIR* directory = ::opendir("/proc/self/fd");
    if (directory == nullptr)
        return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(directory)) {
        // Names are descriptor numbers. "." and ".." become 0 through atoi and fall under fd <= 2,
        // as the standard streams do. The directory's own descriptor is no socket and fails
        // getsockname.
        const int fd = std::atoi(entry->d_name);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        int type = 0;
        socklen_t typeLength = sizeof type;
        if (fd <= 2 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_DGRAM)
            continue;
        // The first IPv4 datagram socket on the port wins; the scan stops there.
        found = fd;
        break;
    }
    ::closedir(directory);
    return found;
}

void capReceiveBuffer(std::uint16_t port, int bytes)
{
    const int fd = ownSocketBoundTo(port);
    // Throws both when no socket of this process holds the port and when the kernel refuses the
    // size.
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        throw std::runtime_error("cannot cap the window's receive buffer");
}

void becomeUser(const std::string& name)
{
    const passwd* user = ::getpwnam(name.c_str());
    if (user == nullptr)
        throw std::runtime_error("no user " + name);
    // Groups and the group id are dropped while still root, because after setuid they can no
    // longer be changed. The geteuid test catches a root that was kept.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
        ::setuid(user->pw_uid) != 0 || ::geteuid() == 0)
        throw std::runtime_error("cannot become user " + name);
    // A change of user makes /proc/self root's; the benchmark still reads its own descriptors.
    ::prctl(PR_SET_DUMPABLE, 1);
}

} // namespace nimbrel::bench
