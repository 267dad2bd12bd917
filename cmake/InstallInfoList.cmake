# Run by the install: writes the application folder's information list from the build's,
# adding the update source the install is given in the environment (cmake/UpdateSource.cmake).
# Without a host the installed copy has no update source.
# Set by the install code before this script: QS_BUILT_INFO_LIST, QS_INSTALLED_INFO_LIST.
include(${CMAKE_CURRENT_LIST_DIR}/UpdateSource.cmake)

file(READ "${QS_BUILT_INFO_LIST}" list)
if(host)
  set(source "\t<key>QuilleryUpdateHost</key>\n\t<string>${host}</string>\n")
  if(key)
    string(APPEND source "\t<key>QuilleryUpdatePublicKey</key>\n\t<string>${key}</string>\n")
  endif()
  string(REPLACE "</dict>\n</plist>" "${source}</dict>\n</plist>" list "${list}")
  message(STATUS "Update source: ${host}")
else()
  message(STATUS "Update source: none (give one with QS_UPDATE_HOST and QS_UPDATE_PUBLIC_KEY)")
endif()
file(WRITE "${QS_INSTALLED_INFO_LIST}" "${list}")
message(STATUS "Installing: ${QS_INSTALLED_INFO_LIST}")
