// SPDX-License-Identifier: MIT
// textweave: plain text with a few light conventions to the matching HTML
// fragment. The files named on the command line are read one after another
// as one input, standard input when there is none, and the fragment goes to
// standard output; with --output-dir, each file becomes a page of its own
// (batch.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch.h"
#include "frames.h"
#include "pages.h"
#include "streams.h"
#include "textweave.h"
#include "warnings.h"

namespace {

constexpr std::string_view usage = R"(Usage: textweave [OPTION]... [FILE]...
Convert plain text written with a few light conventions to an HTML fragment.
The FILEs are read in order as one input (standard input when there is none,
and for '-'), and the fragment is written to standard output.

  -d, --output-dir=DIR      convert each FILE on its own to a page under DIR:
                              FILE's path, its last extension made .html
  -j, --jobs=N              with -d, convert N files at once (default: one
                              for each processor this process may use)
  -u, --update              with -d, convert only the files that are newer
                              than their pages
      --warnings[=json]     also write the diagnostics, the places where the
                              text almost follows a convention, to standard
                              error: FILE:LINE:COLUMN: warning: MESSAGE [CODE],
                              or with json one JSON object a line
      --check               only check the text: write its diagnostics as
                              --warnings does, and no HTML (status 3 when
                              there are any)
      --columns=characters  count a column as a character on the screen,
                              reading the text as UTF-8
      --columns=bytes       count a column as a byte (the default)
      --safe-links          link only addresses without a scheme or with
                              http, https, ftp or mailto (images: data:image/)
      --heading-ids         give each heading an id made from its text, unique
                              in the fragment
      --source-lines        name in data-line the line of the input where each
                              block element's text starts
      --toc                 write a table of contents first, a nav of links to
                              the headings (which get ids)
      --page                write a whole page, the fragment in the frame of
                              an HTML5 document titled by its first heading
      --lang=TAG            with --page, the language of the page, as
                              lang="TAG"
      --css=URL             with --page, link the page to the style sheet at
                              URL; again for more
      --template=FILE       write a page in the frame of FILE instead, whose
                              {{title}}, {{body}}, {{toc}} and {{source}} are
                              filled in
  -h, --help                show this help and exit
      --version             show the version and exit

Exit status: 0 when all was converted (with --check: checked, and no
diagnostic), 1 when a file could not be read or written or memory ran out, 2
for a command line that is not understood, 3 when --check found diagnostics.
Full documentation: man textweave
)";

// The exit status of a command line that is not understood.
constexpr int usage_status = 2;

// The exit status of --check when the text has diagnostics.
constexpr int diagnostics_status = 3;

int usage_error(std::string_view message)
{
    report(std::string(message).append("\nTry 'textweave --help'."));
    return usage_status;
}

int fail(std::string_view what, std::string_view why)
{
    report(what, why);
    return 1;
}

// Writes one block of the fragment to standard output.
int write_out(void*, const char* bytes, size_t length)
{
    return write_all(STDOUT_FILENO, bytes, length);
}

// Prints text on standard output, for --help and --version.
int print(std::string_view text)
{
    if (int e = write_all(STDOUT_FILENO, text.data(), text.size()))
        return fail("standard output", std::strerror(e));
    return 0;
}

struct command_line {
    unsigned options = 0;
    const char* output_dir = nullptr;
    unsigned workers = 0;
    const char* workers_option = nullptr;  // as written, for a -j without -d
    bool update = false;
    bool contents = false;
    frame_choice frame;
    pages_frame made{};  // the frame of frame, when it asks for a page
    std::vector<const char*> files;

    page_settings pages() const { return {contents, frame.page ? &made : nullptr}; }
    bool warnings = false;  // --warnings, or --check
    warning_format format = warning_format::text;
    bool check = false;
};

// The number of workers from the text of -j: 1 to 4096, or 0 when it is
// none of these.
unsigned parse_workers(const char* text)
{
    unsigned n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || (n = n * 10 + unsigned(*p - '0')) > 4096)
            return 0;
    }
    return n;
}

// The values of --columns, and whether each counts a column as a
// character; a usage error lists them.
struct column_value {
    std::string_view name;
    bool characters;
};
constexpr column_value column_values[] = {{"characters", true}, {"bytes", false}};

