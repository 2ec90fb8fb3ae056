// The trace: settings read at load, the sink's modes and file handling, the
// formatting operations, and texts of concurrent writers landing whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "trace/trace_settings.h"
#include "platform/platform.h"
#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/debugger_output_capture.h"
#include "tests/support/traced_host.h"
#include "trace/trace.h"

namespace {

// Trace files are text files (with "\r\n" line ends on Windows).
std::string ReadFile(const std::string& path) {
    return vornix_test::ReadTextFile(path);
}

using vornix_test::DebuggerOutputCapture;
using vornix_test::LoadedLibrary;
using vornix_test::ScratchDirectory;
using vornix_test::WorkingDirectoryGuard;

// What one Init traces when the file has no [SOAP] section.
const std::string kUnconfiguredInitTrace =
    "Init()\nReadConfigFile()\nPORT =  \nMAX_CONNEXION = 100 \nBACK_LOG = 100 \nTIMEOUT = 10 \n"
    "WRONG_PARAMETER_VALUE\n";

// Splits at line ends and drops them. A final line end adds no empty line, so "a\nb\n" gives two
// lines, which the line counts below rely on.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// In-process: the trace of the vornix_internal library, set from a settings
// file of the test's own and switched off again afterwards.
class InProcessTrace : public testing::Test {
protected:
    // The settings belong to the process and not to the fixture, so without this the next test
    // would start with the trace still on.
    void TearDown() override { vornix::ReadDebugConfig(""); }

    // Each call overwrites the same settings file and reads it at once, so a test can change the
    // settings as often as it likes.
    void configure(const std::string& debugSection) {
        vornix::ReadDebugConfig(scratch_.write("Vornix.ini", debugSection).c_str());
    }
    // Sends the trace to the file "trace.txt" of the scratch directory.
    std::string traceToFile() {
        const std::string path = scratch_.file("trace.txt");
        // The path is returned so that the test can read back what the sink wrote.
        configure(vornix_test::TraceToFileSection(path));
        return path;
    }

