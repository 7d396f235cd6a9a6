// SPDX-License-Identifier: MIT
// textweave --output-dir: a tree of files to a tree of pages, each the
// program's output for its file from standard input; what is refused before
// anything is converted; failures of single files; and pages that are
// whole or untouched when writing fails or a signal stops the batch.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "program_run.h"

extern char** environ;

namespace {

using files = std::vector<std::string>;

// The hidden files that a batch writes pages into, where it left any.
files hidden_files(const std::string& folder)
{
    files hidden;
    for (const std::string& f : files_below(folder)) {
        if (f.size() > 4 && f.compare(f.size() - 4, 4, ".tmp") == 0)
            hidden.push_back(f);
    }
    return hidden;
}

TEST(Batch, TreeOfPagesAsFromStandardInput)
{
    scratch_folder folder;
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"a.txt", "a.html"},
        {"notes", "notes.html"},
        {"docs/b.md", "docs/b.html"},
        {"docs/deep/c.txt", "docs/deep/c.html"},
        {"docs/deep/archive.tar.txt", "docs/deep/archive.tar.html"},
        {".profile", ".profile.html"},
        {"v1.2/readme", "v1.2/readme.html"},
        {"./e.txt", "e.html"},
        {"docs//../f.txt", "f.html"},
        {folder / "g.txt", folder.path().substr(1) + "/g.html"},
    };
    std::string command = "$TW -j 3 --output-dir=out";
    files expected;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::string title = "Page " + std::to_string(i);
        std::string text = title + "\n" + std::string(title.size(), '=') + "\n\n- item\n\n" + std::string(i * 3000, 'w') + "\n";
        spill(inputs[i].first[0] == '/' ? inputs[i].first : folder / inputs[i].first, text);
        command += " '" + inputs[i].first + "'";
        expected.push_back(inputs[i].second);
    }
    std::sort(expected.begin(), expected.end());

    run_result r = shell(command, folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files_below(folder / "out"), expected);
    for (const auto& [input, page] : inputs) {
        std::string from = input[0] == '/' ? input : folder / input;
        EXPECT_TRUE(slurp(folder / "out/" + page) == converted(from)) << page;
    }

    // Again, over the pages of the first run, with the options.
    const std::string options = "--columns=characters --safe-links";
    spill(folder / "a.txt", "Café\n====\n\n___ here ___ javascript:alert(1)\n");
    r = shell("$TW -d out " + options + " a.txt docs/b.md", folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files_below(folder / "out"), expected);
    EXPECT_EQ(slurp(folder / "out/a.html"), converted(folder / "a.txt", options));
    EXPECT_EQ(slurp(folder / "out/docs/b.html"), converted(folder / "docs/b.md", options));
}

TEST(Batch, RefusedBeforeAnythingIsConverted)
{
    scratch_folder folder;
    spill(folder / "docs/a.txt", "a\n");
    spill(folder / "docs/a.md", "a\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"docs/a.txt docs/a.md", "textweave: docs/a.txt and docs/a.md would both be written to out/docs/a.html\n"},
        {"docs/a.txt ./docs/a.txt", "textweave: docs/a.txt and ./docs/a.txt would both be written to out/docs/a.html\n"},
        {"docs/a.txt docs/x/../a.md", "textweave: docs/a.txt and docs/x/../a.md would both be written to out/docs/a.html\n"},
        {"docs/a.txt ../a.txt", "textweave: ../a.txt: its page would be outside out\n"},
        {"docs/../../a.txt docs/a.txt", "textweave: docs/../../a.txt: its page would be outside out\n"},
        {"docs/.. docs/a.txt", "textweave: docs/..: has no file name to make a page of\n"},
        {"/ docs/a.txt", "textweave: /: has no file name to make a page of\n"},
    };
    for (const auto& [operands, err] : cases) {
        run_result r = shell("$TW -d out " + operands, folder.path());
        EXPECT_EQ(r.status, 1) << operands;
        EXPECT_EQ(r.err, err) << operands;
        EXPECT_NE(access((folder / "out").c_str(), F_OK), 0) << operands << ": the output folder was made";
    }
}