// Applies one option that takes an argument, its name as written.
// Returns -1 to go on, or the exit status of a usage error.
int take_argument(command_line& c, std::string_view name, const char* value)
{
    std::string_view v = value;
    auto invalid = [&](std::string_view more = {}) {
        return usage_error("invalid argument " + quoted(v) + " for " + quoted(name) + std::string(more));
    };
    if (name == "--columns") {
        std::string valid = "\nValid arguments are:";
        for (const column_value& known : column_values) {
            if (v == known.name) {
                c.options = known.characters ? c.options | TEXTWEAVE_CHARACTER_COLUMNS
                                             : c.options & ~TEXTWEAVE_CHARACTER_COLUMNS;
                return -1;
            }
            valid.append("\n  - '").append(known.name).append("'");
        }
        return invalid(valid);
    } else if (name == "-d" || name == "--output-dir") {
        if (v.empty())
            return invalid();
        c.output_dir = value;
    } else if (name == "--lang") {
        if (!pages_is_language_tag({value, v.size()}))
            return invalid("\nA language tag is subtags of up to 8 letters and digits joined by '-', such as 'en' or "
                           "'pt-BR'.");
        c.frame.lang = value;
    } else if (name == "--css") {
        if (!pages_is_address({value, v.size()}))
            return invalid("\nAn address is text of UTF-8 without control characters.");
        c.frame.css.push_back(value);
    } else if (name == "--template") {
        if (v.empty())
            return invalid();
        c.frame.template_file = value;
    } else {
        c.workers = parse_workers(value);
        if (c.workers == 0)
            return invalid();
        c.workers_option = name == "-j" ? "-j" : "--jobs";
    }
    return -1;
}

// The flags that each turn one bit of the options word on, and their bits.
struct bit_flag {
    std::string_view name;
    unsigned bit;
};
constexpr bit_flag bit_flags[] = {
    {"--safe-links", TEXTWEAVE_SAFE_LINKS},
    {"--heading-ids", TEXTWEAVE_HEADING_IDS},
    {"--source-lines", TEXTWEAVE_SOURCE_LINES},
};

// The bit that the flag name turns on, or 0 when it is no such flag.
unsigned option_bit(std::string_view name)
{
    for (const bit_flag& f : bit_flags)
        if (name == f.name)
            return f.bit;
    return 0;
}

// Applies --warnings, its optional value after '=' or nullptr. Returns -1
// to go on, or the exit status of a usage error.
int take_warnings(command_line& c, const char* value)
{
    c.warnings = true;
    c.format = warning_format::text;
    if (!value)
        return -1;
    if (std::string_view(value) == "json") {
        c.format = warning_format::json;
        return -1;
    }
    return usage_error("invalid argument " + quoted(value) + " for '--warnings'\nValid arguments are:\n  - 'json'");
}

bool takes_argument(std::string_view name)
{
    return name == "--columns" || name == "--output-dir" || name == "--jobs" || name == "-d" || name == "-j" ||
           name == "--lang" || name == "--css" || name == "--template";
}

// The flags that take no argument and are no bit of the options word: the
// switches around the library; sets the one that name is, or gives false.
bool take_switch(command_line& c, std::string_view name)
{
    if (name == "-u" || name == "--update")
        c.update = true;
    else if (name == "--check")
        c.check = c.warnings = true;
    else if (name == "--toc")
        c.contents = true;
    else if (name == "--page")
        c.frame.page = true;
    else
        return false;
    return true;
}

