# Run at install time: writes the desktop entry that grants KWin's fake input
# and window management to the installed program.  KWin grants them to the
# executable whose absolute path is an entry's Exec, so the path is that of
# this install's prefix (which `cmake --install --prefix` may change), never
# including DESTDIR, which only stages the files.
if(IS_ABSOLUTE "${INPUTAGENT_BINDIR}")
  set(INPUTAGENT_EXEC "${INPUTAGENT_BINDIR}/inputagent")
else()
  set(INPUTAGENT_EXEC "${CMAKE_INSTALL_PREFIX}/${INPUTAGENT_BINDIR}/inputagent")
endif()
configure_file("${INPUTAGENT_DESKTOP_TEMPLATE}" "${INPUTAGENT_DESKTOP_OUT}"
               @ONLY)
