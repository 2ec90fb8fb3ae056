// The POSIX platform layer, in-process: profile strings, the library path,
// debugger output, file appends and threads.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/loaded_library.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/debugger_output_capture.h"

namespace {

using namespace std::string_literals;
using vornix::platform::kPathBufferSize;
using vornix_test::ScratchDirectory;

// Reads section/key with the given default and buffer size from path.
std::string Read(const std::string& path, const char* section, const char* key,
                 const char* defaultValue = "DEFAULT", std::size_t size = kPathBufferSize) {
    // The reader is told of size bytes only, so the last '#' must survive the call. Filling the
    // rest with '#' as well means that a missing terminator is not hidden by zeros.
    std::string buffer(size + 1, '#');  // one guard byte past the buffer
    const std::size_t length = vornix::platform::ReadProfileString(section, key, defaultValue,
                                                                   &buffer[0], size, path.c_str());
    EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
    // Dropping the guard byte puts the string's own terminator at size, so the strlen below stays
    // in bounds even if the reader wrote no terminator.
    buffer.resize(size);
    // The returned length counts the characters before the terminator, also when the value was
    // cut.
    EXPECT_EQ(length, std::strlen(buffer.c_str()));
    return buffer.substr(0, length);
}

// name becomes part of the test's name, so it must be unique in the table and consist of letters,
// digits and underscores. file is the whole content of the settings file, not a path.
struct ProfileCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    const char* expected;
};

// Prints the short name instead of the raw bytes of the struct, which would be mostly pointer
// values.
void PrintTo(const ProfileCase& c, std::ostream* out) {
    *out << c.name;
}

class ProfileStringCases : public testing::TestWithParam<ProfileCase> {};

// Each case writes its own file in its own directory, so the cases do not depend on each other or
// on their order. Read's default "DEFAULT" tells a missing key from an empty one: "K=" must give
// an empty string, while a line with just "K" must give DEFAULT.
TEST_P(ProfileStringCases, ReadsTheValueAsAProfileReadDoes) {
    const ProfileCase& c = GetParam();
    ScratchDirectory directory;
    const std::string path = directory.write("Vornix.ini", c.file);
    EXPECT_EQ(Read(path, c.section, c.key), c.expected);
}

