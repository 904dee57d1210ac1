# Run at install time: installs the desktop entry that grants KWin's fake
# input and window management to the installed program.  KWin grants them to
# the executable whose absolute path is an entry's Exec, so the path is that
# of this install's prefix (which `cmake --install --prefix` may change),
# never including DESTDIR, which only stages the files.  The entry is
# written under a name of its own for each path, so that installs to several
# prefixes at once do not mix their entries.
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${INPUTAGENT_${dir}}")
    set(full_${dir} "${INPUTAGENT_${dir}}")
  else()
    set(full_${dir} "${CMAKE_INSTALL_PREFIX}/${INPUTAGENT_${dir}}")
  endif()
endforeach()
set(INPUTAGENT_EXEC "${full_BINDIR}/inputagent")
string(MD5 exec_hash "${INPUTAGENT_EXEC}")
set(entry "${INPUTAGENT_DESKTOP_STAGING}/${exec_hash}/inputagent.desktop")
configure_file("${INPUTAGENT_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${full_DATADIR}/applications" TYPE FILE
     FILES "${entry}")
