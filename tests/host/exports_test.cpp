// The shared library exports the four functions and nothing else.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "tests/support/loaded_library.h"

namespace {

// Runs nm and ldd on the built library through pipes and checks the text they print. The symbol
// helper keeps the last field of each nm line in a set, so order and repeats don't matter; the
// dependency test searches ldd's whole output.
std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    const std::string command = "nm -D --defined-only " + library + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> names;
    std::array<char, 512> line{};
    // A pipe that failed to open yields an empty set, which the exact comparison in the test then
    // reports as a mismatch.
    while (pipe && fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        std::string text(line.data());
        const auto space = text.find_last_of(' ');
        // For "0000 T Init\n" this leaves "Init\n"; without a space, npos + 1 wraps to 0 and keeps
        // the whole line.
        std::string name = text.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        names.insert(name);
    }
    return names;
}

TEST(Exports, OnlyTheFourFunctionsAreExported) {
    const auto names = DefinedDynamicSymbols(vornix_test::BuiltLibraryPath());
    EXPECT_EQ(names, (std::set<std::string>{"GetPortNumber", "Init", "Listen", "Stop"}));
}

TEST(Exports, LinksOnlyAgainstTheCLibrary) {
    // Standard error joins the listing, so ldd's own complaint shows up in the failure messages
    // below.
    const std::string command = "ldd " + vornix_test::BuiltLibraryPath() + " 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string listing;
    std::array<char, 512> line{};
    while (fgets(line.data(), line.size(), pipe.get()) != nullptr)
        listing += line.data();
    // ldd must have listed the library's needs: at least the C library.
    ASSERT_NE(listing.find("libc.so"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("libstdc++"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("libgcc_s"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("libgsoap"), std::string::npos) << listing;
}

}  // namespace
