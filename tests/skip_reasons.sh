#!/bin/sh
# Says why each test that did not run was skipped, from ctest's JUnit report
# (ctest --output-junit): the reason GoogleTest printed under "Skipped", or
# what a script said before it exited 77. Nothing when none was skipped.
# usage: skip_reasons.sh JUNIT-REPORT
[ -f "$1" ] || exit 0
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function say() {
    if (!shown++)
      print "\nSkipped, and why:"
    print "  " name ": " (reason != "" ? reason : said != "" ? said : "(no reason given)")
  }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    skipped = 0; inOutput = 0; inReason = 0; reason = ""; said = ""
  }
  /<skipped/ { skipped = 1 }
  skipped && /<system-out>/ { inOutput = 1; sub(/.*<system-out>/, "") }
  inOutput {
    line = $0
    last = sub(/<\/system-out>.*/, "", line)
    line = unescape(line)
    if (line ~ /^\[  SKIPPED \]/) inReason = 0
    else if (inReason) reason = reason (reason != "" ? " " : "") line
    else if (line ~ /: Skipped$/) inReason = 1
    else if (line != "") said = said (said != "" ? " " : "") line
    if (last) { inOutput = 0; say() }
  }
' "$1"
