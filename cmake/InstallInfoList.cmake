# Run by the install: writes the application folder's information list from the build's,
# adding the update source the install is given in the environment (QS_UPDATE_HOST, host[:port],
# and QS_UPDATE_PUBLIC_KEY, the base64 key that signs releases). Without a host the installed
# copy has no update source. The values go into XML, so anything but a host name and a base64
# key stops the install before the list is written.
# Set by the install code before this script: QS_BUILT_INFO_LIST, QS_INSTALLED_INFO_LIST.
set(host "$ENV{QS_UPDATE_HOST}")
set(key "$ENV{QS_UPDATE_PUBLIC_KEY}")
string(TOLOWER "${host}" host)
if(NOT host MATCHES "^([a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]+)?)?$")
  message(FATAL_ERROR "QS_UPDATE_HOST must be a host name with an optional :port, not \"${host}\"")
endif()
if(NOT key MATCHES "^[A-Za-z0-9+/]*=*$")
  message(FATAL_ERROR "QS_UPDATE_PUBLIC_KEY must be the signing key in base64, not \"${key}\"")
endif()
if(key AND NOT host)
  message(FATAL_ERROR "QS_UPDATE_PUBLIC_KEY is given without QS_UPDATE_HOST, the host it signs releases of")
endif()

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