// Lines of text, sorted: what workers report comes in no set order.
files sorted_lines(const std::string& text)
{
    files lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Batch, FailuresAreReportedAndTheOthersConverted)
{
    scratch_folder folder;
    spill(folder / "a.txt", "a\n");
    spill(folder / "b.txt", "b\n");
    spill(folder / "sub/c.txt", "c\n");
    spill(folder / "out/sub.html", "OLD\n");
    run_result r = shell("$TW -d out -j 2 a.txt nosuch.txt sub /proc/self/mem b.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sorted_lines(r.err), (files{"textweave: /proc/self/mem: Input/output error",
                                          "textweave: nosuch.txt: No such file or directory",
                                          "textweave: sub: Is a directory"}));
    EXPECT_EQ(files_below(folder / "out"), (files{"a.html", "b.html", "sub.html"}));
    EXPECT_EQ(slurp(folder / "out/a.html"), "<p>a</p>\n");
    EXPECT_EQ(slurp(folder / "out/b.html"), "<p>b</p>\n");
    EXPECT_EQ(slurp(folder / "out/sub.html"), "OLD\n");

    // A file that would be its own page.
    spill(folder / "page.html", "page\n");
    r = shell("$TW -d . page.html a.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: page.html: is its own page\n");
    EXPECT_EQ(slurp(folder / "page.html"), "page\n");
    EXPECT_EQ(slurp(folder / "a.html"), "<p>a</p>\n");
}

TEST(Batch, NamesInMessagesAreQuoted)
{
    // Each message that names a file, a page or a folder, with a name that
    // holds control characters: quoted as the program's other messages
    // quote it (Program.NamesInMessagesAreQuoted).
    scratch_folder folder;
    const std::string q = hostile_shown;
    const std::string n = "\"$N\"";
    spill(folder / "a.txt", "a\n");
    spill(folder / "large.txt", std::string(200000, 'x') + "\n");
    spill(folder / (hostile_name + "/a.txt"), "a\n");
    for (const char* extension : {".txt", ".md", ".html"})
        spill(folder / (hostile_name + extension), "a\n");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$TW -d out " + n, q + ": Is a directory"},
        {"$TW -d out " + n + "/nosuch", q + "'/nosuch': No such file or directory"},
        {"$TW -d out ../" + n, "'../" + q.substr(1) + ": its page would be outside out"},
        {"$TW -d " + n + " ../a.txt", "../a.txt: its page would be outside " + q},
        {"$TW -d out " + n + "/..", q + "'/..': has no file name to make a page of"},
        {"$TW -d out " + n + ".txt " + n + ".md",
         q + "'.txt' and " + q + "'.md' would both be written to 'out/" + q.substr(1) + "'.html'"},
        {"$TW -d " + n + "/a.txt/sub a.txt", q + "'/a.txt/sub': Not a directory"},
        {"ulimit -f 1; $TW -d " + n + " large.txt", q + "'/large.html': File too large"},
        {"$TW -d . " + n + ".html", q + "'.html': is its own page"},
    };
    for (const auto& [command, message] : cases) {
        SCOPED_TRACE(command);
        run_result r = shell("N=" + shell_word(hostile_name) + "; " + command, folder.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "textweave: " + message + "\n");
    }
}

