// SPDX-License-Identifier: GPL-3.0-or-later
#include "VersionFile.h"

#include <QList>
#include <QVector>

#include <algorithm>

namespace {
// Turns the raw bytes of a version file into a VersionFile and stops at the first fault it meets.
// The size and byte checks run first, so the line loop and the later string conversions see only
// short ASCII text. The loop just collects the raw values; id, name and version are judged after
// it, so the order of the keys does not matter. parseVersion() serves both to check the version
// key and to produce the final number.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const QByteArray& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    // For all-blank text, begin has already reached end, so this loop stops at once and the result
    // is empty.
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
} // namespace

QVersionNumber VersionFile::parseVersion(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() > MaximumVersionParts)
        return QVersionNumber();
    QVector<int> numbers;
    for (const QByteArray& part : parts) {
        // Empty text splits into one empty part and "2..3" has an empty middle part; both end
        // here. The digit test also refuses "+2" or " 2", which toInt() would accept.
        if (part.isEmpty() || part.size() > MaximumVersionPartDigits ||
            !std::all_of(part.cbegin(), part.cend(), [](char c) { return c >= '0' && c <= '9'; }))
            return QVersionNumber();
        numbers.append(part.toInt()); // nine digits fit an int
    }
    // There is at least one part here, so even "0" gives a non-null result and null can only mean
    // refused text.
    return QVersionNumber(numbers);
}

VersionFile VersionFile::malformed(const QString& error)
{
    VersionFile file;
    // The message must not be empty, since isValid() looks at nothing else.
    file.m_error = error;
    return file;
}

VersionFile VersionFile::parse(const QByteArray& content)
{
    if (content.size() > MaximumSize)
        return malformed(QStringLiteral("longer than %1 bytes").arg(MaximumSize));
    for (char c : content) {
        // Where char is signed, byte 0xe9 would be negative; the cast keeps it 233, for the range
        // test and the message.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 || byte > 0x7e) && c != '\t' && c != '\r' && c != '\n')
            return malformed(QStringLiteral("byte 0x%1 is not printable ASCII")
                                 .arg(byte, 2, 16, QLatin1Char('0')));
    }

    QByteArray id;
    QByteArray name;
    QByteArray version;
    bool haveId = false;
    bool haveName = false;
    bool haveVersion = false;
    const QList<QByteArray> lines = content.split('\n');
    for (int number = 1; number <= lines.size(); ++number) {
        QByteArray line = lines[number - 1];
        if (line.endsWith('\r'))
            line.chop(1);
        // Only one carriage return was removed, so "\r\r\n" fails here, even on a comment line.
        if (line.contains('\r'))
            return malformed(QStringLiteral("line %1: carriage return inside").arg(number));
        const QByteArray text = trimmedBlanks(line);
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        // The first '=' divides the line: "name=a=b" has the value "a=b".
        const int equals = text.indexOf('=');
        if (equals < 0)
            return malformed(QStringLiteral("line %1: no '=' in it").arg(number));
        const QByteArray key = trimmedBlanks(text.left(equals));
        const QByteArray value = trimmedBlanks(text.mid(equals + 1));
        if (key.isEmpty())
            return malformed(QStringLiteral("line %1: no key before '='").arg(number));
        if (key == "id") {
            if (haveId)
                return malformed(QStringLiteral("line %1: a second id").arg(number));
            haveId = true;
            id = value;
        } else if (key == "name") {
            if (haveName)
                return malformed(QStringLiteral("line %1: a second name").arg(number));
            haveName = true;
            name = value;
        } else if (key == "version") {
            if (haveVersion)
                return malformed(QStringLiteral("line %1: a second version").arg(number));
            haveVersion = true;
            version = value;
        }
    }

    if (!haveId)
        return malformed(QStringLiteral("no id"));
    if (!haveName)
        return malformed(QStringLiteral("no name"));
    if (id.size() != IdLength || !std::all_of(id.cbegin(), id.cend(), isHexDigit))
        return malformed(QStringLiteral("the id is not %1 hexadecimal digits").arg(IdLength));
    if (name.isEmpty() || name.size() > MaximumNameLength)
        return malformed(
            QStringLiteral("the name is not 1 to %1 characters").arg(MaximumNameLength));
    if (name.contains('\t') || name.contains("  "))
        return malformed(QStringLiteral("the name has a tab or a double space"));

    // A version key that is present but empty fails here; the name does not stand in for it.
    if (haveVersion && parseVersion(version).isNull())
        return malformed(QStringLiteral("the version is not 1 to %1 numbers joined by points")
                             .arg(MaximumVersionParts));

    VersionFile file;
    file.m_id = QString::fromLatin1(id).toLower();
    file.m_name = QString::fromLatin1(name);
    file.m_version = parseVersion(haveVersion ? version : name);
    return file;
}
