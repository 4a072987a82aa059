// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "update_global.h"

#include <QByteArray>
#include <QString>
#include <QVersionNumber>

// The vendor's version file, "/installer/VERSION" on its web server: which release is the
// latest. A small text file of printable ASCII, for example
//
//     # Latest release of the desktop program
//     id=3f5c9a0d2b7e4c1a8f6d0e9b2c4a7f1e5d3b8c6a
//     name=2.4.3
//     version=2.4.3
//
// The rules:
// - at most MaximumSize (4096) bytes; only printable ASCII, tab, carriage return and line feed;
// - lines end with a line feed; a carriage return before it is ignored;
// - blank lines and lines whose first non-blank character is '#' are ignored;
// - every other line is "key=value"; blanks around key and value are ignored; keys are
//   case-sensitive, and keys other than the two below are ignored, so that later files may
//   add some;
// - "id" (required, once): the 40-digit hexadecimal source revision the release was built
//   from, in either case; the parser hands it over in lower case;
// - "name" (required, once): the release's human name, 1 to 32 characters, no blank inside
//   beyond single spaces, e.g. "2.4.3";
// - "version" (optional, once): the release's version number, 1 to 8 decimal parts of 1 to 9
//   digits joined by points, e.g. "2.4.3". Files written before it existed carry the number
//   only as the name: without the key, a name that has that form is taken as the version.
//   A file with neither announces no version (and so never an update).
// Anything else (a missing or repeated key, a line without '=', a bad id or name, a control
// character, a byte outside ASCII) makes the whole file malformed.
//
// parse() is a pure function of the bytes, fit for fuzzing.
class UPDATE_EXPORT VersionFile
{
public:
    static constexpr int MaximumSize = 4096;
    static constexpr int IdLength = 40;
    static constexpr int MaximumNameLength = 32;
    static constexpr int MaximumVersionParts = 8;
    static constexpr int MaximumVersionPartDigits = 9;

    static VersionFile parse(const QByteArray& content);

    bool isValid() const { return m_error.isEmpty(); }
    // Why the file is malformed; empty when it is valid.
    QString error() const { return m_error; }
    QString id() const { return m_id; }
    QString name() const { return m_name; }
    // The release's version number: the "version" key, else the name when it is one; null
    // when the file announces none.
    QVersionNumber version() const { return m_version; }

    // A version number in the file's form ("2.4.3": 1 to 8 decimal parts of 1 to 9 digits);
    // null for anything else.
    static QVersionNumber parseVersion(const QByteArray& text);

private:
    VersionFile() = default;
    static VersionFile malformed(const QString& error);

    QString m_id;
    QString m_name;
    QVersionNumber m_version;
    QString m_error;
};