TEST(Batch, AbsoluteOutputFolder)
{
    // DIR from the root, two of its folders missing and with slashes at
    // its end, and a page that cannot be written named under it.
    scratch_folder folder;
    spill(folder / "a.txt", "a\n");
    spill(folder / "docs/b.txt", "b\n");
    spill(folder / "docs/c.txt", "c\n");
    const std::string out = folder / "new/out";
    spill(out + "/blocked", "not a folder\n");
    run_result r = shell("$TW -d " + shell_word(out + "//") + " a.txt docs/b.txt ./docs/../docs/c.txt blocked/d.txt",
                         folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: blocked/d.txt: No such file or directory\n");
    EXPECT_EQ(files_below(out), (files{"a.html", "blocked", "docs/b.html", "docs/c.html"}));
    EXPECT_EQ(slurp(out + "/a.html"), "<p>a</p>\n");
    EXPECT_EQ(slurp(out + "/docs/b.html"), "<p>b</p>\n");
    EXPECT_EQ(slurp(out + "/docs/c.html"), "<p>c</p>\n");

    spill(folder / "blocked/d.txt", "d\n");
    r = shell("$TW -d " + shell_word(out) + " blocked/d.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: " + out + "/blocked/d.html: Not a directory\n");
}

TEST(Batch, AsManyWorkersAsTheBoundAllows)
{
    // -j 4096, the most, with a file for each worker: 4096 threads.
    scratch_folder folder;
    std::string command = "$TW -d out -j 4096";
    files expected;
    for (int i = 0; i < 4096; ++i) {
        std::string name = std::to_string(i);
        spill(folder / (name + ".txt"), name + "\n");
        command += " " + name + ".txt";
        expected.push_back(name + ".html");
    }
    std::sort(expected.begin(), expected.end());
    run_result r = shell(command, folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(files_below(folder / "out"), expected);
    for (int i : {0, 1234, 4095})
        EXPECT_EQ(slurp(folder / ("out/" + std::to_string(i) + ".html")), "<p>" + std::to_string(i) + "</p>\n");
}

TEST(Batch, UnwritableOutputFolder)
{
    scratch_folder folder;
    std::optional<std::string> other_user = unprivileged(folder.path());
    if (!other_user)
        GTEST_SKIP() << "running as root, and setpriv cannot run the program as nobody here";
    spill(folder / "a.txt", "a\n");
    spill(folder / "docs/b.txt", "b\n");
    mkdir((folder / "out").c_str(), 0755);
    mkdir((folder / "out/docs").c_str(), 0755);
    chmod((folder / "out").c_str(), 0555);
    run_result r = shell(*other_user + "$TW -d out a.txt docs/b.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(sorted_lines(r.err),
              (files{"textweave: out/a.html: Permission denied", "textweave: out/docs/b.html: Permission denied"}));
    EXPECT_EQ(files_below(folder / "out"), files{});

    // A folder below it that cannot be written, the rest can.
    chmod((folder / "out").c_str(), 0777);
    chmod((folder / "out/docs").c_str(), 0555);
    r = shell(*other_user + "$TW -d out a.txt docs/b.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: out/docs/b.html: Permission denied\n");
    EXPECT_EQ(files_below(folder / "out"), files{"a.html"});

    // An output folder that cannot be made.
    r = shell(*other_user + "$TW -d out/docs/new a.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: out/docs/new: Permission denied\n");
}

TEST(Batch, WriteFailureLeavesThePageUntouched)
{
    // A limit on the size of files written stands for a full disk: the
    // large page fails while it is written, and the page there before stays
    // as it was.
    scratch_folder folder;
    std::string large;
    for (int i = 0; i < 100000; ++i)
        large += "Paragraph " + std::to_string(i) + "\n\n";
    spill(folder / "large.txt", large);
    spill(folder / "small.txt", "small\n");
    spill(folder / "out/large.html", "OLD\n");
    run_result r = shell("ulimit -f 1000; $TW -d out large.txt small.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: out/large.html: File too large\n");
    EXPECT_EQ(files_below(folder / "out"), (files{"large.html", "small.html"}));
    EXPECT_EQ(slurp(folder / "out/large.html"), "OLD\n");
    EXPECT_EQ(slurp(folder / "out/small.html"), "<p>small</p>\n");
}

// Starts the program in folder with the arguments, standard output and
// error to files of the folder's, the signals a batch stops on at their
// defaults, as a shell's foreground job has them, but for those of ignored,
// which are ignored as nohup and trap '' leave them; and the environment
// with the settings of environment ("NAME=VALUE") too.
pid_t start(const std::string& folder, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment = {}, const std::vector<int>& ignored = {})
{
    std::vector<char*> envp(environ, environ + std::distance(environ, std::find(environ, environ + 100000, nullptr)));
    for (const std::string& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // posix_spawn sets no signal to be ignored: a shell does, then runs
    // the program in its place.
    std::string trap = "trap ''";
    for (int s : ignored)
        trap += " " + std::to_string(s);
    trap += "; exec \"$0\" \"$@\"";
    std::vector<char*> argv;
    if (!ignored.empty()) {
        for (const char* word : {"/bin/sh", "-c", trap.c_str()})
            argv.push_back(const_cast<char*>(word));
    }
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int e = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(e, 0) << std::strerror(e);
    return e == 0 ? pid : -1;
}

// The environment that loads tests/preload_shim.c with its settings.
std::vector<std::string> with_shim(std::vector<std::string> settings)
{
    settings.emplace_back("LD_PRELOAD=" PRELOAD_SHIM);
#if defined(__SANITIZE_ADDRESS__)
    settings.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
    return settings;
}

// The folders that the pages are written in: with unnamed files linked
// into place, and with none, as on a file system without them, where each
// page is written into a hidden file that is renamed into place.
struct folder_kind {
    const char* name;
    std::vector<std::string> settings;  // for the shim
};
const folder_kind folder_kinds[] = {{"unnamed files", {}}, {"no unnamed files", {"SHIM_NO_TMPFILE=1"}}};

TEST(Batch, PagesOfTheLongestNamesAreReplaced)
{
    // A page whose name takes all of the 255 bytes that a name can have is
    // made, then replaced through a hidden file beside it, whose name must
    // be shorter than one made of the page's.
    const std::string name(250, 'n');  // its page: the name and ".html"
    for (const folder_kind& kind : folder_kinds) {
        SCOPED_TRACE(kind.name);
        scratch_folder folder;
        std::string shim;
        for (const std::string& setting : with_shim(kind.settings))
            shim += setting + " ";
        for (std::string word : {"first", "second"}) {
            spill(folder / name, word + "\n");
            spill(folder / ("sub/" + name), word + "\n");
            run_result r = shell(shim + "$TW -d out " + name + " sub/" + name, folder.path());
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(files_below(folder / "out"), (files{name + ".html", "sub/" + name + ".html"}));
            EXPECT_EQ(slurp(folder / ("out/" + name + ".html")), "<p>" + word + "</p>\n");
            EXPECT_EQ(slurp(folder / ("out/sub/" + name + ".html")), "<p>" + word + "</p>\n");
        }
    }
}

// How the process ended, as "signal N" or "status N".
std::string ending(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WEXITSTATUS(status));
}

std::string by_signal(int signal)
{
    return "signal " + std::to_string(signal);
}

TEST(Batch, SignalWhileAPageIsUnderWay)
{
    // One worker takes the files in order: a and b become pages, then it
    // reads the FIFO f, whose page is there already, and when it has taken
    // what the test wrote and would wait for more, the shim sends the
    // signal and waits. It ends the process: a and b are whole, f's page is
    // untouched, c's was never begun, and nothing else is left in the
    // folder, the hidden file that f's page was written into included.
    for (const folder_kind& kind : folder_kinds) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + strsignal(signal));
            scratch_folder folder;
            spill(folder / "a.txt", "a\n");
            spill(folder / "b.txt", "b\n");
            spill(folder / "c.txt", "c\n");
            spill(folder / "out/f.html", "OLD\n");
            ASSERT_EQ(mkfifo((folder / "f").c_str(), 0644), 0);
            int writer = open((folder / "f").c_str(), O_RDWR | O_CLOEXEC);  // never closed before the signal
            ASSERT_GE(writer, 0);
            ASSERT_EQ(write(writer, "f\n", 2), 2);
            std::vector<std::string> settings = kind.settings;
            settings.push_back("SHIM_SIGNAL_ON_EMPTY_FIFO=" + std::to_string(signal));
            pid_t pid = start(folder.path(), {"-j", "1", "-d", "out", "a.txt", "b.txt", "f", "c.txt"},
                              with_shim(settings));
            ASSERT_GT(pid, 0);
            EXPECT_EQ(ending(pid), by_signal(signal));
            close(writer);
            EXPECT_EQ(files_below(folder / "out"), (files{"a.html", "b.html", "f.html"}));
            EXPECT_EQ(slurp(folder / "out/a.html"), "<p>a</p>\n");
            EXPECT_EQ(slurp(folder / "out/b.html"), "<p>b</p>\n");
            EXPECT_EQ(slurp(folder / "out/f.html"), "OLD\n");
            EXPECT_EQ(slurp(folder / "stderr"), "");
        }
    }
}

