// Vornix.dll as a Windows host loads it: LoadLibraryA of a file in a
// directory of the host's choosing, whatever the file is called and
// whatever the current directory is; the settings file is the Vornix.ini
// beside the DLL, found through the DLL's own module path.
#if defined(_WIN32)

#  include <gtest/gtest.h>

#  include <windows.h>

#  include <filesystem>
#  include <string>

#  include "tests/support/loaded_library.h"
#  include "tests/support/scratch_directory.h"
#  include "vornix.h"

namespace {

using vornix_test::ScratchDirectory;

// Loads the DLL copied into directory as fileName, calls Init with no
// callbacks and returns what GetPortNumber then reports.
int PortAfterInit(const ScratchDirectory& directory, const std::string& fileName) {
    const std::string copy = directory.file(fileName);
    std::filesystem::copy_file(vornix_test::BuiltLibraryPath(), copy);
    void* handle = vornix_test::LoadLibraryFile(copy);
    auto init = reinterpret_cast<decltype(&::Init)>(vornix_test::LibraryExport(handle, "Init"));
    auto port = reinterpret_cast<decltype(&::GetPortNumber)>(
        vornix_test::LibraryExport(handle, "GetPortNumber"));
    EXPECT_TRUE(init != nullptr && port != nullptr);
    int result = -1;
    if (init != nullptr && port != nullptr) {
        EXPECT_EQ(init(nullptr, nullptr, nullptr, nullptr), VORNIX_WRONG_PARAMETER_VALUE);
        result = port();
    }
    vornix_test::UnloadLibraryFile(handle);
    return result;
}

TEST(WindowsDll, ReadsTheVornixIniBesideItWhateverItsFileIsCalled) {
    ScratchDirectory directory;
    directory.write("Vornix.ini", "[SOAP]\r\nPORT=-41\r\n");
    EXPECT_EQ(PortAfterInit(directory, "Renamed.dll"), -41);
}

TEST(WindowsDll, FindsItsSettingsFromAnotherCurrentDirectory) {
    ScratchDirectory directory;
    ScratchDirectory elsewhere;
    directory.write("Vornix.ini", "[SOAP]\r\nPORT=-42\r\n");
    elsewhere.write("Vornix.ini", "[SOAP]\r\nPORT=-43\r\n");
    vornix_test::WorkingDirectoryGuard inElsewhere(elsewhere.path());
    EXPECT_EQ(PortAfterInit(directory, "Vornix.dll"), -42);
}

TEST(WindowsDll, ExportsOnlyTheFourFunctionsByTheirPlainNames) {
    void* handle = vornix_test::LoadLibraryFile(vornix_test::BuiltLibraryPath());
    for (const char* name : {"Init", "Listen", "Stop", "GetPortNumber"}) {
        EXPECT_NE(vornix_test::LibraryExport(handle, name), nullptr) << name;
    }
    for (const char* name : {"_Init", "Init@16", "_Init@16", "soap_new", "namespaces", "DllMain"}) {
        EXPECT_EQ(vornix_test::LibraryExport(handle, name), nullptr) << name;
    }
    vornix_test::UnloadLibraryFile(handle);
}

}  // namespace

#endif  // _WIN32
