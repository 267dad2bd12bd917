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
# An Ed25519 public key is 32 bytes: in base64, 43 characters and one "=". Any other key
# could never verify a release, and the installed copy could never update.
string(LENGTH "${key}" keyLength)
if(key AND NOT (key MATCHES "^[A-Za-z0-9+/]+=$" AND keyLength EQUAL 44))
  message(FATAL_ERROR "QS_UPDATE_PUBLIC_KEY must be the signing key in base64 (the 44 characters of a "
                      "32-byte Ed25519 key), not \"${key}\"")
endif()
if(key AND NOT host)
  message(FATAL_ERROR "QS_UPDATE_PUBLIC_KEY is given without QS_UPDATE_HOST, the host it signs releases of")
endif()
