# Writes the manual page orvento.1.gz from the program's own --help text, so
# that the page and the program can never tell different stories.
#   cmake -DORVENTO=<binary> -DOUT=<orvento.1.gz> -DVERSION=<x.y.z> -DDATE=<YYYY-MM-DD> -P manpage.cmake
execute_process(COMMAND ${ORVENTO} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR help STREQUAL "")
    message(FATAL_ERROR "${ORVENTO} --help failed (${status})")
endif()
# Plain text into roff: backslashes and minus signs escaped, no line taken
# for a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "${help}")
string(CONCAT page
    ".TH ORVENTO 1 \"${DATE}\" \"Orvento ${VERSION}\" \"User Commands\"\n"
    ".SH NAME\n"
    "orvento \\- training office program: cycles, participants, payments on a Firebird database\n"
    ".SH SYNOPSIS\n"
    ".B orvento\n"
    ".br\n"
    ".B orvento\n"
    ".I COMMAND\n"
    ".RI [ ARGUMENTS ]\n"
    ".SH DESCRIPTION\n"
    "Without arguments \\fBorvento\\fR starts its window. With a command it runs that one\n"
    "maintenance command without a window, for administrators and scheduled jobs, and\n"
    "tells what happened through its exit status.\n"
    ".PP\n"
    ".nf\n"
    "${help}"
    ".fi\n"
    ".SH FILES\n"
    ".TP\n"
    ".I ~/.config/Taldrin/Orvento.conf\n"
    "the user's settings, among them the database the program opens\n"
    ".TP\n"
    ".I ~/.local/share/Orvento\n"
    "the user's data folder\n"
    ".TP\n"
    ".I /usr/share/doc/orvento/examples\n"
    "the office server set-up script and the units of the nightly backup\n"
    ".SH SEE ALSO\n"
    ".BR gbak (1)\n")
get_filename_component(dir "${OUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUT}")
file(WRITE "${plain}" "${page}")
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${plain} failed")
endif()
