# SPDX-License-Identifier: GPL-3.0-or-later
# The program's reverse-DNS id and its organisation's domain, from the vendor's address
# (https://www.korvane.example gives example.korvane.Korvane and korvane.example). The desktop
# entry, the icon and the metainfo carry the id in their names; the desktop program sets it as
# its desktop file name, and the domain as its organisation's.
string(REGEX REPLACE "^[a-z]+://(www\\.)?" "" _host "${KORVANE_VENDOR_URL}")
string(REGEX REPLACE "[/:].*$" "" KORVANE_ORGANIZATION_DOMAIN "${_host}")
string(REPLACE "." ";" _labels "${KORVANE_ORGANIZATION_DOMAIN}")
list(REVERSE _labels)
string(REPLACE ";" "." KORVANE_APP_ID "${_labels}.Korvane")
unset(_host)
unset(_labels)
