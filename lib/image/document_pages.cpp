#include "image/document_pages.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace telk {

namespace {

// Bytes taken from the pipe at a time.
constexpr std::size_t pipe_read_size = 65536;
// Ghostscript's messages shown at most: a hostile document can print without end.
constexpr long message_byte_limit = 16384;
// Descriptors of the child: the pages go to 3, the document is read from 4.
constexpr int child_pages_fd = 3;
constexpr int child_document_fd = 4;

long now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void close_fd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool is_eps(const uint8_t* head, std::size_t size)
{
    if (size >= 4 && head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 && head[3] == 0xC6) return true;
    const std::string_view start(reinterpret_cast<const char*>(head), size);
    const std::string_view first_line = start.substr(0, start.find_first_of("\r\n"));
    return first_line.starts_with("%!") && first_line.find("EPSF") != std::string_view::npos;
}

DocumentPages::~DocumentPages()
{
    stop();
}

void DocumentPages::stop()
{
    close_fd(pages_fd_);
    close_fd(messages_fd_);
    if (child_ > 0) {
        kill(child_, SIGKILL);
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
}

bool DocumentPages::start(int document)
{
    int pages[2], messages[2];
    if (pipe2(pages, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe for Ghostscript: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(messages, O_CLOEXEC) != 0) {
        error_ = std::string("no pipe for Ghostscript: ") + std::strerror(errno);
        close(pages[0]);
        close(pages[1]);
        return false;
    }
    const std::string resolution = options_.fine ? "-r204x196" : "-r204x98";
    const std::string last_page = "-dLastPage=" + std::to_string(options_.last_page);
    std::vector<std::string> arguments = {options_.ghostscript,
                                          "-q",
                                          "-dSAFER",
                                          "-dBATCH",
                                          "-dNOPAUSE",
                                          "-dNOPROMPT",
                                          "-dNOINTERPOLATE",
                                          "-sDEVICE=pgmraw",
                                          resolution,
                                          "-dTextAlphaBits=1",
                                          "-dGraphicsAlphaBits=1",
                                          // Text in any colour but white comes black:
                                          // grey text would otherwise be halftoned.
                                          "-dBlackText",
                                          "-sOutputFile=/dev/fd/" + std::to_string(child_pages_fd)};
    if (options_.last_page > 0) arguments.push_back(last_page);
    if (options_.eps) arguments.push_back("-dEPSCrop");
    arguments.push_back("-f");
    arguments.push_back("/dev/fd/" + std::to_string(child_document_fd));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The child: standard input from nowhere, standard output and error to the message
    // pipe, the pages to descriptor 3, the document at descriptor 4. dup2 clears
    // close-on-exec on the copies.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, messages[1], 1);
    posix_spawn_file_actions_adddup2(&actions, messages[1], 2);
    posix_spawn_file_actions_adddup2(&actions, pages[1], child_pages_fd);
    posix_spawn_file_actions_adddup2(&actions, document, child_document_fd);
    // Signals the run ignores or handles are the child's to have as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, options_.ghostscript, &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pages[1]);
    close(messages[1]);
    if (failed != 0) {
        close(pages[0]);
        close(messages[0]);
        error_ = failed == ENOENT ? "Ghostscript (gs) is not installed; it renders documents: install the Debian package "
                                    "ghostscript"
                                  : std::string("Ghostscript (gs) cannot be started: ") + std::strerror(failed);
        return false;
    }
    child_ = child;
    pages_fd_ = pages[0];
    // A larger pipe lets Ghostscript render ahead while a page is binarised, with fewer
    // switches between the two; the system's limit may refuse it, which costs only speed.
    fcntl(pages_fd_, F_SETPIPE_SZ, 1 << 20);
    messages_fd_ = messages[0];
    buffer_.reset(new uint8_t[pipe_read_size]);
    return true;
}

// Shows Ghostscript's complete message lines (all of them, the last one too, when `all`),
// each prefixed, up to message_byte_limit bytes; the rest is read and dropped.
void DocumentPages::forward_messages(bool all)
{
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = pending_.find('\n', from);
        if (end == std::string::npos) break;
        const std::string line = pending_.substr(from, end - from);
        from = end + 1;
        if (line.empty()) continue;
        if (message_bytes_ < message_byte_limit) {
            console_.warn("gs: %s", line.c_str());
            message_bytes_ += static_cast<long>(line.size()) + 1;
            if (message_bytes_ >= message_byte_limit) console_.warn("gs: further messages left out");
        }
    }
    pending_.erase(0, from);
    if (pending_.size() > 4096 || (all && !pending_.empty())) {
        pending_.push_back('\n');
        forward_messages(false);
        pending_.clear();
    }
}

// Ghostscript has closed its pipe: reaps it, and says whether it ended well.
bool DocumentPages::finish()
{
    close_fd(pages_fd_);
    // What it still says comes before its status.
    if (messages_fd_ >= 0) {
        char bytes[4096];
        ssize_t got;
        while ((got = read(messages_fd_, bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0) pending_.append(bytes, static_cast<std::size_t>(got));
        forward_messages(true);
        close_fd(messages_fd_);
    }
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (reaped < 0) return true;
    if (WIFSIGNALED(status)) {
        error_ = std::string("Ghostscript was killed by signal ") + std::to_string(WTERMSIG(status));
        return false;
    }
    if (WEXITSTATUS(status) != 0) {
        error_ = "Ghostscript could not render the document (exit status " + std::to_string(WEXITSTATUS(status)) +
                 "; see its messages above)";
        return false;
    }
    return true;
}

bool DocumentPages::next_page(PgmPage& page)
{
    // The page handed over last is done with: the next one is read into its storage.
    if (!page.pixels.empty()) stream_.recycle(std::move(page.pixels));
    page = PgmPage{};
    if (ended_ || child_ < 0) return false;
    const long deadline = now_ms() + 1000L * options_.seconds_per_page;
    for (;;) {
        // Bytes read ahead go to the page first.
        if (used_ < buffered_) {
            used_ += stream_.feed(buffer_.get() + used_, buffered_ - used_);
            if (stream_.failed()) {
                error_ = "Ghostscript's pages cannot be read: " + stream_.error();
                ended_ = true;
                stop();
                return false;
            }
            if (stream_.take_page(page)) return true;
            continue;
        }
        pollfd watched[2] = {{pages_fd_, POLLIN, 0}, {messages_fd_, POLLIN, 0}};
        const nfds_t count = messages_fd_ >= 0 ? 2 : 1;
        const long left = deadline - now_ms();
        if (left <= 0) {
            error_ = "Ghostscript took more than " + std::to_string(options_.seconds_per_page) + " seconds over page " +
                     std::to_string(stream_.pages() + 1) + "; stopped";
            ended_ = true;
            stop();
            return false;
        }
        const int ready = poll(watched, count, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            error_ = std::string("cannot wait for Ghostscript: ") + std::strerror(errno);
            ended_ = true;
            stop();
            return false;
        }
        if (ready <= 0) continue;
        if (count == 2 && (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
            char bytes[4096];
            const ssize_t got = read(messages_fd_, bytes, sizeof bytes);
            if (got > 0) {
                pending_.append(bytes, static_cast<std::size_t>(got));
                forward_messages(false);
            } else if (got == 0) {
                forward_messages(true);
                close_fd(messages_fd_);
            }
        }
        if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // Rows are read straight into the page; anything else through the buffer.
            std::size_t wanted = 0;
            uint8_t* rows = stream_.rows_wanted(wanted);
            const ssize_t got = rows != nullptr ? read(pages_fd_, rows, wanted) : read(pages_fd_, buffer_.get(), pipe_read_size);
            if (got > 0 && rows != nullptr) {
                stream_.rows_read(static_cast<std::size_t>(got));
                if (stream_.take_page(page)) return true;
            } else if (got > 0) {
                buffered_ = static_cast<std::size_t>(got);
                used_ = 0;
            } else if (got == 0 || errno != EINTR) {
                ended_ = true;
                const bool cut = stream_.in_page();
                const bool well = finish();
                if (cut && error_.empty()) error_ = "Ghostscript's output ends inside a page";
                if (!well || cut) return false;
                if (stream_.pages() == 0 && error_.empty())
                    error_ = "Ghostscript found no page in the document (see its messages above)";
                return false;
            }
        }
    }
}

namespace {

// A page held whole, handed out a row at a time; turned a quarter to the left (the page's
// right edge to the top) when `turned`.
class PageRows final : public GreyRows {
public:
    // Rows of `page`, which stays the caller's and must outlive them; or of `owned`.
    PageRows(const PgmPage* page, PgmPage owned, bool fine, bool turn)
        : owned_(std::move(owned)), page_(page != nullptr ? *page : owned_)
    {
        const double lines_per_inch = fine ? 196.0 : 98.0;
        // Wider than high on paper: the pixels are not square in normal resolution.
        turned_ = turn && page_.width * lines_per_inch > page_.height * 204.0;
        width = turned_ ? page_.height : page_.width;
        height = turned_ ? page_.width : page_.height;
        x_resolution = turned_ ? lines_per_inch : 204.0;
        y_resolution = turned_ ? 204.0 : lines_per_inch;
    }

    bool read_row(uint8_t* grey) override
    {
        if (row_ >= height) return false;
        if (!turned_) {
            std::memcpy(grey, page_.pixels.data() + static_cast<std::size_t>(row_) * page_.width, page_.width);
        } else {
            // Row r of the turned page is column (width − 1 − r) of the page, top to bottom.
            const std::size_t column = page_.width - 1 - row_;
            for (uint32_t y = 0; y < page_.height; ++y) grey[y] = page_.pixels[static_cast<std::size_t>(y) * page_.width + column];
        }
        ++row_;
        return true;
    }

private:
    PgmPage owned_;
    const PgmPage& page_;
    bool turned_ = false;
    uint32_t row_ = 0;
};

}  // namespace

std::unique_ptr<GreyRows> document_page_rows(const PgmPage& page, bool fine, bool turn)
{
    return std::make_unique<PageRows>(&page, PgmPage{}, fine, turn);
}

std::unique_ptr<GreyRows> owned_document_page_rows(PgmPage page, bool fine, bool turn)
{
    return std::make_unique<PageRows>(nullptr, std::move(page), fine, turn);
}

}  // namespace telk