// Reads the command line into c. Options and operands may come in any
// order until "--", after which all are operands; "-" is an operand.
// --help (-h) and --version act where they stand. Returns -1 to go on, or
// the exit status to end with.
int parse(int argc, char** argv, command_line& c)
{
    bool operands_only = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (operands_only || arg.size() < 2 || arg[0] != '-') {
            c.files.push_back(argv[i]);
            continue;
        }
        if (arg == "--") {
            operands_only = true;
            continue;
        }
        std::string_view name = arg;
        const char* value = nullptr;
        if (arg[1] == '-') {
            std::size_t equals = arg.find('=');
            if (equals != arg.npos) {
                name = arg.substr(0, equals);
                value = argv[i] + equals + 1;
            }
        } else {
            // A short option: its argument may follow it in the same word.
            name = arg.substr(0, 2);
            if (arg.size() > 2)
                value = argv[i] + 2;
        }
        std::string option = quoted(name);
        if (name == "--warnings") {
            if (int status = take_warnings(c, value); status >= 0)
                return status;
            continue;
        }
        if (takes_argument(name)) {
            if (!value && i + 1 == argc)
                return usage_error("option " + option + " needs an argument");
            int status = take_argument(c, name, value ? value : argv[++i]);
            if (status >= 0)
                return status;
            continue;
        }
        unsigned bit = option_bit(name);
        bool known = bit || name == "--help" || name == "-h" || name == "--version" || name == "-u" ||
                     name == "--update" || name == "--toc" || name == "--page" || name == "--check";
        if (!known)
            return usage_error("unknown option " + option);
        if (value)
            return usage_error("option " + option + " takes no argument");
        if (name == "--help" || name == "-h")
            return print(usage);
        if (name == "--version")
            return print("textweave " TEXTWEAVE_VERSION_STRING "\n");
        if (!take_switch(c, name))
            c.options |= bit;
    }
    if ((!c.frame.page || c.frame.template_file) && (c.frame.lang || !c.frame.css.empty())) {
        std::string option = c.frame.lang ? "'--lang'" : "'--css'";
        return usage_error(c.frame.template_file ? "option " + option + " does nothing with '--template'"
                                                 : "option " + option + " needs '--page'");
    }
    if (c.frame.template_file)
        c.frame.page = true;
    if (c.output_dir) {
        if (c.files.empty())
            return usage_error("no FILE to convert into " + quoted(c.output_dir));
        for (std::string_view file : c.files) {
            if (file == "-")
                return usage_error("standard input ('-') has no name for a page under --output-dir");
        }
    } else if (c.workers_option) {
        return usage_error("option '" + std::string(c.workers_option) + "' needs '--output-dir'");
    }
    // The template is read, and must be a frame, before anything else.
    if (c.frame.page) {
        if (std::string why = make_frame(c.frame, c.made); !why.empty())
            return usage_error(why);
    }
    return -1;
}

