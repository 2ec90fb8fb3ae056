// The settings file: where it is looked for, how [SOAP] is read and
// converted, and what Init makes of it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#if defined(_WIN32)
#  include <windows.h>
#endif

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "host/config_file.h"
#include "platform/platform.h"
#include "tests/support/host_under_test.h"
#include "tests/support/loaded_library.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/traced_host.h"

namespace {

using vornix::platform::kPathBufferSize;
using vornix_test::FreePort;
using vornix_test::LoadedLibrary;
using vornix_test::TracedHost;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct DecimalCase {
    const char* text;
    std::int32_t value;
};

void PrintTo(const DecimalCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class LeadingDecimalCases : public testing::TestWithParam<DecimalCase> {};

TEST_P(LeadingDecimalCases, ConvertsTheLeadingNumber) {
    EXPECT_EQ(vornix::LeadingDecimal(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Config, LeadingDecimalCases,
    testing::Values(DecimalCase{"8085", 8085}, DecimalCase{"8085abc", 8085}, DecimalCase{"abc", 0},
                    DecimalCase{"", 0}, DecimalCase{"-1", -1}, DecimalCase{"+17", 17},
                    DecimalCase{" \t 42 ", 42}, DecimalCase{"-", 0}, DecimalCase{"- 5", 0},
                    DecimalCase{"0x10", 0}, DecimalCase{"007", 7}, DecimalCase{"1.5", 1},
                    DecimalCase{"2147483647", kMax}, DecimalCase{"2147483648", kMax},
                    DecimalCase{"-2147483648", kMin}, DecimalCase{"-2147483649", kMin},
                    DecimalCase{"99999999999999999999999999", kMax},
                    DecimalCase{"-99999999999999999999999999", kMin}));

TEST(LeadingDecimal, NullIsZero) {
    EXPECT_EQ(vornix::LeadingDecimal(nullptr), 0);
}

// The settings table read in-process: each key lands in its own field, an
// absent key takes its default, and a text is kept only when set.
TEST(SettingsTable, FillsEachFieldFromItsKey) {
    vornix_test::ScratchDirectory directory;
    const std::string ini = directory.write(
        "Vornix.ini",
        "[SOAP]\nTIMEOUT=4\nALLOW_PEERS=10.0.0.0/8\nPORT=8085\nBACK_LOG=7\nMAX_CONNEXION=3\n"
        "BIND_ADDRESS=127.0.0.2\n");
    vornix::SoapSettings settings;
    vornix::ReadConfigFile(ini.c_str(), settings);
    EXPECT_EQ(settings.port, 8085);
    EXPECT_EQ(settings.maxConnections, 3);
    EXPECT_EQ(settings.backLog, 7);
    EXPECT_EQ(settings.timeout, 4);
    EXPECT_EQ(settings.bindAddress, "127.0.0.2");
    EXPECT_EQ(settings.allowPeers, "10.0.0.0/8");
}

TEST(SettingsTable, AbsentKeysTakeTheirDefaults) {
    vornix_test::ScratchDirectory directory;
    const std::string ini = directory.write("Vornix.ini", "[SOAP]\nBIND_ADDRESS=\n");
    vornix::SoapSettings settings;
    settings.bindAddress = "left as it was";
    vornix::ReadConfigFile(ini.c_str(), settings);
    EXPECT_EQ(settings.port, 0);
    EXPECT_EQ(settings.maxConnections, 100);
    EXPECT_EQ(settings.backLog, 100);
    EXPECT_EQ(settings.timeout, 10);
    EXPECT_EQ(settings.bindAddress, "left as it was");  // an empty text sets nothing
    EXPECT_EQ(settings.allowPeers, "");
}

// Each number's bounds, just inside and just over: every one must be
// positive, and none has an upper bound.
TEST(SettingsTable, EveryNumberMustBePositive) {
    std::int32_t vornix::SoapSettings::*const numbers[] = {
        &vornix::SoapSettings::port, &vornix::SoapSettings::maxConnections,
        &vornix::SoapSettings::backLog, &vornix::SoapSettings::timeout};
    vornix::SoapSettings valid;
    valid.port = valid.maxConnections = valid.backLog = valid.timeout = 1;
    EXPECT_TRUE(vornix::SettingsWithinBounds(valid));
    for (auto number : numbers) {
        for (const std::int32_t inside : {1, kMax}) {
            vornix::SoapSettings settings = valid;
            settings.*number = inside;
            EXPECT_TRUE(vornix::SettingsWithinBounds(settings)) << inside;
        }
        for (const std::int32_t over : {0, -1, kMin}) {
            vornix::SoapSettings settings = valid;
            settings.*number = over;
            EXPECT_FALSE(vornix::SettingsWithinBounds(settings)) << over;
        }
    }
}

struct IniPathCase {
    const char* modulePath;
    const char* iniPath;
};

void PrintTo(const IniPathCase& c, std::ostream* out) {
    *out << '"' << c.modulePath << '"';
}

class IniPathCases : public testing::TestWithParam<IniPathCase> {};

TEST_P(IniPathCases, KeepsTheDirectoryAndAppendsTheFileName) {
    const std::string module = GetParam().modulePath;
    EXPECT_EQ(vornix::IniPathBesideModule(module.c_str(), module.size(), "Vornix.ini"),
              GetParam().iniPath);
}

INSTANTIATE_TEST_SUITE_P(
    Config, IniPathCases,
#if defined(_WIN32)
    testing::Values(IniPathCase{"D:\\Apps\\Host\\Vornix.dll", "D:\\Apps\\Host\\Vornix.ini"},
                    IniPathCase{"D:\\Vornix.dll", "D:\\Vornix.ini"},
                    IniPathCase{"\\\\server\\share\\Vornix.dll", "\\\\server\\share\\Vornix.ini"},
                    IniPathCase{"D:\\Apps\\", "D:\\Apps\\Vornix.ini"},
                    IniPathCase{"D:/Apps/Vornix.dll", "Vornix.ini"},  // only "\\" ends a directory
                    IniPathCase{"Vornix.dll", "Vornix.ini"}, IniPathCase{"", "Vornix.ini"}));
#else
    testing::Values(IniPathCase{"/opt/host/libvornix.so", "/opt/host/Vornix.ini"},
                    IniPathCase{"/libvornix.so", "/Vornix.ini"},
                    IniPathCase{"/opt/host/", "/opt/host/Vornix.ini"},
                    IniPathCase{"libvornix.so", "Vornix.ini"}, IniPathCase{"", "Vornix.ini"}));
#endif

TEST(IniPath, ModulePathOfTheBufferSizeOrLongerGivesNoPath) {
    const std::string root(1, vornix::platform::kPathSeparator);
    const std::string inside = root + std::string(kPathBufferSize - 2, 'd');  // 4095 characters
    EXPECT_EQ(vornix::IniPathBesideModule(inside.c_str(), inside.size(), "Vornix.ini"),
              root + "Vornix.ini");
    const std::string over = root + std::string(kPathBufferSize - 1, 'd');  // 4096 characters
    EXPECT_EQ(vornix::IniPathBesideModule(over.c_str(), kPathBufferSize - 1, "Vornix.ini"),
              root + "Vornix.ini");
    EXPECT_EQ(vornix::IniPathBesideModule(over.c_str(), kPathBufferSize, "Vornix.ini"), "");
}

// The library code of this test program is linked into the program itself:
// its settings file is the Vornix.ini in the program's directory.
TEST(IniPath, IsBesideTheFileThatHoldsTheLibraryCode) {
#if defined(_WIN32)
    char program[kPathBufferSize];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    ASSERT_GT(length, 0u);
    const std::filesystem::path programPath(std::string(program, length));
#else
    const std::filesystem::path programPath = std::filesystem::read_symlink("/proc/self/exe");
#endif
    const std::filesystem::path iniPath(vornix::getFullPathIniFileName("Vornix.ini"));
    EXPECT_EQ(iniPath.filename(), "Vornix.ini");
    EXPECT_TRUE(std::filesystem::equivalent(iniPath.parent_path(), programPath.parent_path()))
        << iniPath << " is not beside " << programPath;
}

// One [SOAP] text and what Init makes of it.  "{port}" stands for a free port.
struct SoapCase {
    const char* name;
    const char* soapText;  // the whole file before the [DEBUG] section
    std::int32_t result;
    const char* port;    // GetPortNumber afterwards; "{port}" as above
    const char* traced;  // the four traced texts, separated by '|'
};

void PrintTo(const SoapCase& c, std::ostream* out) {
    *out << c.name;
}

std::string WithPort(std::string text, int port) {
    for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) {
        text.replace(at, 6, std::to_string(port));
    }
    return text;
}

// The trace of one Init whose four settings texts are "a|b|c|d".
std::string ExpectedTrace(const std::string& traced, std::int32_t result) {
    static const char* const kKeys[] = {"PORT", "MAX_CONNEXION", "BACK_LOG", "TIMEOUT"};
    std::string trace = "Init()\nReadConfigFile()\n";
    std::size_t begin = 0;
    for (const char* key : kKeys) {
        const std::size_t end = traced.find('|', begin);
        trace += std::string(key) + " = " + traced.substr(begin, end - begin) + " \n";
        begin = end + 1;
    }
    switch (result) {
        case VORNIX_OK:
            return trace + "OK\n";
        case VORNIX_WRONG_PARAMETER_VALUE:
            return trace + "WRONG_PARAMETER_VALUE\n";
        case VORNIX_BIND_IMPOSSIBLE:
            return trace + "BIND_IMPOSSIBLE\n";
        default:
            return trace;
    }
}

class SoapSettingsCases : public testing::TestWithParam<SoapCase> {};

TEST_P(SoapSettingsCases, InitReadsConvertsAndChecksThem) {
    const SoapCase& c = GetParam();
    // A port free a moment ago may be taken by a test of another process
    // before Init binds it: a case that must bind then gets a fresh port.
    int port = FreePort();
    auto host = std::make_unique<TracedHost>(WithPort(c.soapText, port));
    std::int32_t result = host->library().Init(nullptr, nullptr, nullptr, nullptr);
    for (int attempt = 1; attempt < 5 && c.result == VORNIX_OK && result == VORNIX_BIND_IMPOSSIBLE;
         ++attempt) {
        port = FreePort();
        host = std::make_unique<TracedHost>(WithPort(c.soapText, port));
        result = host->library().Init(nullptr, nullptr, nullptr, nullptr);
    }
    TracedHost& traced = *host;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(traced.library().GetPortNumber(), std::stoi(WithPort(c.port, port)));
    EXPECT_EQ(traced.trace(), ExpectedTrace(WithPort(c.traced, port), c.result));
    if (c.result == VORNIX_OK) {
        EXPECT_NE(vornix_test::ListenUntilStopped(traced.library()), -1);
    }
}

const SoapCase kSoapCases[] = {
    {"no_soap_section", "", 513, "0", "|100|100|10"},
    {"empty_soap_section", "[SOAP]\n", 513, "0", "|100|100|10"},
    {"port_only", "[SOAP]\nPORT={port}\n", 512, "{port}", "{port}|100|100|10"},
    {"all_four", "[SOAP]\nPORT={port}\nMAX_CONNEXION=3\nBACK_LOG=7\nTIMEOUT=1\n", 512, "{port}",
     "{port}|3|7|1"},
    {"letters_after_port", "[SOAP]\nPORT={port}abc\n", 512, "{port}", "{port}abc|100|100|10"},
    {"port_letters", "[SOAP]\nPORT=abc\n", 513, "0", "abc|100|100|10"},
    {"port_negative", "[SOAP]\nPORT=-1\n", 513, "-1", "-1|100|100|10"},
    {"port_zero", "[SOAP]\nPORT=0\n", 513, "0", "0|100|100|10"},
    {"port_empty", "[SOAP]\nPORT=\n", 513, "0", "|100|100|10"},
    {"max_connections_zero", "[SOAP]\nPORT={port}\nMAX_CONNEXION=0\n", 513, "{port}",
     "{port}|0|100|10"},
    {"back_log_negative", "[SOAP]\nPORT={port}\nBACK_LOG=-3\n", 513, "{port}", "{port}|100|-3|10"},
    {"timeout_zero", "[SOAP]\nPORT={port}\nTIMEOUT=0\n", 513, "{port}", "{port}|100|100|0"},
    {"timeout_letters", "[SOAP]\nPORT={port}\nTIMEOUT=ten\n", 513, "{port}", "{port}|100|100|ten"},
    {"names_in_other_case_quotes_and_blanks", "[soap]\n  port =  \"{port}\"  \nTimeOut = ' 5 '\n",
     512, "{port}", "{port}|100|100| 5 "},
    {"percent_in_value", "[SOAP]\nPORT=%s%n%d\n", 513, "0", "%s%n%d|100|100|10"},
    {"port_beyond_32_bits", "[SOAP]\nPORT=99999999999\n", 515, "2147483647",
     "99999999999|100|100|10"},
    {"crlf_and_comments", "; settings\r\n[SOAP]\r\n;PORT=1\r\nPORT={port}\r\n", 512, "{port}",
     "{port}|100|100|10"},
};

INSTANTIATE_TEST_SUITE_P(Config, SoapSettingsCases, testing::ValuesIn(kSoapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, NoFileGivesTheDefaultsAndNoPort) {
    LoadedLibrary library(std::nullopt);
    EXPECT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(library.GetPortNumber(), 0);
}

TEST(Settings, FileIsReadAgainByEveryInit) {
    const int port = FreePort();
    TracedHost host("[SOAP]\nPORT=abc\n");
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr),
              VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.library().GetPortNumber(), 0);
    host.writeIni("[SOAP]\nPORT=" + std::to_string(port) + "\n");
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    EXPECT_EQ(host.library().GetPortNumber(), port);
    EXPECT_NE(vornix_test::ListenUntilStopped(host.library()), -1);
}

// A value that fills the buffer may have been cut, and a cut number can be
// another number (a port written with leading zeros loses its last digits):
// it is refused, never read.  One character less is read whole.
TEST(Settings, ValueThatFillsTheBufferIsRefusedAndTraced) {
    const int port = FreePort();
    const std::string portText = std::to_string(port);
    const std::string zeros(kPathBufferSize - 1 - portText.size(), '0');  // 4095 characters
    TracedHost host("[SOAP]\nPORT=" + zeros + portText + "\n");
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr),
              VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.library().GetPortNumber(), 0);
    EXPECT_EQ(host.trace(),
              "Init()\nReadConfigFile()\nPORT : value too long (4095 characters or more)\n"
              "MAX_CONNEXION = 100 \nBACK_LOG = 100 \nTIMEOUT = 10 \nWRONG_PARAMETER_VALUE\n");

    const std::string digits(2 * kPathBufferSize, '7');
    host.writeIni("[SOAP]\nPORT=" + portText + "\nTIMEOUT=" + digits + "x\n");
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr),
              VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.library().GetPortNumber(), port);

    host.writeIni("[SOAP]\nPORT=" + zeros.substr(1) + portText + "\n");  // 4094 characters
    EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr), VORNIX_OK);
    EXPECT_EQ(host.library().GetPortNumber(), port);
    EXPECT_NE(vornix_test::ListenUntilStopped(host.library()), -1);
}

