# Run at install time: writes the desktop entry of one program with the full path of the
# installed program in its Exec key, so that the launcher works whether or not the prefix's
# bin folder is on the user's PATH. Set by the caller: VEXIL_ENTRY_TEMPLATE, VEXIL_ENTRY_WORK
# (a folder for the entry before it is installed), VEXIL_ENTRY_PROGRAM (relative to the prefix,
# or absolute) and VEXIL_ENTRY_DESTINATION (the same).
if(IS_ABSOLUTE "${VEXIL_ENTRY_PROGRAM}")
  set(program "${VEXIL_ENTRY_PROGRAM}")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${VEXIL_ENTRY_PROGRAM}")
endif()

# The Exec rules: an argument with a reserved character goes in double quotes, inside which
# ", `, $ and \ take a backslash; a "%" is doubled. The string rules then double every
# backslash.
set(arg "${program}")
if(arg MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" arg "${arg}")
  string(REPLACE "\"" "\\\"" arg "${arg}")
  string(REPLACE "`" "\\`" arg "${arg}")
  string(REPLACE "$" "\\$" arg "${arg}")
  set(arg "\"${arg}\"")
endif()
string(REPLACE "%" "%%" arg "${arg}")
string(REPLACE "\\" "\\\\" VEXIL_EXEC "${arg}")

# Installations into other places may run at the same time: each writes its own copy.
string(MD5 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
get_filename_component(name "${VEXIL_ENTRY_TEMPLATE}" NAME_WE)
set(output "${VEXIL_ENTRY_WORK}/${place}/${name}.desktop")
configure_file("${VEXIL_ENTRY_TEMPLATE}" "${output}" @ONLY)
if(IS_ABSOLUTE "${VEXIL_ENTRY_DESTINATION}")
  set(destination "${VEXIL_ENTRY_DESTINATION}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${VEXIL_ENTRY_DESTINATION}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${output}")
file(REMOVE_RECURSE "${VEXIL_ENTRY_WORK}/${place}")