// True when the two descriptors are the same file, as in "textweave f >>f",
// where what is written would be read back if the file were read a second
// time.
bool same_file(int a, int b)
{
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The exit status of a conversion that gave e, its input called name.
int finish(int e, std::string_view name)
{
    if (e == 0)
        return 0;
    failure f = conversion_failure(e, errno);
    if (f.side == failure::input)
        return fail(name, f.why);
    if (f.side == failure::output)
        return fail("standard output", f.why);
    report(f.why);
    return 1;
}

// The same, for a conversion or a check that reported to w, or to none:
// what w holds is written first, and a write error on standard error is
// the program's as one on standard output is; --check with diagnostics
// ends with their status.
int finish(int e, std::string_view name, const command_line& c, warning_sink* w)
{
    if (!w)
        return finish(e, name);
    int read_errno = errno;
    flush_warnings(*w);
    if (w->out_of_memory) {
        report("out of memory");
        return 1;
    }
    if (w->error)
        return fail("standard error", std::strerror(w->error));
    errno = read_errno;
    if (int status = finish(e, name))
        return status;
    return c.check && w->count > 0 ? diagnostics_status : 0;
}

// The request of pages_write for the input named source, its diagnostics
// to w when it is not null.
pages_request reporting_request(const command_line& c, const char* source, warning_sink* w)
{
    pages_request request = page_request(c.options, c.pages(), source);
    if (w) {
        request.report = take_warning;
        request.report_context = w;
    }
    return request;
}

// Converts, or checks, what fd gives, reporting to w when it is not null;
// pages of the input named source. A check makes no page.
int convert_fd(int fd, unsigned flags, const command_line& c, warning_sink* w, const char* source)
{
    if (c.pages().any() && !c.check) {
        // What is written would be read back if the file were read again:
        // it is read once, and all is held.
        std::size_t hold = flags & TEXTWEAVE_READ_WHOLE ? PAGES_HOLD_ALL : pages_fd_hold(fd);
        pages_fd input{fd, flags, 0, 0, 0, 0, 0};
        pages_request request = reporting_request(c, source, w);
        return pages_write(&request, pages_convert_fd, &input, hold, write_out, nullptr);
    }
    if (!w)
        return textweave_convert_fd_with(fd, flags, c.options, write_out, nullptr);
    return textweave_convert_fd_reporting(fd, flags, c.options, c.check ? nullptr : write_out, nullptr, take_warning,
                                          w);
}

// The same for text in memory.
int convert_text(const std::string& text, const command_line& c, warning_sink* w, const char* source)
{
    if (c.pages().any() && !c.check) {
        pages_text input{text.data(), text.size()};
        pages_request request = reporting_request(c, source, w);
        return pages_write(&request, pages_convert_text, &input, PAGES_HOLD_ALL, write_out, nullptr);
    }
    if (!w)
        return textweave_convert_with(text.data(), text.size(), c.options, write_out, nullptr);
    return textweave_convert_reporting(text.data(), text.size(), c.options, c.check ? nullptr : write_out, nullptr,
                                       take_warning, w);
}

// Where the diagnostics of the operands go, each named by its operand as
// given (nullptr for standard input).
warning_sink warnings_of(const command_line& c, const std::vector<const char*>& operands)
{
    warning_sink w;
    w.format = c.format;
    w.fd = STDERR_FILENO;
    for (const char* operand : operands) {
        bool standard = !operand || std::string_view(operand) == "-";
        w.heads.push_back(warning_head(c.format, standard ? "" : operand, standard));
    }
    return w;
}

// Converts what fd gives, its name for messages, operand its name for
// diagnostics and pages (nullptr for standard input).
int convert_descriptor(int fd, std::string_view name, const command_line& c, const char* operand)
{
    unsigned flags = same_file(fd, STDOUT_FILENO) ? TEXTWEAVE_READ_WHOLE : 0;
    if (!c.warnings)
        return finish(convert_fd(fd, flags, c, nullptr, operand), name);
    warning_sink w = warnings_of(c, {operand});
    return finish(convert_fd(fd, flags, c, &w, operand), name, c, &w);
}

// An operand's name for messages.
std::string name_of(std::string_view operand)
{
    return operand == "-" ? "standard input" : shown(operand);
}

// Several operands, one after another, as one input. They are copied into
// an unlinked temporary file, which the library then converts as it does a
// regular file, in blocks and in bounded memory; so every input has been
// read through before anything is written, and a read error names its
// file. Where no temporary file can be made, the input is held in memory,
// as a pipe's is.
class joined_input {
public:
    joined_input()
    {
        const char* tmpdir = std::getenv("TMPDIR");
        folder_ = tmpdir && *tmpdir ? tmpdir : "/tmp";
        fd_ = above_standard_streams(open(folder_.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600));
        if (fd_ < 0) {
            std::string name = folder_ + "/textweave-XXXXXX";
            fd_ = above_standard_streams(mkostemp(name.data(), O_CLOEXEC));
            if (fd_ >= 0)
                unlink(name.c_str());
        }
    }
    joined_input(const joined_input&) = delete;
    joined_input& operator=(const joined_input&) = delete;
    ~joined_input()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    enum copied { all, read_failed, write_failed };

    // Appends all that can be read from in; errno tells why it failed.
    // With parts, they count the lines of each input appended, which the
    // bytes then pass through here to be counted.
    copied append(int in, input_parts* parts = nullptr)
    {
        struct stat st;
        if (parts)
            parts->begin();
        if (!parts && fd_ >= 0 && fstat(in, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // The kernel copies, from file to file. It stops at the end of
            // the file, on an error that is the temporary file's, or on one
            // that could be either's, which reading and writing below tell.
            for (;;) {
                ssize_t n = copy_file_range(in, nullptr, fd_, nullptr, std::size_t(1) << 30, 0);
                if (n > 0 || (n < 0 && errno == EINTR))
                    continue;
                if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
                    return write_failed;
                break;
            }
        }
        buffer_.resize(std::size_t(1) << 17);
        for (;;) {
            ssize_t n = read(in, buffer_.data(), buffer_.size());
            if (n == 0)
                return all;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return read_failed;
            }
            if (parts)
                parts->count(buffer_.data(), std::size_t(n));
            if (fd_ < 0) {
                text_.append(buffer_.data(), std::size_t(n));
            } else if (int e = write_all(fd_, buffer_.data(), std::size_t(n))) {
                errno = e;
                return write_failed;
            }
        }
    }

    // Converts, or checks, all that was appended, reporting to w when it is
    // not null; name is the input's for messages, source its name for
    // pages.
    int convert(const command_line& c, warning_sink* w, const char* source)
    {
        buffer_ = {};
        std::string what = name();
        if (fd_ < 0)
            return finish(convert_text(text_, c, w, source), what, c, w);
        if (lseek(fd_, 0, SEEK_SET) != 0)
            return fail(what, std::strerror(errno));
        return finish(convert_fd(fd_, 0, c, w, source), what, c, w);
    }

    std::string name() const { return "temporary file in " + shown(folder_); }

private:
    std::string folder_;
    int fd_ = -1;
    std::string text_;
    std::vector<char> buffer_;
};

// Appends what in gives to joined, in being the operand file, its lines
// counted in parts when it is not null. Returns -1, or the exit status of
// a failure, reported.
int append(joined_input& joined, int in, const char* file, input_parts* parts)
{
    joined_input::copied copied = joined.append(in, parts);
    int e = errno;
    if (copied == joined_input::read_failed)
        return fail(name_of(file), std::strerror(e));
    if (copied == joined_input::write_failed)
        return fail(joined.name(), std::strerror(e));
    return -1;
}

int convert_joined(const command_line& c)
{
    const std::vector<const char*>& files = c.files;
    joined_input joined;
    input_parts parts;
    for (const char* file : files) {
        bool standard = std::string_view(file) == "-";
        int in = standard ? STDIN_FILENO : above_standard_streams(open(file, O_RDONLY | O_CLOEXEC));
        if (in < 0)
            return fail(shown(file), std::strerror(errno));
        int status = append(joined, in, file, c.warnings ? &parts : nullptr);
        if (!standard)
            close(in);
        if (status >= 0)
            return status;
    }
    if (!c.warnings)
        return joined.convert(c, nullptr, nullptr);
    warning_sink w = warnings_of(c, files);
    w.parts = &parts;
    return joined.convert(c, &w, nullptr);
}

// Converts one operand, file, open at fd, to standard output. A table of
// contents or a page of an input that cannot be read twice, such as a
// pipe, is made from a temporary file that it is copied into first, so
// that its fragment need not be held whole.
int convert_one(int fd, const char* file, const command_line& c)
{
    bool standard = std::string_view(file) == "-";
    const char* source = standard ? nullptr : file;
    if (c.pages().any() && !c.check && pages_fd_hold(fd) == PAGES_HOLD_ALL && !same_file(fd, STDOUT_FILENO)) {
        joined_input joined;
        if (int status = append(joined, fd, file, nullptr); status >= 0)
            return status;
        if (!c.warnings)
            return joined.convert(c, nullptr, source);
        warning_sink w = warnings_of(c, {source});
        return joined.convert(c, &w, source);
    }
    return convert_descriptor(fd, name_of(file), c, source);
}

// Converts the files given, or standard input, to standard output.
int convert_stream(const command_line& c)
{
    if (c.files.size() > 1)
        return convert_joined(c);
    const char* file = c.files.empty() ? "-" : c.files[0];
    if (std::string_view(file) == "-")
        return convert_one(STDIN_FILENO, file, c);
    int fd = above_standard_streams(open(file, O_RDONLY | O_CLOEXEC));
    if (fd < 0)
        return fail(shown(file), std::strerror(errno));
    int status = convert_one(fd, file, c);
    close(fd);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        command_line c;
        if (int status = parse(argc, argv, c); status >= 0)
            return status;
        int status = c.output_dir ? convert_batch({c.options, c.output_dir, c.workers, c.update, c.pages(), c.files,
                                                   c.warnings, c.format, c.check})
                                  : convert_stream(c);
        pages_frame_free(&c.made);
        return status;
    } catch (const std::bad_alloc&) {
        report("out of memory");
        return 1;
    }
}
