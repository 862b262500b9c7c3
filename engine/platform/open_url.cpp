/*
 * Checks a web address and hands it to the desktop's opener as a child process. open_url first
 * filters the address through is_openable_url, then passes it as a single argument to
 * spawn_detached, which starts the program and leaves a detached thread to collect its exit
 * status. Success therefore means the opener was started, not that a page appeared.
 */
#include "engine/platform/open_url.hpp"
#include "engine/log/log.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace engine::platform {

namespace {

// Only the text is folded, so the prefix must be given in lower case.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool is_openable_url(std::string_view url) {
    const bool web = (starts_with_folded(url, "http://") && url.size() > 7) ||
                     (starts_with_folded(url, "https://") && url.size() > 8);
    if (!web)
        return false;
    // Read as unsigned, bytes from 0x80 up are not mistaken for control characters.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty())
        return std::unexpected(std::string("no program given"));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer.
    args.push_back(nullptr);

    pid_t pid = 0;
    // The error number is the return value, not errno.
    const int status = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (status != 0)
        return std::unexpected(std::string("could not start ") + argv[0] + ": " + std::strerror(status));
    // The browser launcher may outlive the frame by seconds; waiting for it on a thread of its own
    // keeps the game running and the process table clean.
    std::thread([pid] {
        int ignored = 0;
        // A signal can interrupt the wait, so only EINTR repeats it.
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

std::expected<void, std::string> open_url(std::string_view url) {
    if (!is_openable_url(url))
        return std::unexpected("refused to open \"" + log::printable(url) +
                               "\": only http:// and https:// addresses are opened");
    auto spawned = spawn_detached({"xdg-open", std::string(url)});
    if (!spawned)
        return std::unexpected(spawned.error());
    return {};
}

} // namespace engine::platform
