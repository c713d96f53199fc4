// The product table's column rules, its lookups and the product classes.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "model/product_table.h"

namespace zbrv {
namespace {

// Returns true for empty text because the loop never runs, so callers that need a non-empty value
// check that separately.
bool AllOf(std::string_view text, bool (*allowed)(char)) {
    for (char c : text)
        if (!allowed(c)) return false;
    return true;
}
// Names may hold letters, digits, blanks, '-' and '+'; long names are not run through this check,
// so the parentheses of " (v2)" are allowed there.
bool NameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-' || c == '+'; }
bool IdentifierChar(char c) {
    return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier a name gives by the naming rule: upper case, no blanks, "-PoE" -> "_P"
// ("_DP"/"_SP" after a variant letter), "+KSB-ID" -> "_ID", "_" before a trailing variant
// letter, other "-" -> "_".
std::string IdentifierByRule(std::string_view name) {
    // Blanks go before any suffix test, so a name ending " + KSB-ID" is seen here as "+KSB-ID";
    // "NX 300" becomes "NX300".
    std::string s;
    for (char c : name)
        if (c != ' ') s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto endsWith = [&](std::string_view tail) { return s.size() >= tail.size() && s.ends_with(tail); };
    std::string suffix;
    // Suffixes are tested on the raw '-' and '+' before the loop below turns dashes into
    // underscores; "AB 1 + KSB-ID" gives "AB1+KSB-ID", then "AB1" + "_ID".
    if (endsWith("+KSB-ID")) {
        // Removes the seven characters of "+KSB-ID".
        s.resize(s.size() - 7);
        suffix = "_ID";
    } else if (endsWith("-POE")) {
        s.resize(s.size() - 4);
        suffix = "_P";
        // A D or S counts as a variant letter only after a digit: "AB 4D-PoE" gives "AB4D-POE",
        // loses "-POE" and ends as "AB4" + "_DP" = "AB4_DP".
        if (!s.empty() && (s.back() == 'D' || s.back() == 'S') && s.size() >= 2 && std::isdigit(s[s.size() - 2])) {
            suffix = std::string("_") + s.back() + "P";
            s.pop_back();
        }
    } else if (s.size() >= 2 && (s.back() == 'D' || s.back() == 'S') && std::isdigit(s[s.size() - 2])) {
        suffix = std::string("_") + s.back();
        s.pop_back();
    }
    // Remaining dashes become underscores, so "AB-8" gives "AB_8", which is what the "-8" rows are
    // checked against.
    for (char& c : s)
        if (c == '-') c = '_';
    return s + suffix;
}

TEST(ProductTable, ColumnsKeepTheirForms) {
    const auto table = ProductTable();
    // The row count and row 0 reading "Unknown" in all three columns are fixed, since the lookups
    // fall back to row 0.
    ASSERT_EQ(table.size(), 98u);
    EXPECT_EQ(table[0].name, "Unknown");
    EXPECT_EQ(table[0].longName, "Unknown");
    EXPECT_EQ(table[0].identifier, "UNKNOWN");
    std::set<std::string_view> names, longNames, identifiers;
    int revised = 0;
    for (std::size_t n = 0; n < table.size(); ++n) {
        const ProductEntry& row = table[n];
        EXPECT_FALSE(row.name.empty()) << n;
        // A long name is the name plus the five characters of " (v2)", so with the 13-character
        // limit a revised row's name can be at most 8 characters.
        EXPECT_LE(row.name.size(), 13u) << n;
        EXPECT_LE(row.longName.size(), 13u) << n;
        EXPECT_LE(row.identifier.size(), 10u) << n;
        EXPECT_TRUE(AllOf(row.name, NameChar)) << n << " " << row.name;
        EXPECT_TRUE(AllOf(row.identifier, IdentifierChar)) << n << " " << row.identifier;
        // insert().second is false for a value already in the set, so each column must be unique
        // over all rows; the sets hold views into the table, which lives until the test ends.
        EXPECT_TRUE(names.insert(row.name).second) << "name twice: " << row.name;
        EXPECT_TRUE(longNames.insert(row.longName).second) << "long name twice: " << row.longName;
        EXPECT_TRUE(identifiers.insert(row.identifier).second) << "identifier twice: " << row.identifier;
        // A long name either equals the name or is the name with " (v2)" appended; exactly three
        // rows take the second form.
        if (row.longName != row.name) {
            EXPECT_EQ(row.longName, std::string(row.name) + " (v2)") << n;
            ++revised;
        }
    }
    EXPECT_EQ(revised, 3);
}

TEST(ProductTable, IdentifiersFollowTheNamesWithTwoExceptions) {
    // The KSB HDMI controller and the display-test type carry identifiers of their own.
    const std::set<int> exceptions = {87, 90};
    const auto table = ProductTable();
    for (int n = 0; n < static_cast<int>(table.size()); ++n) {
        const std::string byRule = IdentifierByRule(table[n].name);
        // Rows 87 and 90 must differ from the rule, so the test fails if either of them ever comes
        // to follow it.
        if (exceptions.contains(n)) {
            EXPECT_NE(table[n].identifier, byRule) << n;
        } else {
            EXPECT_EQ(table[n].identifier, byRule) << n << " " << table[n].name;
        }
    }
}

TEST(ProductTable, VariantRowsMatchTheirClasses) {
    const auto table = ProductTable();
    int ksbId = 0;
    for (int n = 0; n < static_cast<int>(table.size()); ++n) {
        const std::string_view name = table[n].name, id = table[n].identifier;
        if (name.ends_with(" + KSB-ID")) {
            ++ksbId;
            EXPECT_TRUE(id.ends_with("_ID")) << n;
            EXPECT_TRUE(InProductClass(n, ProductClass::TimerUnit)) << n;
        }
        if (name.ends_with("-PoE")) {
            EXPECT_TRUE(id.ends_with("_P") || id.ends_with("_DP") || id.ends_with("_SP")) << n;
            EXPECT_TRUE(InProductClass(n, ProductClass::PoeSystem)) << n;
        }
        if (name.ends_with("-8")) {
            EXPECT_TRUE(id.ends_with("_8")) << n;
        }
        // The product lines follow the classes: analog clocks are AC, timer units TM or KT,
        // generators TG or TA.
        EXPECT_EQ(name.starts_with("AC "), InProductClass(n, ProductClass::AnalogClock)) << n;
        // Comparing the two booleans checks both directions: every row with the prefix is in the
        // class and every member has it; TM and KT are matched without a trailing blank, unlike
        // AC, TG and TA.
        EXPECT_EQ(name.starts_with("TM") || name.starts_with("KT"), InProductClass(n, ProductClass::TimerUnit)) << n;
        EXPECT_EQ(name.starts_with("TG ") || name.starts_with("TA "), InProductClass(n, ProductClass::Generator)) << n;
        // RC rows only have to be ring displays; the class may hold other rows too.
        if (name.starts_with("RC ")) {
            EXPECT_TRUE(InProductClass(n, ProductClass::RingDisplay)) << n;
        }
    }
    EXPECT_EQ(ksbId, 3);
    // Beyond the suffix checks, row 57's identifier is pinned exactly.
    EXPECT_EQ(ProductIdentifier(57), "KSB_ID");
}

TEST(ProductTable, LookupsClampToTheUnknownRow) {
    struct Case {
        int number;
        std::string name, longName, identifier;
    };
    // 97 is the last of the 98 rows; 98, 255 and -1 lie outside the table and must give row 0's
    // texts; 5 is a revised row.
    const Case cases[] = {
        {0, "Unknown", "Unknown", "UNKNOWN"},  {97, "NX 300", "NX 300", "NX300"},
        {98, "Unknown", "Unknown", "UNKNOWN"}, {255, "Unknown", "Unknown", "UNKNOWN"},
        {-1, "Unknown", "Unknown", "UNKNOWN"}, {5, "DC 110", "DC 110 (v2)", "DC110"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductName(c.number, false), c.name) << c.number;
        EXPECT_EQ(ProductName(c.number, true), c.longName) << c.number;
        EXPECT_EQ(ProductIdentifier(c.number), c.identifier) << c.number;
        EXPECT_EQ(ProductRow(c.number).identifier, c.identifier) << c.number;
    }
    int differing = 0;
    // Adds one for each number whose long and short names differ; over -5..299 only the three
    // revised rows do, so out-of-range numbers give "Unknown" either way.
    for (int n = -5; n < 300; ++n) differing += ProductName(n, true) != ProductName(n, false);
    EXPECT_EQ(differing, 3);
}

TEST(ProductClasses, DisplayClassFollowsTheDisplaySets) {
    struct Case {
        int number, displays;
    };
    // Number 98, one past the table's last row, still has display class 1, while -1 and 200 give
    // 0.
    const Case cases[] = {{97, 3}, {4, 2},  {22, 2}, {88, 2}, {5, 1},  {98, 1},
                          {2, 0},  {96, 0}, {90, 0}, {-1, 0}, {200, 0}};
    for (const Case& c : cases) EXPECT_EQ(DisplayClass(c.number), c.displays) << c.number;
    // Runs up to 98 inclusive, because the class lookups accept 98 even though the table has no
    // such row.
    for (int n = 0; n < 99; ++n) {
        if (InProductClass(n, ProductClass::DoubleSided)) {
            EXPECT_TRUE(InProductClass(n, ProductClass::TwoDisplays)) << n;
        }
        // The serial class must be exactly the LTC-input class plus rows 53 and 65.
        if (InProductClass(n, ProductClass::SerialCapable) !=
            (InProductClass(n, ProductClass::LtcInput) || n == 53 || n == 65))
            ADD_FAILURE() << "serial class differs at " << n;
    }
    // 98 is in this class and 99 is not, so class membership ends after 98.
    EXPECT_TRUE(InProductClass(98, ProductClass::PlainEthernetPage));
    EXPECT_FALSE(InProductClass(99, ProductClass::PlainEthernetPage));
    // Count is no real class, and membership in it is false.
    EXPECT_FALSE(InProductClass(26, ProductClass::Count));
}

}  // namespace
}  // namespace zbrv
