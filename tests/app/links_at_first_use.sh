#!/usr/bin/env bash
# The program loads the libraries an idle client does not use when a
# feature first needs one: the web library (libcurl, and the libraries
# under it), the codec libraries (libopus aside: the sound server's library
# brings it), the TIFF decoder, the ODBC driver manager, the message
# queuing library and ALSA's. It is linked to none of them, neither
# directly nor through another library.
#   usage: links_at_first_use.sh <path of talmo>
set -uo pipefail
libraries=$(ldd "$1") || {
  echo "FAILED: the libraries of $1 could not be listed"
  exit 1
}
status=0
for library in libcurl libspandsp libspeex libbcg729 libfftw3f libtiff libodbc librabbitmq libasound; do
  if grep "$library" <<<"$libraries"; then
    echo "FAILED: talmo is linked to $library"
    status=1
  fi
done
[ "$status" = 0 ] && echo "talmo is linked to none of the libraries loaded at first use: ok"
exit "$status"
