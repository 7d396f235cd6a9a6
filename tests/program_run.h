// SPDX-License-Identifier: MIT
// Running the textweave program as its users do, for the tests of its
// command line and of its batch mode: in a folder of files, through the
// shell, with its exit status, standard output and standard error.
#ifndef TEXTWEAVE_TESTS_PROGRAM_RUN_H
#define TEXTWEAVE_TESTS_PROGRAM_RUN_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline const std::string executable = TEXTWEAVE_EXECUTABLE;

// The environment that loads tests/preload_shim.c into the program, as
// words for the shell.
#if defined(__SANITIZE_ADDRESS__)
inline const std::string preload_shim = "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" PRELOAD_SHIM;
#else
inline const std::string preload_shim = "LD_PRELOAD=" PRELOAD_SHIM;
#endif

struct run_result {
    int status;  // the exit status, or 128 + the signal that ended the shell
    std::string out;
    std::string err;
};

// The bytes of a file; empty when there is none.
std::string slurp(const std::string& path);

// Writes a file, making the folders above it that are missing.
void spill(const std::string& path, std::string_view bytes);

// A new folder of the test's own, open to every user (for the cases that
// run the program as another one), removed with all it holds at the end.
class scratch_folder {
public:
    scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    ~scratch_folder();
    // The path of name in the folder.
    std::string operator/(std::string_view name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// text as one word for sh: between single quotes, each of its own written
// '\''.
std::string shell_word(std::string_view text);

// The name of a file, a folder or an option as the program's messages show
// it where it holds control characters, here one with ESC ] 0 ; t BEL (a
// terminal's title set to t), a newline, a tab, DEL and a byte that is not
// UTF-8, which the tests of messages name.
inline const std::string hostile_name = "x\033]0;t\a\n\t\177\377";
inline const std::string hostile_shown = "'x'$'\\033'']0;t'$'\\a\\n\\t\\177\\377'";

// Runs script with sh in folder, where $TW names the program, keeping its
// standard output and error.
run_result shell(const std::string& script, const std::string& folder = ".");

// The program's output for the file, from standard input, with options.
std::string converted(const std::string& file, const std::string& options = "");

// What runs a command without privileges in folder: "" when the tests do
// not run as root, as root a setpriv command that switches to the user
// nobody, and nothing when there is no way to.
std::optional<std::string> unprivileged(const std::string& folder);

// The files below folder (every kind but folders, hidden ones included),
// as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& folder);

#endif