    // Destroyed after TearDown has run, so the trace is already off when the directory object goes
    // away.
    ScratchDirectory scratch_;
};

TEST_F(InProcessTrace, SettingsAreReadAsTheyStand) {
    // Blanks around a value and the quotes enclosing it are dropped, while the blank inside the
    // quotes stays: the name becomes sub dir/t.txt.
    configure("[DEBUG]\nDEBUG_MODE= DBWIN_FILE \nDEBUG_FILE= \"sub dir/t.txt\" \n");
    EXPECT_EQ(vornix::CurrentTraceSettings().mode, vornix::kTraceDebuggerAndFile);
    EXPECT_STREQ(vornix::CurrentTraceSettings().fileName, "sub dir/t.txt");
    // Section and key names match in any case. With no DEBUG_FILE key the default name applies.
    configure("[debug]\ndebug_mode=FILE\n");
    EXPECT_EQ(vornix::CurrentTraceSettings().mode, vornix::kTraceFile);
    EXPECT_STREQ(vornix::CurrentTraceSettings().fileName, "DebugFile.txt");
    // A key that is present but empty is not the same as a missing key: the name becomes empty and
    // the default is not used. No mode is given either, so the trace is off.
    configure("[DEBUG]\nDEBUG_FILE=\n");
    EXPECT_EQ(vornix::CurrentTraceSettings().mode, vornix::kTraceOff);
    EXPECT_STREQ(vornix::CurrentTraceSettings().fileName, "");
}

TEST_F(InProcessTrace, OverLongFileNameIsNeverCutAndNeverBreaksTheSink) {
    // A name that fills the buffer may have been cut into another file's
    // name: no file is written.  One character less is kept whole.
    const std::string fills(vornix::kTraceFileNameSize - 1, 'n');
    configure("[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + fills + "\n");
    EXPECT_STREQ(vornix::CurrentTraceSettings().fileName, "");
    configure("[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + fills.substr(1) + "\n");
    EXPECT_EQ(std::string(vornix::CurrentTraceSettings().fileName), fills.substr(1));
    {
        // The name is too long to open: the text is lost, and nothing is
        // created in its place.
        WorkingDirectoryGuard inScratch(scratch_.path());
        vornix::WriteTrace("lost\n");
    }
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"Vornix.ini"});
    // The sink goes on with the next settings.
    const std::string path = traceToFile();
    vornix::WriteTrace("kept\n");
    EXPECT_EQ(ReadFile(path), "kept\n");
}

TEST_F(InProcessTrace, NoSettingsPathLeavesTheTraceOff) {
    // Switches the trace on first, so that the off state checked next comes from the empty path
    // and is not just the state at the start.
    traceToFile();
    vornix::ReadDebugConfig("");
    EXPECT_EQ(vornix::CurrentTraceSettings().mode, vornix::kTraceOff);
    EXPECT_STREQ(vornix::CurrentTraceSettings().fileName, "");
    // A null path is accepted in the same way as an empty one.
    vornix::ReadDebugConfig(nullptr);
    EXPECT_EQ(vornix::CurrentTraceSettings().mode, vornix::kTraceOff);
}

TEST_F(InProcessTrace, TextsAreWrittenExactlyAsHandedOver) {
    const std::string path = traceToFile();
    // The text ends in a blank after its line end, and the next one follows directly: the sink
    // adds no line end of its own. The percent signs of the second text must not be read as
    // conversions.
    vornix::WriteTrace("l_iNewConnectionSocket < 0\n ");
    vornix::WriteTrace("100% %s %n %d\n");
    // Neither an empty nor a null text adds anything to the file.
    vornix::WriteTrace("");
    vornix::WriteTrace(nullptr);
    EXPECT_EQ(ReadFile(path), "l_iNewConnectionSocket < 0\n 100% %s %n %d\n");
}

// One formatting operation and the text it must trace.
struct FormatCase {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters,
    // digits and underscores.
    const char* name;
    // Held as a function so that the operation runs inside the test, after the trace has been
    // directed to a file.
    std::function<void()> trace;
    std::string expected;
};

// Found by GoogleTest through the argument's namespace; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

// Adds the parameter through WithParamInterface, because InProcessTrace already derives from
// testing::Test and TestWithParam would bring in a second copy of that base.
class FormattingCases : public InProcessTrace, public testing::WithParamInterface<FormatCase> {};

TEST_P(FormattingCases, BuildTheTextAndTraceIt) {
    const std::string path = traceToFile();
    GetParam().trace();
    EXPECT_EQ(ReadFile(path), GetParam().expected);
}

// The rules behind the cases: a value is inserted as it is and not scanned again, a null value
// counts as empty, and a null format traces nothing. "%%" gives one percent sign, and an unknown
// conversion such as %q stays without using up the argument. The first known conversion takes the
// argument whatever its letter, so %s prints 42; a further one stays in the text. Wide characters
// up to U+00FF come out as one byte, and the euro sign becomes a question mark.
const FormatCase kFormatCases[] = {
    {"string", [] { vornix::TraceFormatString("PORT = %s \n", "8085"); }, "PORT = 8085 \n"},
    {"string_value_never_a_format", [] { vornix::TraceFormatString("PORT = %s \n", "%s%n%d%"); },
     "PORT = %s%n%d% \n"},
    {"string_empty_value", [] { vornix::TraceFormatString("PORT = %s \n", ""); }, "PORT =  \n"},
    {"string_null_value", [] { vornix::TraceFormatString("v=%s\n", nullptr); }, "v=\n"},
    {"string_null_format", [] { vornix::TraceFormatString(nullptr, "x"); }, ""},
    {"string_without_conversion", [] { vornix::TraceFormatString("plain\n", "x"); }, "plain\n"},
    {"string_percent_in_format", [] { vornix::TraceFormatString("100%% %q %s\n", "v"); },
     "100% %q v\n"},
    {"wide", [] { vornix::TraceWideString(L"h\u00e9llo \u20ac"); }, "h\xe9llo ?"},
    {"format_wide", [] { vornix::TraceFormatWideString("msg: %S\n", L"ab%s"); }, "msg: ab%s\n"},
    {"string_and_ushort", [] { vornix::TraceFormatStringUShort("%s:%u\n", "127.0.0.1", 65535); },
     "127.0.0.1:65535\n"},
    {"two_strings", [] { vornix::TraceFormatTwoStrings("%s => %s\n", "a", "bc"); }, "a => bc\n"},
    {"int_lowest", [] { vornix::TraceFormatInt("n=%d", INT32_MIN); }, "n=-2147483648"},
    {"int_highest", [] { vornix::TraceFormatInt("%d\n", INT32_MAX); }, "2147483647\n"},
    {"long", [] { vornix::TraceFormatLong("n=%d\n", -7); }, "n=-7\n"},
    {"ubyte", [] { vornix::TraceUByte(255); }, "255\n"},
    {"ulong", [] { vornix::TraceULong(4294967295u); }, "'4294967295'\n"},
    {"int", [] { vornix::TraceInt(INT32_MIN); }, "'-2147483648'\n"},
    {"conversion_without_argument", [] { vornix::TraceFormatInt("%d %d\n", 1); }, "1 %d\n"},
    {"argument_of_another_kind", [] { vornix::TraceFormatInt("[%s]\n", 42); }, "[42]\n"},
};

// The last argument names each test after its case instead of its index, so a failure can be found
// in the table directly.
INSTANTIATE_TEST_SUITE_P(Trace, FormattingCases, testing::ValuesIn(kFormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InProcessTrace, ModeOffWritesNothing) {
    const std::string path = scratch_.file("trace.txt");
    // A file name is given although the mode is off, so the test knows where a file would appear
    // if the mode were ignored.
    configure("[DEBUG]\nDEBUG_MODE=NO_DEBUG\nDEBUG_FILE=" + path + "\n");
    DebuggerOutputCapture debugger;
    vornix::WriteTrace("text\n");
    vornix::TraceFormatString("%s\n", "x");
    EXPECT_EQ(debugger.text(), "");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Texts of one writer (a thread or a process): numbered, of lengths that
// vary up to a few kilobytes so that texts of different writers overlap.
constexpr int kTextsPerWriter = 400;

// Built from the two numbers alone, so the check can rebuild the exact text from a line it has
// read. Writer 3, text 5 ends in 5 * 7 = 35 letters d. The longest of the 400 texts has 399 * 7 =
// 2793 letters; the limit of 3000 would take effect from text 429 on.
std::string NumberedText(int writer, int i) {
    return "writer " + std::to_string(writer) + " text " + std::to_string(i) + " " +
           std::string(static_cast<std::size_t>(i * 7 % 3000), static_cast<char>('a' + writer));
}

void WriteNumberedTexts(int writer) {
    for (int i = 0; i < kTextsPerWriter; ++i) {
        // The line end is part of the same text. Traced by a second call, it could be separated
        // from its line by another writer's text.
        vornix::TraceFormatString("%s", (NumberedText(writer, i) + "\n").c_str());
    }
}

// Every text landed whole, and each writer's texts in the order it wrote them.
void ExpectWholeTextsInOrder(const std::string& path, int writers) {
    // A missing entry starts at 0, so the first text expected of each writer is number 0.
    std::map<int, int> nextOfWriter;
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(writers * kTextsPerWriter));
    for (const std::string& line : lines) {
        int writer = -1;
        int i = -1;
        // Both numbers must be read before the text can be rebuilt. The message shows just the
        // first 80 characters, since a line can be thousands long.
        ASSERT_EQ(std::sscanf(line.c_str(), "writer %d text %d ", &writer, &i), 2)
            << line.substr(0, 80);
        // A text cut short or mixed with another differs from the rebuilt one in its length or its
        // letters, as each writer fills with its own letter.
        ASSERT_EQ(line, NumberedText(writer, i)) << "mixed text";
        // Lines of different writers may alternate freely; what must hold is that each writer's
        // numbers rise by one from line to line.
        EXPECT_EQ(i, nextOfWriter[writer]++) << "one writer's texts out of order";
    }
    EXPECT_EQ(nextOfWriter.size(), static_cast<std::size_t>(writers));
}

TEST_F(InProcessTrace, ConcurrentTextsLandWholeInAppendOrder) {
    const std::string path = traceToFile();
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(WriteNumberedTexts, t);
    // The file is read after the last writer has finished; a thread object destroyed without a
    // join would end the program.
    for (auto& thread : threads)
        thread.join();
    ExpectWholeTextsInOrder(path, kThreads);
}

// Two processes appending to one trace file (two hosts with the same
// DEBUG_FILE): their texts never mix either.  Both children start writing at
// the same moment, with the trace settings of this test.
#if defined(_WIN32)
constexpr char kTraceChildVariable[] = "VORNIX_TEST_TRACE_CHILD";

// Runs only as a child of the test below: "<settings file>|<writer>|<event>".
TEST(TraceWriterChild, WritesItsTextsWhenStarted) {
    // The variable is set just for children of the next test. In an ordinary run it is missing and
    // the test is skipped.
    const char* task = std::getenv(kTraceChildVariable);
    if (task == nullptr)
        GTEST_SKIP() << "runs only as a child of TextsOfTwoProcessesLandWholeInOneFile";
    const std::string text(task);
    // A Windows path cannot contain the separator, so the first one found ends the path and the
    // second ends the writer's number.
    const std::size_t first = text.find('|');
    const std::size_t second = text.find('|', first + 1);
    // A child is a new process and inherits no settings in memory, so it reads the parent's
    // settings file itself.
    vornix::ReadDebugConfig(text.substr(0, first).c_str());
    HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, text.substr(second + 1).c_str());
    ASSERT_NE(start, nullptr);
    // The time limit keeps a child from waiting for good if the parent fails before it gives the
    // signal.
    ASSERT_EQ(WaitForSingleObject(start, 30000), WAIT_OBJECT_0);
    CloseHandle(start);
    WriteNumberedTexts(std::stoi(text.substr(first + 1, second - first - 1)));
}

TEST_F(InProcessTrace, TextsOfTwoProcessesLandWholeInOneFile) {
    const std::string path = traceToFile();
    constexpr int kProcesses = 2;
    char program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    const std::string eventName = "vornix-trace-start-" + std::to_string(GetCurrentProcessId());
    // A manual-reset event that starts unsignalled: one SetEvent releases both children, and it
    // stays set for a child that begins to wait late. The process id in the name keeps test runs
    // at the same time apart.
    HANDLE start = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(start, nullptr);
    std::vector<HANDLE> children;
    for (int p = 0; p < kProcesses; ++p) {
        const std::string task =
            scratch_.file("Vornix.ini") + "|" + std::to_string(p) + "|" + eventName;
        // The child gets a copy of the parent's environment when it is created, so the variable
        // must be set before that and differs for each child.
        SetEnvironmentVariableA(kTraceChildVariable, task.c_str());
        // The quotes keep a program path with blanks in one piece, and the filter limits the child
        // to the one test meant for it.
        std::string command = "\"" + std::string(program) + "\" --gtest_filter=TraceWriterChild.*";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessA(program, &command[0], nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &startup, &process);
        // Cleared before the result is checked, so that a failed start does not leave the variable
        // set in the parent.
        SetEnvironmentVariableA(kTraceChildVariable, nullptr);
        ASSERT_TRUE(started);
        CloseHandle(process.hThread);
        // The process handle stays open, as the wait and the exit code below need it; the thread
        // handle is of no further use.
        children.push_back(process.hProcess);
    }
    SetEvent(start);
    for (HANDLE child : children) {
        EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
        DWORD code = 1;
        // A failed assertion in the child reaches the parent as a nonzero exit code. A child still
        // running after the time limit fails here too, as its code is not 0.
        EXPECT_TRUE(GetExitCodeProcess(child, &code) && code == 0);
        CloseHandle(child);
    }
    CloseHandle(start);
    ExpectWholeTextsInOrder(path, kProcesses);
}
#else
TEST_F(InProcessTrace, TextsOfTwoProcessesLandWholeInOneFile) {
    // Set before the fork, so each child starts with a copy of these settings in its memory.
    const std::string path = traceToFile();
    constexpr int kProcesses = 2;
    // Each child waits for a byte of the start pipe.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go;
            // The child gives up its copy of the write end. Otherwise its read could not see the
            // end of the pipe if the parent stopped early, and it would wait forever.
            close(start[1]);
            if (read(start[0], &go, 1) != 1) std::_Exit(2);
            WriteNumberedTexts(p);
            // Leaves at once. A plain return would run the rest of the test program and the
            // fixture's cleanup in the child as well.
            std::_Exit(0);
        }
        children.push_back(child);
    }
    close(start[0]);
    // One byte for each child, as each reads exactly one. Their value does not matter; the child
    // checks just that a byte came.
    const char go[kProcesses] = {};
    ASSERT_EQ(write(start[1], go, sizeof go), static_cast<ssize_t>(sizeof go));
    close(start[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that got no byte ends with 2, and one stopped by a signal has not exited
        // normally; both count as failures.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ExpectWholeTextsInOrder(path, kProcesses);
}
#endif

// Through the loaded library: the modes and where their texts go.
struct ModeCase {
    const char* name;
    const char* modeLine;  // the DEBUG_MODE line, or "" for none
    bool toDebugger;
    bool toFile;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

// Has no part in the in-process settings: each case loads the library with a settings file of its
// own.
class TraceModeCases : public testing::TestWithParam<ModeCase> {};

TEST_P(TraceModeCases, SendTheTextsWhereTheModeSays) {
    ScratchDirectory scratch;
    const std::string tracePath = scratch.file("trace.txt");
    // The library reads its trace settings when it is loaded, so the file's content has to be
    // given here and not before Init.
    LoadedLibrary library("[DEBUG]\n" + std::string(GetParam().modeLine) +
                          "\nDEBUG_FILE=" + tracePath + "\n");
    DebuggerOutputCapture debugger;
    // Without a [SOAP] section the port is empty, so Init refuses it. That makes the trace short
    // and the same in each run.
    EXPECT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(debugger.text(), GetParam().toDebugger ? kUnconfiguredInitTrace : "");
    EXPECT_EQ(ReadFile(tracePath), GetParam().toFile ? kUnconfiguredInitTrace : "");
}

// The value must match a known mode in full and in upper case; anything else leaves the trace off.
// In the last case the key is in lower case and the value has blanks and quotes around it, which
// reading the file has already settled.
const ModeCase kModeCases[] = {
    {"dbwin", "DEBUG_MODE=DBWIN", true, false},
    {"file", "DEBUG_MODE=FILE", false, true},
    {"dbwin_file", "DEBUG_MODE=DBWIN_FILE", true, true},
    {"no_debug", "DEBUG_MODE=NO_DEBUG", false, false},
    {"no_key", "", false, false},
    {"empty", "DEBUG_MODE=", false, false},
    {"lower_case", "DEBUG_MODE=dbwin", false, false},
    {"mixed_case", "DEBUG_MODE=File", false, false},
    {"characters_behind", "DEBUG_MODE=FILE2", false, false},
    {"characters_before", "DEBUG_MODE=XFILE", false, false},
    {"blanks_and_quotes_removed_by_reading", "  debug_mode = \"DBWIN_FILE\"  ", true, true},
};

INSTANTIATE_TEST_SUITE_P(Trace, TraceModeCases, testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceFile, DefaultNameIsResolvedAgainstTheCurrentDirectoryOfEachWrite) {
    ScratchDirectory first;
    ScratchDirectory second;
    LoadedLibrary library(std::string("[DEBUG]\nDEBUG_MODE=DBWIN_FILE\n"));
    DebuggerOutputCapture debugger;
    {
        // The working directory changes between two Inits of the same loaded library, so a path
        // resolved once at load would fail one of the two checks.
        WorkingDirectoryGuard inFirst(first.path());
        library.Init(nullptr, nullptr, nullptr, nullptr);
    }
    {
        WorkingDirectoryGuard inSecond(second.path());
        library.Init(nullptr, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(ReadFile(first.file("DebugFile.txt")), kUnconfiguredInitTrace);
    EXPECT_EQ(ReadFile(second.file("DebugFile.txt")), kUnconfiguredInitTrace);
    EXPECT_EQ(debugger.text(), kUnconfiguredInitTrace + kUnconfiguredInitTrace);
    // The name must not be taken relative to the library's own directory either.
    EXPECT_FALSE(std::filesystem::exists(library.directory() + "/DebugFile.txt"));
}

TEST(TraceFile, RelativeNameIsResolvedAgainstTheCurrentDirectory) {
    ScratchDirectory current;
    // The directory is made beforehand, because a trace file in a missing directory is lost, as a
    // later test shows.
    ASSERT_TRUE(std::filesystem::create_directory(current.file("sub")));
    LoadedLibrary library(std::string("[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=sub/t.txt\n"));
    WorkingDirectoryGuard inCurrent(current.path());
    library.Init(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(ReadFile(current.file("sub/t.txt")), kUnconfiguredInitTrace);
}

TEST(TraceFile, EmptyNameSendsNothingToAFile) {
    ScratchDirectory current;
    WorkingDirectoryGuard inCurrent(current.path());
    for (const char* mode : {"FILE", "DBWIN_FILE"}) {
        // Loaded anew for each mode, since a loaded library keeps its settings. The empty name
        // replaces the default and leaves the debugger output as it is.
        LoadedLibrary library("[DEBUG]\nDEBUG_MODE=" + std::string(mode) + "\nDEBUG_FILE=\n");
        DebuggerOutputCapture debugger;
        library.Init(nullptr, nullptr, nullptr, nullptr);
        const bool toDebugger = std::string(mode) == "DBWIN_FILE";
        EXPECT_EQ(debugger.text(), toDebugger ? kUnconfiguredInitTrace : "") << mode;
    }
    // The working directory started out empty, so a file under the default name or any other would
    // be noticed here.
    EXPECT_TRUE(std::filesystem::is_empty(current.path()));
}

// Tests run as root, which ignores file permissions; a trace file that
// cannot be written is a directory of that name, or a name in a directory
// that does not exist.
TEST(TraceFile, UnwritableFileLosesTheTextsAndTheServiceGoesOn) {
    ScratchDirectory scratch;
    const std::string directoryAsFile = scratch.file("trace.txt");
    ASSERT_TRUE(std::filesystem::create_directory(directoryAsFile));
    // A free port makes the settings valid, so Init can succeed and a failure would have to come
    // from the trace.
    LoadedLibrary library("[SOAP]\nPORT=" + std::to_string(vornix_test::FreePort()) +
                          "\n[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + directoryAsFile + "\n");
    EXPECT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    EXPECT_TRUE(std::filesystem::is_directory(directoryAsFile));
    EXPECT_TRUE(std::filesystem::is_empty(directoryAsFile));
    // A successful Init alone would not show that the host can still serve, so it is also made to
    // listen.
    EXPECT_NE(vornix_test::ListenUntilStopped(library), -1);
}

TEST(TraceFile, EachTextTriesTheFileAgain) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("later/trace.txt");
    LoadedLibrary library("[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + path + "\n");
    library.Init(nullptr, nullptr, nullptr, nullptr);  // the directory is missing: lost
    ASSERT_TRUE(std::filesystem::create_directory(scratch.file("later")));
    library.Init(nullptr, nullptr, nullptr, nullptr);
    // The file holds exactly the second Init's trace. The sink did not remember the failed
    // attempt, nor did it keep the lost texts for later.
    EXPECT_EQ(ReadFile(path), kUnconfiguredInitTrace);
}

TEST(TraceFile, SettingsChangedAfterLoadTakeNoEffect) {
    vornix_test::TracedHost host("");
    // The file now says that the trace is off, yet the complete trace below shows that the
    // settings from the load still apply.
    host.library().writeIni("[DEBUG]\nDEBUG_MODE=NO_DEBUG\n");
    host.library().Init(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(host.trace(), kUnconfiguredInitTrace);
}

TEST(TraceFile, PercentInAValueComesOutUnchanged) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("trace.txt");
    // This port is no number, but Init traces the value before it refuses it. The text passes
    // through the formatting and then the sink, and neither may treat its percent signs as
    // conversions.
    LoadedLibrary library(
        "[SOAP]\nPORT=%s%n%x%%\n[DEBUG]\nDEBUG_MODE=DBWIN_FILE\nDEBUG_FILE=" + path + "\n");
    DebuggerOutputCapture debugger;
    library.Init(nullptr, nullptr, nullptr, nullptr);
    const std::string portLine = "PORT = %s%n%x%% \n";
    EXPECT_NE(ReadFile(path).find(portLine), std::string::npos);
    EXPECT_NE(debugger.text().find(portLine), std::string::npos);
}

TEST(TraceFile, TwoLoadedLibrariesTracingToOneFileNeverMixTheirTexts) {
    ScratchDirectory scratch;
    const std::string path = scratch.file("trace.txt");
    const std::string ini = "[DEBUG]\nDEBUG_MODE=FILE\nDEBUG_FILE=" + path + "\n";
    LoadedLibrary first(ini);
    LoadedLibrary second(ini);
    constexpr int kInitsEach = 200;
    // Takes the library by reference, which is why the threads get it through std::ref;
    // std::thread would otherwise try to copy it.
    auto run = [](LoadedLibrary& library) {
        for (int i = 0; i < kInitsEach; ++i)
            library.Init(nullptr, nullptr, nullptr, nullptr);
    };
    std::thread a(run, std::ref(first));
    std::thread b(run, std::ref(second));
    a.join();
    b.join();
    // Lines of the two libraries may alternate in any order, so the test counts equal lines
    // instead of comparing the whole file.
    std::map<std::string, int> count;
    for (const std::string& line : Lines(ReadFile(path)))
        ++count[line];
    std::map<std::string, int> expected;
    for (const std::string& line : Lines(kUnconfiguredInitTrace))
        expected[line] += 2 * kInitsEach;
    // Each of the seven lines of an Init must occur 2 * 200 = 400 times. A mixed line would appear
    // as an entry of its own and lower the count of the lines it was made from.
    EXPECT_EQ(count, expected);
}

}  // namespace
