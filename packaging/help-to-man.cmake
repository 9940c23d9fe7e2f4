# Writes a manual page from a tool's --help text, kept as it is laid out.
#   cmake -DTOOL=path -DNAME=name -DVERSION=x.y -DOUTPUT=file.1 -P help-to-man.cmake
execute_process(COMMAND "${TOOL}" --help
  OUTPUT_VARIABLE help ERROR_VARIABLE help_error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed (${status}): ${help_error}")
endif()
string(REGEX MATCH "\n\n([^\n]+)" summary "${help}")
string(STRIP "${CMAKE_MATCH_1}" summary)
string(REGEX REPLACE "\\.$" "" summary "${summary}")
# roff reads a backslash as an escape and a leading dot or quote as a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(REGEX REPLACE "^([.'])" "\\\\&\\1" help "${help}")
string(REPLACE "-" "\\-" summary_roff "${summary}")
string(TOUPPER "${NAME}" title)
file(WRITE "${OUTPUT}" ".TH ${title} 1 \"\" \"velorix ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary_roff}
.SH DESCRIPTION
.nf
${help}.fi
")