// A host may load the library by a relative name: the settings are still
// found beside the library after the host changes its current directory.
// (Windows looks a relative name up along the DLL search order, the
// program's own directory first, not in the current directory.)
#if !defined(_WIN32)
TEST(Settings, LibraryLoadedByARelativeNameFindsItsFileAfterAChangeOfDirectory) {
    vornix_test::ScratchDirectory installation;
    vornix_test::ScratchDirectory elsewhere;
    const std::string name = vornix_test::LibraryFileName();
    std::filesystem::copy_file(vornix_test::BuiltLibraryPath(), installation.file(name));
    installation.write("Vornix.ini", "[SOAP]\nPORT=-7\n");
    void* handle = nullptr;
    {
        vornix_test::WorkingDirectoryGuard inInstallation(installation.path());
        handle = vornix_test::LoadLibraryFile("./" + name);
    }
    ASSERT_NE(handle, nullptr);
    auto init = reinterpret_cast<decltype(&::Init)>(vornix_test::LibraryExport(handle, "Init"));
    auto getPortNumber = reinterpret_cast<decltype(&::GetPortNumber)>(
        vornix_test::LibraryExport(handle, "GetPortNumber"));
    ASSERT_TRUE(init != nullptr && getPortNumber != nullptr);
    {
        vornix_test::WorkingDirectoryGuard inElsewhere(elsewhere.path());
        EXPECT_EQ(init(nullptr, nullptr, nullptr, nullptr), VORNIX_WRONG_PARAMETER_VALUE);
    }
    EXPECT_EQ(getPortNumber(), -7);
    vornix_test::UnloadLibraryFile(handle);
}
#endif