TEST(Batch, SignalWhileAPageIsRenamedIntoPlace)
{
    // A page that is there already is replaced by a hidden file renamed
    // over it. The shim sends the signal from inside the rename, before it
    // is made or once it is made, and the rename then waits for the
    // process to end. The page is as it was, or new, and no hidden file is
    // left: ended by the signal's default action instead, the process
    // would leave it.
    const std::pair<const char*, const char*> cases[] = {{"before", "OLD\n"}, {"after", "<p>a</p>\n"}};
    for (const folder_kind& kind : folder_kinds) {
        for (const auto& [when, page] : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", signal " + when + " the rename");
            scratch_folder folder;
            spill(folder / "a.txt", "a\n");
            spill(folder / "b.txt", "b\n");
            spill(folder / "out/a.html", "OLD\n");
            std::vector<std::string> settings = kind.settings;
            settings.push_back("SHIM_SIGNAL_IN_RENAME=" + std::to_string(SIGTERM) + ":" + when);
            pid_t pid = start(folder.path(), {"-j", "1", "-d", "out", "a.txt", "b.txt"}, with_shim(settings));
            ASSERT_GT(pid, 0);
            EXPECT_EQ(ending(pid), by_signal(SIGTERM));
            EXPECT_EQ(files_below(folder / "out"), files{"a.html"});
            EXPECT_EQ(slurp(folder / "out/a.html"), page);
            EXPECT_EQ(slurp(folder / "stderr"), "");
        }
    }
}

