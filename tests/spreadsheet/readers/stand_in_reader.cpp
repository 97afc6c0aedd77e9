// A stand-in for the spreadsheet reader process that gives the answer a test wrote, as a reader
// taken over by a file could: the files of the folder QM_STAND_IN_DIR say what.
//   stream   the bytes it sends on the channel
//   shared   bytes put in a shared memory file passed with the first of them
//   seals    the seals that file gets, as a number (all four when absent)
//   plain    present: `shared` itself is passed, an ordinary file
//   stall    present: it then writes `sent` and waits to be stopped
//   sparse   present: whole pages of zeros in `shared` are left as holes, not written
//   length   the shared file's size in the end, as a number (holes past what was written)
//   child    present: it first tries to start a child of its own that sleeps, its id in
//            `child.pid` (or why it could not); the child leaves the stand-in's process group
//            when the file says how: "setsid" or "setpgid"
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/process/child_side.h"

namespace {

std::string dir() {
    const char* d = std::getenv("QM_STAND_IN_DIR");
    return d ? d : ".";
}

bool has(const std::string& name) {
    return ::access((dir() + '/' + name).c_str(), F_OK) == 0;
}

std::string contents(const std::string& name) {
    std::ifstream in(dir() + '/' + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main() {
    const int channel = qm::child::kChannelFd;
    qm::child::endWithParent(0, channel);
    if (has("child")) {
        const std::string how = contents("child");
        const pid_t child = ::fork();
        if (child == 0) {
            if (how == "setsid") ::setsid();
            if (how == "setpgid") ::setpgid(0, 0);
            for (;;) ::pause();
        }
        const int error = errno;
        std::ofstream(dir() + "/child.pid")
            << (child > 0 ? std::to_string(child)
                          : "refused: " + std::string(std::strerror(error)));
    }
    const std::string stream = contents("stream");
    int pass = -1;
    if (has("plain")) {
        pass = ::open((dir() + "/shared").c_str(), O_RDONLY | O_CLOEXEC);
    } else if (has("shared")) {
        const std::string shared = contents("shared");
        pass = ::memfd_create("stand-in", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (pass < 0) return 4;
        constexpr std::size_t kPage = 4096;
        for (std::size_t at = 0; at < shared.size(); at += kPage) {
            const std::size_t n = std::min(kPage, shared.size() - at);
            if (has("sparse") && n == kPage && shared.find_first_not_of('\0', at) >= at + kPage)
                continue;
            if (::pwrite(pass, shared.data() + at, n, off_t(at)) != ssize_t(n)) return 4;
        }
        const long long length = has("length") ? std::atoll(contents("length").c_str())
                                               : static_cast<long long>(shared.size());
        if (::ftruncate(pass, off_t(length)) != 0) return 4;
        const int seals = has("seals") ? std::atoi(contents("seals").c_str())
                                       : F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
        if (seals && ::fcntl(pass, F_ADD_SEALS, seals) != 0) return 5;
    }
    if (!qm::child::sendWithDescriptor(channel, stream.data(), stream.size(), pass)) return 6;
    if (has("stall")) {
        std::fclose(std::fopen((dir() + "/sent").c_str(), "w"));
        for (;;) ::pause();
    }
    return 0;
}