TEST(Settings, SettingsFileThatIsADirectoryCountsAsMissing) {
    LoadedLibrary library(std::nullopt);
    ASSERT_TRUE(std::filesystem::create_directory(library.iniPath()));
    EXPECT_EQ(library.Init(nullptr, nullptr, nullptr, nullptr), VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(library.GetPortNumber(), 0);
}

// Binary garbage of a fixed seed holds no [SOAP] section: every Init of it
// reads the defaults, finds no port and says so, round after round.
TEST(Settings, GarbageFileNeverBreaksInit) {
    std::mt19937 random(1222);
    std::string garbage(256 * 1024, '\0');
    for (char& b : garbage)
        b = static_cast<char>(random() & 0xFF);
    ASSERT_EQ(garbage.find("[SOAP]"), std::string::npos);
    TracedHost host(garbage);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(host.library().Init(nullptr, nullptr, nullptr, nullptr),
                  VORNIX_WRONG_PARAMETER_VALUE);
        EXPECT_EQ(host.library().GetPortNumber(), 0);
    }
    std::string threeInits;
    for (int round = 0; round < 3; ++round)
        threeInits += ExpectedTrace("|100|100|10", VORNIX_WRONG_PARAMETER_VALUE);
    EXPECT_EQ(host.trace(), threeInits);
}

}  // namespace
