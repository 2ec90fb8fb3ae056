// The Vornix.ini that vornix-host writes beside the library when there is
// none, so that a fresh installation serves at once on port 8085.
#ifndef VORNIX_HOST_DEFAULT_SETTINGS_H
#define VORNIX_HOST_DEFAULT_SETTINGS_H

#include <string>

namespace vornix_host {

// The settings file's name, which the library looks for in its directory.
constexpr char kSettingsFileName[] = "Vornix.ini";

// The text of the default settings file.
extern const char kDefaultSettings[];

enum class SettingsOutcome { kPresent, kWritten, kFailed };

// Writes the default settings into directory/Vornix.ini unless a file of
// that name exists.  A file that exists is never changed.  Thread safe
// (creating the file is atomic: one of two racing writers wins, the other
// sees kPresent).
SettingsOutcome EnsureSettingsFile(const std::string& directory);

}  // namespace vornix_host

#endif  // VORNIX_HOST_DEFAULT_SETTINGS_H
