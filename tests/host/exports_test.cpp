// The shared library exports the four functions and nothing else.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "tests/support/loaded_library.h"

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    const std::string command = "nm -D --defined-only " + library + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> names;
    std::array<char, 512> line{};
    while (pipe && fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        std::string text(line.data());
        const auto space = text.find_last_of(' ');
        std::string name = text.substr(space + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        names.insert(name);
    }
    return names;
}

TEST(Exports, OnlyTheFourFunctionsAreExported) {
    const auto names = DefinedDynamicSymbols(vornix_test::BuiltLibraryPath());
    EXPECT_EQ(names, (std::set<std::string>{"GetPortNumber", "Init", "Listen", "Stop"}));
}

TEST(Exports, LinksOnlyAgainstTheCLibrary) {
    const std::string command = "ldd " + vornix_test::BuiltLibraryPath();
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 512> line{};
    while (pipe && fgets(line.data(), line.size(), pipe.get()) != nullptr) {
        const std::string text(line.data());
        EXPECT_EQ(text.find("libstdc++"), std::string::npos) << text;
        EXPECT_EQ(text.find("libgcc_s"), std::string::npos) << text;
        EXPECT_EQ(text.find("libgsoap"), std::string::npos) << text;
    }
}

}  // namespace
