// Profiles stored inside a unit: the names and descriptions the profile page lists, storing
// the running configuration as a profile (with its m_Meta description) and loading a
// profile or the factory settings. The dialogs are the front end's; the questions and
// messages go through platform::CurrentUi().
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/format_stamp.h"

namespace zbrv {

class Device;

inline constexpr int kMaxListedProfiles = 5;
inline constexpr std::size_t kProfileNameLength = 10;
// Firmware from 1.52 on can store profiles.
inline constexpr uint16_t kProfileStoreFirmware = 308;

struct StoredProfile {
    int number = 0;
    std::string name;
    std::string Text() const;  // "%d: %s"
};

// m_Meta: who stored a configuration, when, and why.
struct ProfileDescription {
    std::string operatorName;
    TimeStamp stamp;
    std::string comment;
};

// Profiles 1, 2, ... with their names, up to 5, ending at the first one that cannot be read.
std::vector<StoredProfile> ListStoredProfiles(Device& device);
// The description stored with profile `number` (0: factory settings).
[[nodiscard]] bool ReadProfileDescription(Device& device, uint8_t number, ProfileDescription& description);
// The description of the running configuration, from the Setup image.
ProfileDescription CurrentProfileDescription(const Device& device);

// A typed profile number: -1 when it is not a number, -3 when it is 255 or more.
int ParseProfileNumber(std::string_view typed);
// The dialog's result: the list position + 1, else the typed text (listIndex < 0).
int ChosenProfileNumber(int listIndex, std::string_view typed);

// Step one of storing: profile 0's name must be readable, else "The unit's firmware doesn't
// support profiles" (error) and false.
[[nodiscard]] bool CheckProfileSupport(Device& device);
// Writes the description into m_Meta (comment, operator, date, bias); a refused write ends
// it (the write shows its own message). Then stores the running configuration as profile
// `number` and reports "Profile stored\n" or "Can't store profile\n" + error.
[[nodiscard]] bool StoreProfile(Device& device, int number, const ProfileDescription& description);
// Asks before replacing the configuration, loads profile `number` (0: factory settings),
// reports a failure with "Can't load profile\n" + error and waits 500 ms after success.
[[nodiscard]] bool LoadProfile(Device& device, int number);

// The active profile (m_Head byte 7 bits 0..6) and whether it was changed since it was loaded.
int ActiveProfile(const Device& device);
bool ProfileModified(const Device& device);
inline constexpr std::string_view kProfileModifiedNote = "The profile has been modified";

struct ProfileButtons {
    bool store = false;
    bool load = false;
};
ProfileButtons ProfileButtonStates(const Device& device);

// The name of the user who stores a profile.
std::string CurrentUserName();

}  // namespace zbrv