TEST(Batch, SignalWhilePagesAreWritten)
{
    // Large files converted by four workers, half of their pages there
    // from before; once the first page is in place the shim sends the
    // signal, while the other workers are writing theirs. Every page is
    // whole or as it was before, and no hidden file is left.
    scratch_folder folder;
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += "Name    Value\n----    -----\nkey " + std::to_string(i) + "   *** v *** ___ w ___ x.html\n\n";
    spill(folder / "in.txt", text);
    const std::string expected = converted(folder / "in.txt");
    std::vector<std::string> arguments = {"-j", "4", "-d", "out"};
    for (int i = 0; i < 16; ++i) {
        std::string name = "doc" + std::to_string(i);
        ASSERT_EQ(link((folder / "in.txt").c_str(), (folder / (name + ".txt")).c_str()), 0);
        arguments.push_back(name + ".txt");
    }
    for (const folder_kind& kind : folder_kinds) {
        SCOPED_TRACE(kind.name);
        std::filesystem::remove_all(folder / "out");
        for (int i = 1; i < 16; i += 2)
            spill(folder / ("out/doc" + std::to_string(i) + ".html"), "OLD\n");
        std::vector<std::string> settings = kind.settings;
        settings.push_back("SHIM_SIGNALS_AFTER_PAGES=" + std::to_string(SIGTERM));
        pid_t pid = start(folder.path(), arguments, with_shim(settings));
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ending(pid), by_signal(SIGTERM));
        std::size_t whole = 0;
        for (const std::string& f : files_below(folder / "out")) {
            std::string page = slurp(folder / ("out/" + f));
            whole += page == expected;
            EXPECT_TRUE(page == expected || page == "OLD\n") << f << " is neither whole nor as it was";
        }
        EXPECT_GE(whole, 1u);
        EXPECT_EQ(hidden_files(folder / "out"), files{});
        EXPECT_EQ(slurp(folder / "stderr"), "");
    }
}

TEST(Batch, SignalsIgnoredAtTheStartStayIgnored)
{
    // A signal that was ignored when the batch started, as nohup and
    // trap '' leave it, does nothing when the shim sends it once the first
    // page is in place: all is converted. The others still stop the batch.
    struct signal_case {
        std::vector<int> ignored;
        std::string sent;  // after the first page, the second, ...
        std::string ending;
        files pages;
    };
    const std::string hup = std::to_string(SIGHUP), term = std::to_string(SIGTERM);
    const std::vector<signal_case> cases = {
        {{SIGHUP}, hup, "status 0", {"a.html", "b.html", "c.html"}},
        {{SIGINT}, std::to_string(SIGINT), "status 0", {"a.html", "b.html", "c.html"}},
        {{SIGTERM}, term, "status 0", {"a.html", "b.html", "c.html"}},
        {{SIGINT, SIGTERM, SIGHUP}, hup + "," + term, "status 0", {"a.html", "b.html", "c.html"}},
        {{SIGHUP}, hup + "," + term, by_signal(SIGTERM), {"a.html", "b.html"}},
    };
    for (const signal_case& c : cases) {
        SCOPED_TRACE("signals sent: " + c.sent);
        scratch_folder folder;
        for (const char* name : {"a", "b", "c"})
            spill(folder / (std::string(name) + ".txt"), std::string(name) + "\n");
        pid_t pid = start(folder.path(), {"-j", "1", "-d", "out", "a.txt", "b.txt", "c.txt"},
                          with_shim({"SHIM_SIGNALS_AFTER_PAGES=" + c.sent}), c.ignored);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(ending(pid), c.ending);
        EXPECT_EQ(files_below(folder / "out"), c.pages);
        for (const std::string& page : c.pages)
            EXPECT_EQ(slurp(folder / ("out/" + page)), "<p>" + page.substr(0, 1) + "</p>\n");
        EXPECT_EQ(slurp(folder / "stderr"), "");
    }
}

