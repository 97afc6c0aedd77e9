// A stand-in for the spreadsheet reader process that gives the answer a test wrote, as a reader
// taken over by a file could: the files of the folder QM_STAND_IN_DIR say what.
//   stream   the bytes it sends on the channel
//   shared   bytes put in a shared memory file passed with the first of them
//   seals    the seals that file gets, as a number (all four when absent)
//   plain    present: `shared` itself is passed, an ordinary file
//   stall    present: it then writes `sent` and waits to be stopped
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    const std::string stream = contents("stream");
    int pass = -1;
    if (has("plain")) {
        pass = ::open((dir() + "/shared").c_str(), O_RDONLY | O_CLOEXEC);
    } else if (has("shared")) {
        const std::string shared = contents("shared");
        pass = ::memfd_create("stand-in", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (pass < 0 || ::write(pass, shared.data(), shared.size()) != ssize_t(shared.size()))
            return 4;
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
