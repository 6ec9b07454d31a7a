# Installs the desktop entry with its Exec line pointing to the installed application. Runs at install
# time, when the prefix is known (cmake --install --prefix DIR); the caller sets KIVO_DESKTOP_ENTRY (the
# entry of the build, Exec=kivo) and KIVO_BINDIR (the binary folder, relative to the prefix or absolute).
if(IS_ABSOLUTE "${KIVO_BINDIR}")
  set(program "${KIVO_BINDIR}/kivo")
else()
  set(program "${CMAKE_INSTALL_PREFIX}/${KIVO_BINDIR}/kivo")
endif()

# An Exec path with characters other than these is quoted; inside the quotes '"', '`', '$' and '\' take a
# backslash, and the entry's own escaping doubles every backslash. '%' is written '%%'.
if(program MATCHES "^[A-Za-z0-9_./+,:@=-]+$")
  set(exec "${program}")
else()
  string(REPLACE "\\" "\\\\\\\\" exec "${program}")
  string(REPLACE "\"" "\\\\\"" exec "${exec}")
  string(REPLACE "`" "\\\\`" exec "${exec}")
  string(REPLACE "$" "\\\\$" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")

file(READ "${KIVO_DESKTOP_ENTRY}" entry)
string(REPLACE "\nExec=kivo\n" "\nExec=${exec}\n" entry "${entry}")
get_filename_component(staging "${KIVO_DESKTOP_ENTRY}" DIRECTORY)
file(WRITE "${staging}/installed/kivo.desktop" "${entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
     FILES "${staging}/installed/kivo.desktop")
