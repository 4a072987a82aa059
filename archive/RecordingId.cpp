// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingId.h"

#include "RecordingColumns.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

// Derives a recording's id from a SHA-256 over its key fields and finds one that no row of
// recordings holds. free() tries the wanted id first, then asks make() for longer and longer
// candidates, looking each up in the database. The version is part of the hash, so the caller sets
// it before asking.
QString RecordingId::make(const ArchivedRecording& recording, const QString& matchKey, int length)
{
    // Crockford's alphabet: no I, L, O or U, which read as 1, 1, 0 or V.
    static const char Alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
    const QByteArray key = QStringLiteral("%1/%2/%3/%4/%5")
                               .arg(recording.barcode)
                               .arg(int(recording.kind))
                               .arg(recording.address)
                               .arg(matchKey)
                               .arg(recording.version)
                               .toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    QString id;
    int bits = 0;
    quint32 buffer = 0;
    for (int i = 0; i < hash.size() && id.size() < length; ++i) {
        buffer = (buffer << 8) | uchar(hash.at(i));
        bits += 8;
        // Each byte adds 8 bits and each character takes the top 5 of those pending: after the
        // first byte 3 are left, the second makes 11, which gives two characters and leaves 1.
        while (bits >= 5 && id.size() < length) {
            bits -= 5;
            id += QLatin1Char(Alphabet[(buffer >> bits) & 0x1F]);
        }
    }
    return id;
}

QString RecordingId::free(QSqlDatabase db, const ArchivedRecording& recording,
                          const QString& matchKey, const QString& wanted, QString* error)
{
    QSqlQuery check(db);
    bool broken = false;
    const auto taken = [&](const QString& candidate) {
        check.prepare(QStringLiteral("SELECT 1 FROM recordings WHERE %1 = ?")
                          .arg(RecordingColumns::name(RecordingColumns::Uid)));
        check.addBindValue(candidate);
        if (!check.exec()) {
            // A failed query counts as taken, so an unchecked id is never returned; broken then
            // ends the search.
            broken = true;
            return true;
        }
        return check.next();
    };
    if (!wanted.isEmpty() && !taken(wanted.toLower()))
        return wanted.toLower();
    // Every length encodes the same hash, so a longer candidate begins with the shorter one that
    // was taken. The 256 bits hold 51 whole characters, which is what the last round yields.
    for (int length = 8; !broken && length <= 52; length += 4) {
        const QString candidate = make(recording, matchKey, length);
        if (!taken(candidate))
            return candidate;
    }
    *error = broken ? check.lastError().text() : QString();
    return QString();
}