// Of repeated keys the first one counts, but a section without the key does not end the search:
// with [S] A=1, [T] K=2, [s] K=3, the lookup of S/K passes the first section, ignores the second
// and takes 3 from the third, whose name matches without regard to case. Quotes go as one outer
// pair, so ""a"" keeps its inner pair.
const ProfileCase kProfileCases[] = {
    {"plain", "[SOAP]\nPORT=8085\n", "SOAP", "PORT", "8085"},
    {"section_and_key_in_other_case", "[soap]\nPort=1\n", "SOAP", "PORT", "1"},
    {"wanted_names_in_other_case", "[SOAP]\nPORT=1\n", "Soap", "port", "1"},
    {"blanks_around_names_and_value", "  [ SOAP ]  \n  PORT \t=  \t 8085 \t \n", "SOAP", "PORT",
     "8085"},
    {"crlf_line_ends", "[SOAP]\r\nPORT=8085\r\nTIMEOUT=3\r\n", "SOAP", "TIMEOUT", "3"},
    {"no_line_end_at_file_end", "[SOAP]\nPORT=8085", "SOAP", "PORT", "8085"},
    {"double_quotes_removed", "[S]\nK=\"a b\"\n", "S", "K", "a b"},
    {"single_quotes_removed", "[S]\nK='a b'\n", "S", "K", "a b"},
    {"blanks_inside_quotes_kept", "[S]\nK= \"  a  \" \n", "S", "K", "  a  "},
    {"only_one_pair_removed", "[S]\nK=\"\"a\"\"\n", "S", "K", "\"a\""},
    {"unpaired_quote_kept", "[S]\nK=\"abc\n", "S", "K", "\"abc"},
    {"mixed_quotes_kept", "[S]\nK=\"abc'\n", "S", "K", "\"abc'"},
    {"lone_quote_kept", "[S]\nK=\"\n", "S", "K", "\""},
    {"empty_quotes_give_empty", "[S]\nK=\"\"\n", "S", "K", ""},
    {"present_and_empty", "[S]\nK=\n", "S", "K", ""},
    {"present_and_blank", "[S]\nK=   \n", "S", "K", ""},
    {"key_without_equals_is_no_value", "[S]\nK\n", "S", "K", "DEFAULT"},
    {"comment_line", "[S]\n;K=1\n", "S", "K", "DEFAULT"},
    {"comment_after_value_is_value", "[S]\nK=1 ; note\n", "S", "K", "1 ; note"},
    {"equals_inside_value", "[S]\nK=a=b\n", "S", "K", "a=b"},
    {"percent_kept", "[S]\nK=%s%n%d\n", "S", "K", "%s%n%d"},
    {"first_occurrence_wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
#if !defined(_WIN32)  // corners in which Windows' own reader decides otherwise
    {"later_section_of_same_name", "[S]\nA=1\n[T]\nK=2\n[s]\nK=3\n", "S", "K", "3"},
    {"section_without_bracket", "[S\nK=1\n", "S", "K", "1"},
#endif
    {"key_in_other_section", "[T]\nK=1\n", "S", "K", "DEFAULT"},
    {"key_before_any_section", "K=1\n[S]\n", "S", "K", "DEFAULT"},
    {"section_missing", "[T]\n", "S", "K", "DEFAULT"},
    {"key_missing", "[S]\nA=1\n", "S", "K", "DEFAULT"},
    {"longer_key_is_other_key", "[S]\nKEY=1\n", "S", "KE", "DEFAULT"},
    {"shorter_key_is_other_key", "[S]\nKE=1\n", "S", "KEY", "DEFAULT"},
    {"blank_inside_key_kept", "[S]\nMY KEY=1\nMY  KEY=2\n", "S", "MY KEY", "1"},
    {"longer_section_is_other_section", "[SOAPS]\nK=1\n", "SOAP", "K", "DEFAULT"},
    {"text_after_section_bracket_ignored", "[S] trailing\nK=1\n", "S", "K", "1"},
    {"utf8_byte_order_mark", "\xEF\xBB\xBF[S]\nK=1\n", "S", "K", "1"},
    {"empty_file", "", "S", "K", "DEFAULT"},
};

// The lambda names each test after its row, so a failure can be found and rerun by name, and
// adding rows does not rename the others.
INSTANTIATE_TEST_SUITE_P(Platform, ProfileStringCases, testing::ValuesIn(kProfileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileString, NulByteEndsTheValueButNotTheFile) {
    ScratchDirectory directory;
    // The s suffix builds a std::string of the literal's full length; as a plain C string the text
    // would end at the first \0, before K and V. The zeros after X= must not stop the search for
    // later lines, whereas the one inside V cuts its value to "ab".
    const std::string path = directory.write("a.ini", "[S]\nX=\0\0\nK=1\nV=ab\0cd\n"s);
    EXPECT_EQ(Read(path, "S", "K"), "1");
    EXPECT_EQ(Read(path, "S", "V"), "ab");
}

TEST(ProfileString, ValueIsCutToSizeMinusOne) {
    ScratchDirectory directory;
    const std::string path = directory.write("a.ini", "[S]\nK=abcdef\nQ=\"abcdef\"\n");
    // A size of 4 holds three characters and the terminator, so abcdef becomes abc. The quoted
    // value gives the same result, so its opening quote takes up none of that room.
    EXPECT_EQ(Read(path, "S", "K", "", 4), "abc");
    EXPECT_EQ(Read(path, "S", "Q", "", 4), "abc");
    // Six characters and the terminator fill 7 bytes exactly, so nothing is cut.
    EXPECT_EQ(Read(path, "S", "K", "", 7), "abcdef");
    // One byte has room for the terminator alone, and the result is an empty string with length 0.
    EXPECT_EQ(Read(path, "S", "K", "", 1), "");
}

TEST(ProfileString, LongestValueFitsJustInsideTheBuffer) {
    ScratchDirectory directory;
    // The longest value that fits together with its terminator; the next string is one character
    // longer and must lose exactly that one.
    const std::string inside(kPathBufferSize - 1, 'x');
    const std::string over(kPathBufferSize, 'y');
    const std::string path = directory.write(
        "a.ini", "[S]\nIN=" + inside + "\nOVER=" + over + "\nQ=\"" + inside + "\"\n");
    EXPECT_EQ(Read(path, "S", "IN"), inside);
    EXPECT_EQ(Read(path, "S", "OVER"), over.substr(0, kPathBufferSize - 1));
#if !defined(_WIN32)  // Windows' own reader cuts before it removes the quotes
    // With its quotes this value is two characters longer than what fits, so it survives whole
    // only if the quotes are removed before the cut.
    EXPECT_EQ(Read(path, "S", "Q"), inside);
#endif
}

TEST(ProfileString, DefaultIsCopiedCutAndWithoutTrailingBlanks) {
    // With no file to open, these calls show how the default itself is treated: it is cut to the
    // size like a value, so abcdef in 4 bytes gives abc, it loses its trailing blanks, and a null
    // default counts as an empty string. An empty path is handled as a missing file.
    EXPECT_EQ(Read("/nonexistent/dir/Vornix.ini", "S", "K", "100"), "100");
    EXPECT_EQ(Read("/nonexistent/dir/Vornix.ini", "S", "K", "abcdef", 4), "abc");
    EXPECT_EQ(Read("/nonexistent/dir/Vornix.ini", "S", "K", "ab  "), "ab");
    EXPECT_EQ(Read("/nonexistent/dir/Vornix.ini", "S", "K", nullptr), "");
    EXPECT_EQ(Read("", "S", "K", "10"), "10");
}

TEST(ProfileString, NullArgumentsGiveTheDefault) {
    char buffer[16];
    // Called directly, since Read takes the path as a std::string and supplies its own buffer, so
    // it cannot pass null for either. The 1 is the length of the default "d".
    EXPECT_EQ(vornix::platform::ReadProfileString("S", "K", "d", buffer, sizeof buffer, nullptr),
              1u);
    EXPECT_STREQ(buffer, "d");
    EXPECT_EQ(vornix::platform::ReadProfileString(nullptr, "K", "d", buffer, sizeof buffer, "x"),
              1u);
    EXPECT_EQ(vornix::platform::ReadProfileString("S", nullptr, "d", buffer, sizeof buffer, "x"),
              1u);
    // Without a buffer, or with a size of zero, there is no place even for the terminator, so the
    // length is 0 and not that of the default.
    EXPECT_EQ(vornix::platform::ReadProfileString("S", "K", "d", nullptr, 16, "x"), 0u);
    EXPECT_EQ(vornix::platform::ReadProfileString("S", "K", "d", buffer, 0, "x"), 0u);
}

#if !defined(_WIN32)  // no fifos or /dev/zero on Windows
TEST(ProfileString, WhatIsNotARegularFileCountsAsMissing) {
    ScratchDirectory directory;
    EXPECT_EQ(Read(directory.path(), "S", "K"), "DEFAULT");  // a directory
    const std::string fifo = directory.file("fifo.ini");
    // Nobody opens this fifo for writing, and a plain blocking open for reading would wait for a
    // writer forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Read(fifo, "S", "K"), "DEFAULT");  // and it does not block
    // This device never reports an end and never delivers a line break, so a reader that took it
    // for a file would go on reading.
    EXPECT_EQ(Read("/dev/zero", "S", "K"), "DEFAULT");
}
#endif

// The reader may keep nothing between calls: a changed value shows in the next call, and once the
// file is deleted the default comes back instead of the last value seen.
TEST(ProfileString, FileIsReadAnewOnEveryCall) {
    ScratchDirectory directory;
    const std::string path = directory.write("a.ini", "[S]\nK=1\n");
    EXPECT_EQ(Read(path, "S", "K"), "1");
    directory.write("a.ini", "[S]\nK=2\n");
    EXPECT_EQ(Read(path, "S", "K"), "2");
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(Read(path, "S", "K"), "DEFAULT");
}

#if !defined(_WIN32)  // on Windows the system's reader and its limits apply
TEST(ProfileString, HugeLinesCostNoMoreThanTheValue) {
    ScratchDirectory directory;
    // The 8 MiB run stands in each place where a line can grow long: a line without an equals
    // sign, the value of another key, a section name and the wanted value itself. The reader has
    // to get past the first three to reach K.
    const std::string huge(8 * 1024 * 1024, 'z');
    const std::string path = directory.write(
        "a.ini", "[S]\n" + huge + "\nJUNK=" + huge + "\n[" + huge + "]\n[S]\nK=" + huge + "\n");
    EXPECT_EQ(Read(path, "S", "K"), huge.substr(0, kPathBufferSize - 1));
    // Looking for an absent key makes the reader go past the long value of K up to the end of the
    // file.
    EXPECT_EQ(Read(path, "S", "MISSING"), "DEFAULT");
}
#endif

TEST(ProfileString, BinaryGarbageNeverBreaksTheReader) {
    ScratchDirectory directory;
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(20241222);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(64 * 1024, '\0');
        // About one byte in eight is drawn from the characters that have a meaning in the format,
        // so that sections, keys and quotes turn up often; the others may have any value, zero
        // included.
        for (char& b : bytes)
            b = static_cast<char>(random() % 8 == 0 ? "[]=;\n\"' "[random() % 8] : random() & 0xFF);
        const std::string path = directory.write("garbage.ini", bytes);
        // The small size makes cuts likelier. Read's own checks of the guard byte and the length
        // do most of the testing here; what the value is does not matter.
        const std::string value = Read(path, "SOAP", "PORT", "DEFAULT", 64);
        EXPECT_LT(value.size(), 64u);
    }
}

TEST(LibraryFilePath, NamesTheFileThatHoldsThisCode) {
    char buffer[kPathBufferSize];
    const std::size_t length = vornix::platform::LibraryFilePath(buffer, sizeof buffer);
    ASSERT_GT(length, 0u);
    // A length equal to the buffer's size would mean a cut path, so only a smaller one counts as
    // complete.
    ASSERT_LT(length, sizeof buffer);
#if defined(_WIN32)
    EXPECT_EQ(buffer[1], ':');  // a drive letter
#else
    EXPECT_EQ(buffer[0], '/');
#endif
    // An absolute path could still name nothing, so the file system is asked whether a regular
    // file is there.
    struct stat status {};
    ASSERT_EQ(stat(buffer, &status), 0) << buffer;
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST(LibraryFilePath, TooSmallBufferGivesItsSizeAndACutPath) {
    char full[kPathBufferSize];
    const std::size_t length = vornix::platform::LibraryFilePath(full, sizeof full);
    ASSERT_GT(length, 4u);
    std::string exact(length + 1, '#');
    // One byte more than the length leaves room for the terminator, so the path comes back whole.
    EXPECT_EQ(vornix::platform::LibraryFilePath(&exact[0], length + 1), length);  // just fits
    EXPECT_STREQ(exact.c_str(), full);
    std::string cut(length, '#');
    // This call returns the same number as the one that just fits, but here it is the buffer's
    // size. A caller must therefore compare the result with the size it passed: smaller means
    // complete, equal means cut. A path of 30 characters in 30 bytes returns 30 and holds the
    // first 29 and a terminator.
    EXPECT_EQ(vornix::platform::LibraryFilePath(&cut[0], length), length);  // one short
    EXPECT_EQ(std::string(cut.c_str()), std::string(full, length - 1));
    EXPECT_EQ(vornix::platform::LibraryFilePath(nullptr, 10), 0u);
}

TEST(DebuggerOutput, WritesTheTextUnchangedToTheDebuggerOutput) {
    vornix_test::DebuggerOutputCapture capture;
    // The text must not be used as a format string: the percent sequences have to come out as they
    // are, with no arguments behind them.
    vornix::platform::WriteDebuggerOutput("a %s %n %d\n ");
    vornix::platform::WriteDebuggerOutput(nullptr);
    vornix::platform::WriteDebuggerOutput("b\n");
    // The null call adds nothing, and no line break is put between the pieces, so the blank that
    // ends the first text stands directly before the b.
    EXPECT_EQ(capture.text(), "a %s %n %d\n b\n");
}

TEST(AppendToFile, AppendsAndCreates) {
    ScratchDirectory directory;
    const std::string path = directory.file("trace.txt");
    // No file exists at this path yet, so the first call has to create it and the second has to
    // add at its end rather than replace the content.
    EXPECT_TRUE(vornix::platform::AppendToFile(path.c_str(), "one\n"));
    EXPECT_TRUE(vornix::platform::AppendToFile(path.c_str(), "two %s\n"));
#if defined(_WIN32)
    EXPECT_EQ(vornix_test::ReadFile(path), "one\r\ntwo %s\r\n");  // text-file line ends
#else
    EXPECT_EQ(vornix_test::ReadFile(path), "one\ntwo %s\n");
#endif
}

TEST(AppendToFile, FailsQuietlyWhereNoFileCanBeWritten) {
    ScratchDirectory directory;
    // The three paths fail for different reasons: the first is a directory, the second lies in a
    // directory that does not exist and is not created, and the third is empty. Each gives false
    // rather than an exception.
    EXPECT_FALSE(vornix::platform::AppendToFile(directory.path().c_str(), "x"));
    EXPECT_FALSE(vornix::platform::AppendToFile(directory.file("missing/x.txt").c_str(), "x"));
    EXPECT_FALSE(vornix::platform::AppendToFile("", "x"));
#if !defined(_WIN32)
    const std::string fifo = directory.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(vornix::platform::AppendToFile(fifo.c_str(), "x"));  // no reader: no hang
#endif
}

// A thread body that waits until released, then records its argument.
struct Gate {
    // The test sets released; the thread sets seen and then finished. The thread works on the
    // test's own Gate, so a test must not return before the thread has made its last access.
    std::atomic<bool> released{false};
    std::atomic<bool> finished{false};
    std::atomic<void*> seen{nullptr};
};

std::uint32_t WaitAtGate(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    while (!gate->released.load())
        std::this_thread::yield();
    // seen is stored before finished, so whoever finds finished true can rely on seen. The store
    // to finished is the last use of the gate, after which its owner may let it go.
    gate->seen.store(argument);
    gate->finished.store(true);
    return 0;
}

TEST(Threads, WaitLooksWaitsForATimeOrUntilTheEnd) {
    Gate gate;
    vornix::platform::Thread* thread = vornix::platform::StartThread(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    // The gate is still closed, so the thread cannot have ended, and both waits must give false
    // however slow the machine is. A timeout of 0 only looks and does not wait.
    EXPECT_FALSE(vornix::platform::WaitForThread(thread, 0));
    EXPECT_FALSE(vornix::platform::WaitForThread(thread, 20));
    gate.released.store(true);
    EXPECT_TRUE(vornix::platform::WaitForThread(thread, vornix::platform::kWaitInfinite));
    EXPECT_EQ(gate.seen.load(), &gate);
    EXPECT_TRUE(vornix::platform::WaitForThread(thread, 0));  // ended stays ended
    // A wait does not release the handle, even one that has seen the end; each started thread
    // still needs its one CloseThread.
    vornix::platform::CloseThread(thread);
}

TEST(Threads, TimedWaitSeesAThreadThatEndsInTime) {
    Gate gate;
    // Opened before the start, so the thread runs straight through. The timeout below is only an
    // upper limit and is used up only when something fails.
    gate.released.store(true);
    vornix::platform::Thread* thread = vornix::platform::StartThread(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(vornix::platform::WaitForThread(thread, 10000));
    vornix::platform::CloseThread(thread);
}

TEST(Threads, ClosingARunningThreadLetsItRunOn) {
    Gate gate;
    vornix::platform::Thread* thread = vornix::platform::StartThread(WaitAtGate, &gate);
    ASSERT_NE(thread, nullptr);
    vornix::platform::CloseThread(thread);
    gate.released.store(true);
    // The handle is gone after CloseThread, so the flag is the one way left to learn of the
    // thread's end. The loop also keeps gate alive for as long as the thread uses it.
    while (!gate.finished.load())
        std::this_thread::yield();
    EXPECT_EQ(gate.seen.load(), &gate);
}

#ifndef _WIN32
// Where a thread's stack lies: the address of one of its locals.
std::uint32_t RecordStackAddress(void* argument) {
    // volatile makes the compiler keep the local in memory on the stack. Its address is stored as
    // a number for comparison and is not followed after the thread has ended.
    volatile char local = 0;
    static_cast<std::atomic<std::uintptr_t>*>(argument)->store(
        reinterpret_cast<std::uintptr_t>(&local));
    return 0;
}

// Once a wait has seen a thread ended, the next thread runs on its stack
// instead of mapping a new one; the handle stays waitable until closed.
TEST(Threads, AWaitThatSeesAThreadEndedGivesItsStackToTheNextThread) {
    std::atomic<std::uintptr_t> first{0};
    std::atomic<std::uintptr_t> second{0};
    vornix::platform::Thread* ended = vornix::platform::StartThread(RecordStackAddress, &first);
    ASSERT_NE(ended, nullptr);
    // The deadline keeps the loop from running forever if the end is never seen. Polling with a
    // timeout of 0 makes the quick look, not a blocking wait, the call that has to free the stack.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!vornix::platform::WaitForThread(ended, 0) &&
           std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    vornix::platform::Thread* next = vornix::platform::StartThread(RecordStackAddress, &second);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(vornix::platform::WaitForThread(next, vornix::platform::kWaitInfinite));
    // The numbers are unsigned, so the smaller is taken from the larger; the other way round the
    // result would wrap to a huge value.
    const std::uintptr_t distance = first > second ? first - second : second - first;
    // Less than 1 MiB apart (1 << 20 is 1048576 bytes) counts as the same stack. Equality is not
    // asked for, since the local may lie at a slightly different depth.
    EXPECT_LT(distance, std::uintptr_t{1} << 20) << std::hex << first << " " << second;
    // The end stays on record in the handle although another thread has been started since.
    EXPECT_TRUE(vornix::platform::WaitForThread(ended, 0));
    vornix::platform::CloseThread(ended);
    vornix::platform::CloseThread(next);
}
#endif

TEST(Threads, NullHandlesAndBodiesAreHarmless) {
    EXPECT_EQ(vornix::platform::StartThread(nullptr, nullptr), nullptr);
    // A null handle reports false, the same as a thread that is still running, so a loop that
    // waits for true on it would not end. Callers have to check the result of StartThread first.
    EXPECT_FALSE(vornix::platform::WaitForThread(nullptr, 0));
    vornix::platform::CloseThread(nullptr);
}

}  // namespace
