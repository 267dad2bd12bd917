# Run by the install: reads the update source the install is given in the environment
# (QS_UPDATE_HOST, host[:port], and QS_UPDATE_PUBLIC_KEY, the base64 key that signs releases)
# into `host` and `key`. The values go into XML, so anything but a host name and a base64 key
# stops the install. The install runs this first, before it writes anything, so a malformed
# source leaves nothing half installed; cmake/InstallInfoList.cmake reads it again.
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
