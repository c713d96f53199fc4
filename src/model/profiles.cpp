// Profiles inside a unit: listing, describing, storing and loading.
#include "model/profiles.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "model/device.h"
#include "model/field_catalogue.h"
#include "model/field_write.h"
#include "model/record_bytes.h"
#include "platform/ui_hooks.h"
#include "platform/wait.h"

namespace zbrv {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// The unit needs a moment after loading a profile before it is read again.
constexpr uint32_t kAfterLoadWaitMs = 500;

// The description fields of m_Meta; the catalogue always holds them.
struct MetaFields {
    // The field paths are looked up once, and each is dereferenced without a check, so each path
    // must exist in the field catalogue or constructing these members fails.
    FieldRef date = *FindField("m_Meta.tdz.date");
    FieldRef bias = *FindField("m_Meta.tdz.bias");
    FieldRef op = *FindField("m_Meta.Operator");
    FieldRef comment = *FindField("m_Meta.comment");
};

// A function-local static, so the four lookups run on the first call only and every later call
// returns the same object.
const MetaFields& Meta() {
    static const MetaFields fields;
    return fields;
}

// Stops at the first zero byte or at `capacity`, whichever comes first: 10 bytes "AB\0xyz..." give
// "AB", while 10 non-zero bytes give all ten with no terminator needed.
std::string TextOf(const uint8_t* bytes, size_t capacity) {
    const auto* end = std::find(bytes, bytes + capacity, uint8_t{0});
    return {bytes, end};
}

// An Unchanged outcome counts as success, so storing a description that equals the one already in
// m_Meta does not stop StoreProfile.
bool WriteMetaText(Device& device, const FieldRef& field, const std::string& text) {
    const WriteOutcome outcome = WriteFieldText(device, field, text);
    return outcome == WriteOutcome::Written || outcome == WriteOutcome::Unchanged;
}

bool WriteMetaNumber(Device& device, const FieldRef& field, uint32_t value) {
    const WriteOutcome outcome = WriteFieldBits(device, field, kWholeField, value);
    return outcome == WriteOutcome::Written || outcome == WriteOutcome::Unchanged;
}

}  // namespace

std::string StoredProfile::Text() const { return std::to_string(number) + ": " + name; }

// Asks for profiles 1 to kMaxListedProfiles in order and stops at the first name that cannot be
// read, so if profile 3 fails, profiles 4 and 5 are never asked for even if they exist.
std::vector<StoredProfile> ListStoredProfiles(Device& device) {
    std::vector<StoredProfile> profiles;
    for (int number = 1; number <= kMaxListedProfiles; ++number) {
        uint8_t name[kProfileNameLength] = {};
        if (!device.ReadStoredProfileName(static_cast<uint8_t>(number), name, sizeof name)) break;
        profiles.push_back({number, TextOf(name, sizeof name)});
    }
    return profiles;
}

// Reads the stored m_Meta section of profile `number` into a buffer of the section's capacity and
// takes the fields at their offsets inside the section rather than in the image; on a failed read
// `description` is left untouched.
bool ReadProfileDescription(Device& device, uint8_t number, ProfileDescription& description) {
    const SectionLayout& meta = Layout(SetupSection::Meta);
    std::vector<uint8_t> bytes(meta.capacity, 0);
    if (!device.ReadStoredSection(number, SetupSection::Meta, bytes.data(), bytes.size())) return false;
    const MetaFields& fields = Meta();
    description.stamp = ReadTimeStamp(bytes.data() + fields.date.offsetInSection);
    description.operatorName = TextOf(bytes.data() + fields.op.offsetInSection, fields.op.textCapacity);
    description.comment = TextOf(bytes.data() + fields.comment.offsetInSection, fields.comment.textCapacity);
    return true;
}

// Unlike ReadProfileDescription, nothing is read from the unit here: the fields come from the
// Setup image at their image offsets.
ProfileDescription CurrentProfileDescription(const Device& device) {
    const SetupImageBytes& image = device.Setup();
    ProfileDescription description;
    description.stamp = ReadTimeStamp(image.data() + Meta().date.imageOffset);
    description.operatorName = ReadText(image, Meta().op);
    description.comment = ReadText(image, Meta().comment);
    return description;
}

