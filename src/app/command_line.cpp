// Start-up decisions taken from the command line, kept apart from the window code so the
// batch paths run without a display.
#include "app/command_line.h"

#include "app/qt_ui_hooks.h"

#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>
#include <cctype>

namespace zbrv::app {

namespace {

// The toolkit's standard options, accepted as it documents them ("-style fusion" or
// "-style=fusion") and left in the arguments for QApplication, which takes them out.
struct ToolkitOption {
    // The option's name without dashes; with single-dash word options parsed as long ones,
    // "-style" and "--style" both match it.
    const char* name;
    // An option that takes a value is registered with a "VALUE" name, so that the parser consumes
    // the following word ("-style fusion") instead of treating it as a positional file.
    bool takesValue;
};
// Registering these only keeps parse() from failing on them; ParseCommandLine never reads their
// values or counts them against the one-mode rules.
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"reverse", false},      {"session", true},
    {"style", true},         {"stylesheet", true},
    {"widgetcount", false},  {"display", true},
    {"geometry", true},
};

// Compares the lower-cased tail of `text` with `end` as given, so `end` must already be lower
// case. The text must be longer than the suffix, so ".tci" on its own is rejected. For example,
// "Site.TCI" matches ".tci" because each of 'T', 'C' and 'I' is lowered before it is compared.
bool EndsWithNoCase(const std::string& text, const char* end) {
    const std::string tail(end);
    if (text.size() <= tail.size()) return false;
    return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](char want, char have) { return std::tolower(static_cast<unsigned char>(have)) == want; });
}

}  // namespace

bool IsConfigurationFileName(const std::string& path) { return EndsWithNoCase(path, ".tci"); }
bool IsFlashUpdateFileName(const std::string& path) { return EndsWithNoCase(path, ".tcf"); }

// No arguments gives the default Interactive command. A first argument starting with '/' that is
// not one of our files is Batch. Anything else goes through the parser, and any rejection (an
// unknown option, a repeat, a clash, a stray word) is Batch as well. For example,
// "/home/op/site.tci" is a document, parses as one positional argument and opens interactively.
StartCommand ParseCommandLine(const std::vector<std::string>& args) {
    if (args.size() <= 1) return {};
    const StartCommand batch{StartMode::Batch, {}, {}, {}};
    // The batch command words begin with '/'; a path naming a file of ours is one to open
    // instead (a file manager hands over absolute paths).
    const bool document = IsConfigurationFileName(args[1]) || IsFlashUpdateFileName(args[1]);
    // rfind with position 0 is a starts-with test; it looks at the first character only.
    if (args[1].rfind('/', 0) == 0 && !document) return batch;

    QCommandLineParser parser;
    // Lets "-version" or "-demo" match the long options, as the toolkit's own single-dash forms
    // do.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption version("version");
    const QCommandLineOption demo("demo");
    const QCommandLineOption screenshots("screenshots", {}, "DIR");
    const QCommandLineOption units("units", {}, "FILE");
    parser.addOptions({help, version, demo, screenshots, units});
    for (const ToolkitOption& option : kToolkitOptions)
        parser.addOption(option.takesValue ? QCommandLineOption(option.name, {}, "VALUE")
                                           : QCommandLineOption(option.name));
    QStringList words;
    for (const std::string& arg : args) words << QString::fromStdString(arg);
    // Whatever the parser does not take is an invalid command line, as before.
    if (!parser.parse(words)) return batch;
    const QStringList positional = parser.positionalArguments();
    // Each of our options once at most ("--version --version" is no command line of ours).
    for (const QCommandLineOption* own : {&help, &version, &demo, &screenshots, &units}) {
        qsizetype given = 0;
        for (const QString& name : own->names()) given += parser.optionNames().count(name);
        if (given > 1) return batch;
    }
    // Help, version, demo and screenshots exclude one another. "--units" is refused unless
    // "--screenshots" is given too.
    const int modes = (parser.isSet(help) ? 1 : 0) + (parser.isSet(version) ? 1 : 0) + (parser.isSet(demo) ? 1 : 0) +
                      (parser.isSet(screenshots) ? 1 : 0);
    if (modes > 1 || (parser.isSet(units) && !parser.isSet(screenshots))) return batch;
    // A mode option takes no file, so "--demo site.tci" is Batch.
    if (modes == 1 && !positional.isEmpty()) return batch;
    if (parser.isSet(help)) return {StartMode::Help, {}, {}, {}};
    if (parser.isSet(version)) return {StartMode::Version, {}, {}, {}};
    if (parser.isSet(demo)) return {StartMode::Demo, {}, {}, {}};
    if (parser.isSet(screenshots))
        return {StartMode::Screenshots, parser.value(screenshots).toStdString(), parser.value(units).toStdString(), {}};
    // Only toolkit options (or none) and at most one file remain here; two files are Batch.
    if (positional.size() > 1) return batch;
    if (positional.size() == 1) {
        const std::string file = positional.front().toStdString();
        // A positional word that names neither a .tci nor a .tcf file goes to the batch runner.
        if (!IsConfigurationFileName(file) && !IsFlashUpdateFileName(file)) return batch;
        return {StartMode::Interactive, {}, {}, file};
    }
    // Only toolkit options were given: the plain interactive start.
    return {};
}

std::string UsageText() {
    return R"(Usage: zbrv-config [OPTION] [FILE]
       zbrv-config /compile ARGS...
Configurator for ZB/RV time equipment over USB and UDP port 8051. Without arguments it
opens the main window; "/compile" builds a flash update file without a window.

  FILE                   a configuration file (.tci) to edit on its own, as File > Open
                         does with no unit connected; or a flash update file (.tcf),
                         which Flash Update then offers for the selected unit

  --demo                 the configurator against simulated units only (USB units in
                         process, LAN units on 127.0.0.2 and up); never broadcasts
  --screenshots DIR      pictures of the main views against the demo units, as PNG files
  --screenshots DIR --units FILE
                         connects to every unit of FILE in turn (USB units in process,
                         LAN units on 127.0.0.x) and writes one PNG per page into
                         DIR/LABEL/. LABEL is the unit's "label" in lower case, every run
                         of other characters than a-z and 0-9 made one "-" (at most 40
                         characters); a unit without one, or whose label another unit
                         already gave, is named (or followed) by its MAC as 12 hex digits.
                         Prints per unit
                           unit LABEL: product P, firmware F, source S; planned: CLASSES
                           missing: CLASSES
                         (the planned page classes without a page; nothing after the colon
                         when none) and exits 1 when a unit cannot be connected or a
                         planned page is missing. Every unit is offered all functions
                         unless its "setup" sets the function masks. FILE is a units file
                         as `zbrv-unitsim --help` describes it.
  --help                 this text
  --version              the program's version

The toolkit's standard options (-platform NAME, -style NAME, -stylesheet FILE,
-reverse, -display, -geometry, ...) are accepted as well.
)";
}

std::string VersionLine() { return std::string(kApplicationTitle) + " Version " + ZBRV_VERSION_TEXT; }

}  // namespace zbrv::app