// With -u, as make tells: a page is made again when its file is newer, to
// the nanosecond, and left as it is when the file is as old or older.
TEST(Batch, UpdateConvertsTheFilesNewerThanTheirPages)
{
    scratch_folder folder;
    for (std::string name : {"older", "same", "newer", "fresh"})
        spill(folder / (name + ".txt"), name + "\n");
    for (std::string name : {"older", "same", "newer"})
        spill(folder / ("out/" + name + ".html"), "the page as it was\n");
    auto set_time = [&](const std::string& file, long nanoseconds) {
        timespec times[2] = {{1700000000, nanoseconds}, {1700000000, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, (folder / file).c_str(), times, 0), 0) << file;
    };
    for (std::string page : {"older", "same", "newer"})
        set_time("out/" + page + ".html", 500);
    set_time("older.txt", 499);
    set_time("same.txt", 500);
    set_time("newer.txt", 501);
    run_result r = shell("$TW -d out -u older.txt same.txt newer.txt fresh.txt", folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(slurp(folder / "out/older.html"), "the page as it was\n");
    EXPECT_EQ(slurp(folder / "out/same.html"), "the page as it was\n");
    EXPECT_EQ(slurp(folder / "out/newer.html"), "<p>newer</p>\n");
    EXPECT_EQ(slurp(folder / "out/fresh.html"), "<p>fresh</p>\n");

    // The progress line counts the pages skipped; without -u, every file
    // is converted again.
    if (std::system("script --version >/dev/null 2>&1") == 0) {
        for (std::string page : {"older", "same", "newer", "fresh"})
            set_time("out/" + page + ".html", 900);
        set_time("fresh.txt", 0);
        r = shell("script -qec \"$TW -d out -u older.txt same.txt newer.txt fresh.txt\" /dev/null", folder.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\rtextweave: 4 of 4 files, 4 skipped, "), std::string::npos) << r.out;
    }
    r = shell("$TW -d out older.txt same.txt", folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(slurp(folder / "out/older.html"), "<p>older</p>\n");
    EXPECT_EQ(slurp(folder / "out/same.html"), "<p>same</p>\n");
}

// Pages, their contents and a template's frame, each as the program writes
// the page of its file alone, titled by its own first heading or name.
TEST(Batch, WholePagesAsForEachFileAlone)
{
    scratch_folder folder;
    spill(folder / "docs/guide.txt", "Guide\n=====\n\nUse\n---\n");
    spill(folder / "docs/notes.txt", "No heading.\n");
    spill(folder / "frame.html", "<title>{{title}}</title><p>{{source}}</p>{{toc}}\n{{body}}");
    for (std::string options : {"--page", "--page --toc --css=../site.css --lang=en", "--template=frame.html --toc"}) {
        SCOPED_TRACE(options);
        run_result r = shell("$TW -d out " + options + " docs/guide.txt docs/notes.txt", folder.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        for (std::string file : {"guide", "notes"}) {
            run_result alone = shell("$TW " + options + " docs/" + file + ".txt", folder.path());
            EXPECT_EQ(slurp(folder / ("out/docs/" + file + ".html")), alone.out) << file;
        }
    }
    EXPECT_NE(slurp(folder / "out/docs/notes.html").find("<title>notes.txt</title><p>docs/notes.txt</p>"),
              std::string::npos);
}

TEST(Batch, ProgressOnATerminalOnly)
{
    // script gives the program a terminal; without one, the other tests
    // see nothing on standard error.
    if (std::system("script --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    scratch_folder folder;
    spill(folder / "a.txt", "a\n");
    spill(folder / "b.txt", "b\n");
    run_result r = shell("script -qec \"$TW -d out a.txt b.txt\" /dev/null", folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\rtextweave: 0 of 2 files, "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 4), "\r\033[K");
    EXPECT_EQ(files_below(folder / "out"), (files{"a.html", "b.html"}));
}

}  // namespace