// "  12abc" gives 12, "x" or "" gives -1, and "300" gives -3; a leading '-' gives a negative
// number, not -1.
int ParseProfileNumber(std::string_view typed) {
    // Read like "%d": blanks, an optional sign, digits; what follows does not count.
    size_t at = 0;
    while (at < typed.size() && std::isspace(static_cast<unsigned char>(typed[at]))) ++at;
    bool negative = false;
    if (at < typed.size() && (typed[at] == '+' || typed[at] == '-')) negative = typed[at++] == '-';
    if (at >= typed.size() || !std::isdigit(static_cast<unsigned char>(typed[at]))) return -1;
    long value = 0;
    // The loop stops taking digits once the value reaches 100000, so "9999999" stops at 999999
    // without overflowing and still yields -3.
    while (at < typed.size() && std::isdigit(static_cast<unsigned char>(typed[at])) && value < 100000)
        value = value * 10 + (typed[at++] - '0');
    if (negative) value = -value;
    return value >= 255 ? -3 : static_cast<int>(value);
}

// List position 0 is profile 1; a negative position means nothing was picked, so the typed text
// decides.
int ChosenProfileNumber(int listIndex, std::string_view typed) {
    return listIndex >= 0 ? listIndex + 1 : ParseProfileNumber(typed);
}

// Profile 0's name serves only as a probe: reading it proves the firmware answers profile requests
// at all.
bool CheckProfileSupport(Device& device) {
    uint8_t name[kProfileNameLength] = {};
    if (device.ReadStoredProfileName(0, name, sizeof name)) return true;
    platform::ShowMessage("The unit's firmware doesn't support profiles", MessageIcon::Error);
    return false;
}

bool StoreProfile(Device& device, int number, const ProfileDescription& description) {
    // The four writes run in this order and the first refusal ends it, so a later field can stay
    // unwritten; the bias is cut to 16 bits, so a bias of -60 is written as 65476.
    if (!WriteMetaText(device, Meta().comment, description.comment) ||
        !WriteMetaText(device, Meta().op, description.operatorName) ||
        !WriteMetaNumber(device, Meta().date, static_cast<uint32_t>(description.stamp.seconds)) ||
        !WriteMetaNumber(device, Meta().bias, static_cast<uint16_t>(description.stamp.bias)))
        return false;
    // A negative number, which is what ParseProfileNumber returns for bad input, ends it here
    // without a message.
    if (number < 0) return false;
    if (!device.StoreProfile(static_cast<uint8_t>(number))) {
        platform::ShowMessage("Can't store profile\n" + device.Error(), MessageIcon::Error);
        return false;
    }
    platform::ShowMessage("Profile stored\n", MessageIcon::Information);
    return true;
}

// A negative number returns false before the question is asked.
bool LoadProfile(Device& device, int number) {
    if (number < 0) return false;
    const MessageResult answer = platform::ShowMessage(
        "WARNING!\n\nThe module's configuration will be replaced by\nthe configuration loaded from the selected "
        "profile.\n\nContinue?",
        MessageIcon::Warning, MessageButtons::YesNoCancel, {}, MessageResult::No);
    // The default button is No, and No, Cancel or closing the dialog all return false without
    // touching the unit.
    if (answer != MessageResult::Yes) return false;
    if (!device.LoadProfile(static_cast<uint8_t>(number))) {
        platform::ShowMessage("Can't load profile\n" + device.Error(), MessageIcon::Error);
        return false;
    }
    // Gives the unit time to settle before the caller reads the configuration again.
    platform::WaitPumping(kAfterLoadWaitMs);
    return true;
}

int ActiveProfile(const Device& device) {
    // Bits 0 to 6 of m_Head byte 7 hold the profile: 0x83 gives profile 3, and ProfileModified
    // reports that byte as modified.
    return device.Setup()[Layout(SetupSection::Head).imageOffset + kHeadProfileNumberOffset] & 0x7F;
}

bool ProfileModified(const Device& device) {
    return (device.Setup()[Layout(SetupSection::Head).imageOffset + kHeadProfileNumberOffset] & 0x80) != 0;
}

// Both buttons are off without a connection. Load is always on when connected; store needs
// firmware 308 (1*256+52, 1.52) or later, so 0x0133 = 307 (1.51) leaves it off.
ProfileButtons ProfileButtonStates(const Device& device) {
    if (!device.IsConnected()) return {};
    const uint16_t firmware =
        le::Get16(device.Setup().data() + Layout(SetupSection::Head).imageOffset + kHeadVersionOffset);
    return {firmware >= kProfileStoreFirmware, true};
}

// The USER variable takes precedence, then the password entry of the real user id; if both are
// missing, the result is an empty string.
std::string CurrentUserName() {
    if (const char* user = std::getenv("USER"); user != nullptr && *user != '\0') return user;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
    return {};
}

}  // namespace zbrv
