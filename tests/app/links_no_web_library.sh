#!/usr/bin/env bash
# The program loads the web library (libcurl, and the libraries under it)
# with its first web request: it is linked to it neither directly nor
# through another library.
#   usage: links_no_web_library.sh <path of talmo>
set -uo pipefail
libraries=$(ldd "$1") || {
  echo "FAILED: the libraries of $1 could not be listed"
  exit 1
}
if grep 'libcurl' <<<"$libraries"; then
  echo "FAILED: talmo is linked to the web library"
  exit 1
fi
echo "talmo is linked to no web library: ok"
