# Writes klcli's man page from its own command list, so the page never
# lists other commands than the program has.
#   cmake -DKLCLI=path/to/klcli -DOUT=klcli.1 -DVERSION=x.y -P KLManPage.cmake
execute_process(COMMAND ${KLCLI} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "klcli --help failed: ${rc}")
endif()
string(REPLACE "\\" "\\\\" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(commands "")
set(notes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([^ ]+) *(.*)$")
    set(args "${CMAKE_MATCH_2}")
    if(args STREQUAL "")
      set(args "(no arguments)")
    endif()
    string(APPEND commands ".TP\n.B ${CMAKE_MATCH_1}\n${args}\n")
  elseif(NOT line MATCHES "^usage:" AND NOT line MATCHES "^commands:")
    string(APPEND notes "${line}\n")
  endif()
endforeach()
file(WRITE ${OUT} ".TH KLCLI 1 \"\" \"Cantora ${VERSION}\" \"User Commands\"
.SH NAME
klcli \\- the command\\-line companion of Cantora
.SH SYNOPSIS
.B klcli
.I COMMAND
[\\fIARGS\\fR]
.br
.B klcli \\-\\-help
.SH DESCRIPTION
.B klcli
works on Cantora datasets without a window: it opens, checks and rebuilds
datasets, posts and deletes records through the program's own rules, imports
and exports songs, and transposes lyrics. Every command prints the program's
own message texts and exits with a non\\-zero status when it fails.
Commands that take
.B \\-\\-dataset DIR
work on that dataset folder, otherwise on the current dataset of the
settings file.
.SH COMMANDS
${commands}.SH NOTES
${notes}.SH EXIT STATUS
0 on success, 1 when the command failed, 2 when its arguments are wrong.
.SH FILES
.TP
.I ~/.local/share/Orvando Technologies/Cantora/KL.INI
the settings file shared with the program
.TP
.I /usr/share/cantora
the program's shipped files
.SH SEE ALSO
.BR KL (1)
")
