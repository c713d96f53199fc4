# The programs' --help laid out as help2man reads it; the words stay as the programs
# print them.
# The usage lines are the synopsis; a second one continues it.
1s/^usage: /Usage: /
2s/^       \([a-z]\)/  or:  \1/
# zbrv: one paragraph per command of the command list, and one for each of the texts on
# UNIT and FILE.
/^Commands:$/,/^$/s/^  zbrv .*/&\n/
s/^A configuration file (.tci) may stand/\n&/
# zbrv-unitsim's units file: every key on a line of its own, its text below it at one
# indentation.
/^Units file/,/^Numbers/{
  s/^  \("[^"]*"\(, "[^"]*"\)*\) \+\(.\+\)$/  \1\n                    \3/
  s/^ \{19,\}\([^ ]\)/                    \1/
}
# zbrv-config: the lines a run prints, within the text of --screenshots.
s/^ \{27\}\([^ ]\)/                         \1/
# zbrv-config --version names the program by its title, whose "/" help2man would take for
# a directory: the page's footer names the program instead.
s/^ZB\/RV Configuration Version \([0-9]\)/zbrv-config \1/
