// The product table: the names and type identifier of every product number a unit can
// report, and the product classes that decide which pages and lists a unit gets.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zbrv {

// Rows 0..97; every other number is read as row 0, the unknown type.
inline constexpr std::size_t kProductCount = 98;

struct ProductEntry {
    std::string_view name;        // display name, at most 13 characters
    std::string_view longName;    // the name with its revision note
    std::string_view identifier;  // machine-readable type name, at most 10 characters
};

std::span<const ProductEntry> ProductTable();

// The row of a number; numbers below 0 and of 98 and above give row 0.
const ProductEntry& ProductRow(int number);
// "Unknown" for numbers outside the table and rows without a name.
std::string ProductName(int number, bool longName);
std::string ProductIdentifier(int number);

// Fixed sets of product numbers that the page choice and the value lists test.
enum class ProductClass {
    PoeSystem,          // System page with PoE compatibility
    PlainEthernetPage,  // the plain Ethernet page
    LtcInput,
    SerialCapable,
    IrigInput,
    Generator,
    AnalogClock,  // also the products whose display-mode lists leave out "Local"
    TimerUnit,
    KsbMasterCapable,
    SingleDisplay,
    TwoDisplays,
    DoubleSided,
    ThreeDisplays,
    RingDisplay,  // ring brightness controls are used
    FixedColor,   // "Auto Brightness" and "Color" are disabled
    Count
};

bool InProductClass(int number, ProductClass productClass);

// Number of separately switchable displays the function lists offer: 3, 2, 1 or 0.
int DisplayClass(int number);

}  // namespace zbrv
